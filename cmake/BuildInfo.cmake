# Run at build time (cmake -P) with SOURCE (the tree) and OUTPUT (a .cpp file): writes the build's
# number (commits up to it), its git description and its commit's day into OUTPUT, and rewrites
# the file only when they changed, so a build without a new commit recompiles nothing.
set(number "")
set(description "")
set(day "")
find_program(GIT git)
if(GIT AND EXISTS ${SOURCE}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE} rev-list --count HEAD
    OUTPUT_VARIABLE out RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND out MATCHES "^[0-9]+$")
    set(number ${out})
  endif()
  execute_process(COMMAND ${GIT} -C ${SOURCE} describe --tags --always --dirty
    OUTPUT_VARIABLE out RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND out MATCHES "^[A-Za-z0-9._+-]+$")
    set(description ${out})
  endif()
  execute_process(COMMAND ${GIT} -C ${SOURCE} log -1 --format=%cs
    OUTPUT_VARIABLE out RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND out MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    set(day ${out})
  endif()
endif()
set(content "// Generated at build time from the checkout (cmake/BuildInfo.cmake).
#include <string_view>

#include \"calverin/platform/Version.h\"

namespace calverin::platform {
std::string_view buildNumber() noexcept { return \"${number}\"; }
std::string_view buildDescription() noexcept { return \"${description}\"; }
std::string_view releaseDate() noexcept { return \"${day}\"; }
}  // namespace calverin::platform
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
