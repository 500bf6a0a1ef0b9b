# The output pipeline. Debug builds with tests get the hook that damages written bytes on
# purpose, so tests can show the checks catch it; no other build has it.
if(CALVERIN_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(calverin_kit PUBLIC CALVERIN_PIPELINE_WRITER_FAULT=1)
endif()
