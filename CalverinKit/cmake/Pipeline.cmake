# The output pipeline. Debug builds with tests get the hook that damages written bytes on
# purpose, so tests can show the checks catch it; no other build has it.
if(CALVERIN_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(calverin_kit PUBLIC CALVERIN_PIPELINE_WRITER_FAULT=1)
endif()

# Developer tool: one unattended export of a file, for the end-to-end check and the benchmark.
add_executable(calverin-pipeline-run ${PROJECT_SOURCE_DIR}/tools/pipeline-run/main.cpp)
target_link_libraries(calverin-pipeline-run PRIVATE calverin_kit calverin_warnings)
target_compile_definitions(calverin-pipeline-run PRIVATE CALVERIN_TREE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")

# Image metadata (Exif, GPS, IPTC, XMP) of JPEG and PNG files is parsed with exiv2.
pkg_check_modules(PIPELINE_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
target_link_libraries(calverin_kit PRIVATE PkgConfig::PIPELINE_EXIV2)
