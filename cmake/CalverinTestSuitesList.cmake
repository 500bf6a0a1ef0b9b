# Read by ctest through each test program's include file (see CalverinTestSuites.cmake).

# Suites whose recorded cost is below this many tenths of a second are packed into shared entries
# until an entry's costs add up to it; a suite that costs this much or more keeps an entry alone.
set(CALVERIN_SUITE_GROUP_TENTHS 100)
# A suite missing from the cost table (a new one) counts as this.
set(CALVERIN_SUITE_UNKNOWN_TENTHS 20)

# Seconds as written in the cost table ("12.3") in whole tenths.
function(_calverin_tenths seconds out)
  if(seconds MATCHES "^([0-9]+)(\\.([0-9]))?")
    set(whole ${CMAKE_MATCH_1})
    set(tenth 0)
    if(CMAKE_MATCH_3)
      set(tenth ${CMAKE_MATCH_3})
    endif()
    math(EXPR value "${whole} * 10 + ${tenth}")
    set(${out} ${value} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Lists the program's suites and writes the calverin_suite_test calls that register them to
# <output>. In "each" mode every suite gets its own entry; otherwise small suites share entries
# (see CalverinTestSuites.cmake for why and how they are named).
function(calverin_list_suites target executable working_directory timeout output costs mode)
  execute_process(COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${working_directory}"
    TIMEOUT ${timeout}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${executable} failed (${result}):\n${listing}${errors}")
  endif()

  # Suite lines start in the first column and end with "." (typed suites add "  # TypeParam = ...");
  # case lines are indented. A suite whose every case is DISABLED_ is registered disabled.
  # An instantiation named "Shards" splits one long table into parts so that ctest runs them in
  # parallel: its cases stay one entry each.
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  +([^ ]+)")
      set(case "${CMAKE_MATCH_1}")
      if(suite MATCHES "^Shards/")
        list(APPEND cases_${suite} "${case}")
      endif()
      if(suite AND NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "^(.*/)?DISABLED_")
        set(enabled_${suite} TRUE)
      endif()
    elseif(line MATCHES "^([^ ]+)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
    endif()
  endforeach()

  # The cost table: "<program> <suite> <seconds>" records a suite's cost (as ctest measured its own
  # entry); "<program> <suite> alone  # why" keeps a suite in an entry of its own.
  if(costs AND EXISTS "${costs}")
    file(STRINGS "${costs}" records REGEX "^${target} ")
    foreach(record IN LISTS records)
      if(record MATCHES "^[^ ]+ +([^ ]+) +alone( |$)")
        set(alone_${CMAKE_MATCH_1} TRUE)
      elseif(record MATCHES "^[^ ]+ +([^ ]+) +([0-9.]+)")
        set(name "${CMAKE_MATCH_1}")
        _calverin_tenths("${CMAKE_MATCH_2}" tenths)
        if(NOT tenths STREQUAL "")
          set(cost_${name} ${tenths})
        endif()
      endif()
    endforeach()
  endif()

  set(script "")
  set(group "")
  set(group_cost 0)
  # Writes the entry for the suites gathered so far.
  macro(_calverin_flush)
    if(group)
      string(APPEND script "calverin_suite_test([==[${group}]==] [==[${target}]==] FALSE "
        "[==[${executable}]==] ${group_cost})\n")
      set(group "")
      set(group_cost 0)
    endif()
  endmacro()
  foreach(suite IN LISTS suites)
    set(disabled FALSE)
    if(NOT enabled_${suite})
      set(disabled TRUE)
    endif()
    set(known TRUE)
    set(cost ${CALVERIN_SUITE_UNKNOWN_TENTHS})
    if(DEFINED cost_${suite})
      set(cost ${cost_${suite}})
    else()
      set(known FALSE)
    endif()
    if(cases_${suite})
      foreach(case IN LISTS cases_${suite})
        string(APPEND script "calverin_suite_test([==[${suite}]==] [==[${target}]==] ${disabled} "
          "[==[${executable}]==] \"\" [==[${case}]==])\n")
      endforeach()
    elseif(mode STREQUAL "each" OR disabled OR alone_${suite} OR cost GREATER_EQUAL CALVERIN_SUITE_GROUP_TENTHS)
      if(NOT known)
        set(cost "")
      endif()
      string(APPEND script "calverin_suite_test([==[${suite}]==] [==[${target}]==] ${disabled} "
        "[==[${executable}]==] \"${cost}\")\n")
    else()
      math(EXPR sum "${group_cost} + ${cost}")
      if(group AND sum GREATER CALVERIN_SUITE_GROUP_TENTHS)
        _calverin_flush()
        set(sum ${cost})
      endif()
      list(APPEND group "${suite}")
      set(group_cost ${sum})
    endif()
  endforeach()
  _calverin_flush()
  file(WRITE "${output}" "${script}")
endfunction()

# Registers one ctest entry: one suite, several suites (a list) that run in one process, or one
# case of a sharded suite (the sixth argument). The entry is named after its suites joined by "+",
# so that `ctest -R <Suite>` still selects a suite's entry. A name that another program already
# took gets its program's name in front, so two programs may share a suite name. <tenths> is the
# recorded cost, which orders the entries of a fresh build (one with no costs of its own yet).
function(calverin_suite_test suites target disabled executable tenths)
  set(filters "")
  foreach(suite IN LISTS suites)
    list(APPEND filters "${suite}.*")
  endforeach()
  list(JOIN suites "+" name)
  string(REGEX REPLACE "^DISABLED_" "" name "${name}")
  if(ARGC GREATER 5)
    set(filters "${suites}.${ARGV5}")
    string(APPEND name ".${ARGV5}")
  endif()
  list(JOIN filters ":" filter)
  get_property(taken GLOBAL PROPERTY "_calverin_suite_${name}" SET)
  if(taken)
    set(name "${target}:${name}")
  endif()
  set_property(GLOBAL PROPERTY "_calverin_suite_${name}" TRUE)
  add_test("${name}" "${executable}" "--gtest_filter=${filter}" ${_calverin_suite_args})

  # A run that skipped every case it ran (GTEST_SKIP: a tool or service is missing) reads as
  # skipped. One that also passed or failed a case does not: its skip list is then not the
  # end of the output, or "PASSED" counts more than none.
  set(nl "\n")
  set(skipped_all "\\[  PASSED  \\] 0 tests\\.${nl}\\[  SKIPPED \\] [0-9]+ tests?, listed below:(${nl}\\[  SKIPPED \\] [^${nl}]*)*${nl}*(  YOU HAVE [0-9]+ DISABLED TESTS?${nl}*)?$")
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${_calverin_suite_dir}"
    SKIP_REGULAR_EXPRESSION "${skipped_all}")
  if(disabled)
    set_tests_properties("${name}" PROPERTIES DISABLED TRUE)
  endif()
  if(NOT tenths STREQUAL "")
    math(EXPR whole "${tenths} / 10")
    math(EXPR tenth "${tenths} % 10")
    set_tests_properties("${name}" PROPERTIES COST "${whole}.${tenth}")
  endif()
  foreach(prop IN LISTS _calverin_suite_props)
    if(prop MATCHES "^([A-Z][A-Z0-9_]*)=(.*)$")
      set_tests_properties("${name}" PROPERTIES ${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endfunction()
