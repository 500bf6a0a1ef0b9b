# ctest entries for the GoogleTest suites of a test program.
#
# Each ctest entry starts its program once; under the sanitizers a start costs most of a second,
# and the programs hold about 700 suites, most of which take less time than their start. So small
# suites of one program share an entry: `<program> --gtest_filter=A.*:B.*:C.*`, named "A+B+C",
# packed in the program's own order until their recorded costs add up to a few seconds. A suite
# that takes longer has an entry of its own, named after it; an instantiation named "Shards" keeps
# one entry per case. `ctest -R <Suite>` and `ctest -L <label>` select as before (a shared entry
# runs its neighbours too), and GoogleTest's output, shown on failure, names the failing suite and
# case.
#
# The costs are in CalverinSuiteCosts.txt (scripts/suite-costs writes it from a run with one entry
# per suite). A line "<program> <suite> alone  # why" there keeps a suite on its own: one that must
# not share its process, or that gets properties of its own (set_tests_properties on its name).
# CALVERIN_TEST_SUITES=each in ctest's environment gives every suite its own entry.
#
# The suites are listed when ctest starts (as GoogleTest's PRE_TEST discovery does), from the
# program just built, so a new suite needs no reconfigure. The listing is in
# CalverinTestSuitesList.cmake.

set(CALVERIN_TEST_SUITES_LIST ${CMAKE_CURRENT_LIST_DIR}/CalverinTestSuitesList.cmake)
if(NOT DEFINED CALVERIN_SUITE_COSTS)
  set(CALVERIN_SUITE_COSTS ${CMAKE_CURRENT_LIST_DIR}/CalverinSuiteCosts.txt)
endif()

# calverin_discover_suites(<target> [PROPERTIES <name> <values...> ...] [WORKING_DIRECTORY dir]
#                          [EXTRA_ARGS args...] [DISCOVERY_TIMEOUT s])
# A property's values stay one list: a word in capitals with no "=" starts the next property,
# so `ENVIRONMENT A=1 B=2 LABELS kit` sets both variables.
function(calverin_discover_suites target)
  cmake_parse_arguments(S "" "WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "PROPERTIES;EXTRA_ARGS" ${ARGN})
  if(NOT S_WORKING_DIRECTORY)
    set(S_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT S_DISCOVERY_TIMEOUT)
    set(S_DISCOVERY_TIMEOUT 300)
  endif()
  # "NAME=v1\;v2" items, set one by one on each entry.
  set(props "")
  set(key "")
  set(values "")
  foreach(item IN LISTS S_PROPERTIES ITEMS END_)
    if(item MATCHES "^[A-Z][A-Z0-9_]*$")
      if(key)
        string(REPLACE ";" "\\;" values "${values}")
        list(APPEND props "${key}=${values}")
      endif()
      set(key ${item})
      set(values "")
    else()
      list(APPEND values "${item}")
    endif()
  endforeach()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  include([==[${CALVERIN_TEST_SUITES_LIST}]==])
  set(_calverin_suite_dir [==[${S_WORKING_DIRECTORY}]==])
  set(_calverin_suite_args [==[${S_EXTRA_ARGS}]==])
  set(_calverin_suite_props [==[${props}]==])
  set(_calverin_suite_mode grouped)
  if(\"\$ENV{CALVERIN_TEST_SUITES}\" STREQUAL \"each\")
    set(_calverin_suite_mode each)
  endif()
  set(_calverin_suite_base [==[${base}]==])
  set(_calverin_suite_tests \"\${_calverin_suite_base}_\${_calverin_suite_mode}_tests.cmake\")
  if(NOT EXISTS \"\${_calverin_suite_tests}\" OR
     NOT \"\${_calverin_suite_tests}\" IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT \"\${_calverin_suite_tests}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT \"\${_calverin_suite_tests}\" IS_NEWER_THAN [==[${CALVERIN_TEST_SUITES_LIST}]==] OR
     NOT \"\${_calverin_suite_tests}\" IS_NEWER_THAN [==[${CALVERIN_SUITE_COSTS}]==])
    calverin_list_suites([==[${target}]==] [==[$<TARGET_FILE:${target}>]==] [==[${S_WORKING_DIRECTORY}]==]
      [==[${S_DISCOVERY_TIMEOUT}]==] \"\${_calverin_suite_tests}\" [==[${CALVERIN_SUITE_COSTS}]==]
      \${_calverin_suite_mode})
  endif()
  include(\"\${_calverin_suite_tests}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Programs that call GoogleTest's own discovery get one entry per suite too.
function(gtest_discover_tests target)
  cmake_parse_arguments(G "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER" ${ARGN})
  if(G_TEST_PREFIX OR G_TEST_SUFFIX OR G_TEST_FILTER OR G_XML_OUTPUT_DIR)
    message(FATAL_ERROR "gtest_discover_tests(${target}): TEST_PREFIX, TEST_SUFFIX, TEST_FILTER and "
      "XML_OUTPUT_DIR are not supported: tests run one entry per suite (cmake/CalverinTestSuites.cmake)")
  endif()
  set(args PROPERTIES ${G_PROPERTIES} EXTRA_ARGS ${G_EXTRA_ARGS})
  if(G_WORKING_DIRECTORY)
    list(APPEND args WORKING_DIRECTORY ${G_WORKING_DIRECTORY})
  endif()
  if(G_DISCOVERY_TIMEOUT)
    list(APPEND args DISCOVERY_TIMEOUT ${G_DISCOVERY_TIMEOUT})
  endif()
  calverin_discover_suites(${target} ${args})
endfunction()
