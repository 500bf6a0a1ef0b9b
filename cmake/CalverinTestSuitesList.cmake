# Read by ctest through each test program's include file (see CalverinTestSuites.cmake).

# Lists the program's suites and writes one calverin_suite_test call per suite to <output>.
function(calverin_list_suites target executable working_directory timeout output)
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

  set(script "")
  foreach(suite IN LISTS suites)
    set(disabled FALSE)
    if(NOT enabled_${suite})
      set(disabled TRUE)
    endif()
    if(cases_${suite})
      foreach(case IN LISTS cases_${suite})
        string(APPEND script "calverin_suite_test([==[${suite}]==] [==[${target}]==] ${disabled} "
          "[==[${executable}]==] [==[${case}]==])\n")
      endforeach()
    else()
      string(APPEND script "calverin_suite_test([==[${suite}]==] [==[${target}]==] ${disabled} "
        "[==[${executable}]==])\n")
    endif()
  endforeach()
  file(WRITE "${output}" "${script}")
endfunction()

# Registers one suite (or one case of it) as a ctest entry. A name that another program already
# took gets its program's name in front, so two programs may share a suite name.
function(calverin_suite_test suite target disabled executable)
  string(REGEX REPLACE "^DISABLED_" "" name "${suite}")
  set(filter "${suite}.*")
  if(ARGC GREATER 4)
    set(filter "${suite}.${ARGV4}")
    string(APPEND name ".${ARGV4}")
  endif()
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
  foreach(prop IN LISTS _calverin_suite_props)
    if(prop MATCHES "^([A-Z][A-Z0-9_]*)=(.*)$")
      set_tests_properties("${name}" PROPERTIES ${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endfunction()
