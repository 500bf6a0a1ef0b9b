# The output pipeline. Debug builds with tests get the hook that damages written bytes on
# purpose, so tests can show the checks catch it; no other build has it.
if(CALVERIN_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(calverin_kit PUBLIC CALVERIN_PIPELINE_WRITER_FAULT=1)
endif()

# Developer tool: one unattended export of a file, for the end-to-end check and the benchmark.
add_executable(calverin-pipeline-run ${PROJECT_SOURCE_DIR}/tools/pipeline-run/main.cpp)
target_link_libraries(calverin-pipeline-run PRIVATE calverin_kit calverin_warnings)
calverin_tree_resources(calverin-pipeline-run)

if(CALVERIN_BUILD_TESTS)
  # Pages whose text runs other ways (page rotation, content turned up the page, a mixed page, text
  # set at a slant, and scans of the last two) exported unattended and read back with pdftotext and tesseract turned each way; a
  # value left unboxed must fail the check. The full set of orientations is the tool run without
  # --only (a sanitised build takes over twenty minutes for it).
  add_test(NAME kit.pipeline.rotated-text
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/rotation-fixtures/check-rotated.py
      $<TARGET_FILE:calverin-pipeline-run> ${CMAKE_CURRENT_BINARY_DIR}/rotated-text
      --only rotate-90 --only turned-left --only mixed --scan mixed --only angled --scan angled
      --unbox-on turned-left --unbox-on angled)
  set_tests_properties(kit.pipeline.rotated-text PROPERTIES LABELS kit COST 200 TIMEOUT 2400)
  # Pages read once (the corrected reading taken from the raw one) find what pages read twice
  # found: letters and scans exported both ways, findings, unread lines and verdicts compared.
  add_test(NAME kit.pipeline.one-reading
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/scan-fixtures/compare-readings.py
      $<TARGET_FILE:calverin-pipeline-run> ${CMAKE_CURRENT_BINARY_DIR}/one-reading)
  set_tests_properties(kit.pipeline.one-reading PROPERTIES LABELS kit COST 150 TIMEOUT 2400)
  # Several files in one run of the tool: each is tried in order, an unreadable one in its place.
  add_test(NAME kit.pipeline.run-several
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/pipeline-run/check-several.py
      $<TARGET_FILE:calverin-pipeline-run> ${CMAKE_CURRENT_BINARY_DIR}/run-several)
  set_tests_properties(kit.pipeline.run-several PROPERTIES LABELS kit)
  # The arguments are checked before any file is read; the status tells whether every output passed.
  add_test(NAME kit.pipeline.arguments
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/pipeline-run/check-arguments.py
      $<TARGET_FILE:calverin-pipeline-run> ${CMAKE_CURRENT_BINARY_DIR}/pipeline-arguments)
  set_tests_properties(kit.pipeline.arguments PROPERTIES LABELS kit)
  # Image inputs exported to the format each output's name asks for, images keeping their
  # resolution and colour kind, read with file, pdfimages, tiffinfo and identify.
  add_test(NAME kit.pipeline.image-outputs
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/pipeline-run/check-image-outputs.py
      $<TARGET_FILE:calverin-pipeline-run> ${CMAKE_CURRENT_BINARY_DIR}/image-outputs)
  set_tests_properties(kit.pipeline.image-outputs PROPERTIES LABELS kit COST 60 TIMEOUT 1200)
  # The tool killed at steps of naming five volumes: after the next start the set is whole or gone,
  # and no pending file is left. tools/pipeline-run/kill-at-commit.py without --kills kills at
  # every step.
  add_test(NAME kit.pipeline.kill-at-commit
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/pipeline-run/kill-at-commit.py
      $<TARGET_FILE:calverin-pipeline-run> ${CMAKE_CURRENT_BINARY_DIR}/kill-at-commit --kills 8)
  set_tests_properties(kit.pipeline.kill-at-commit PROPERTIES LABELS kit COST 120 TIMEOUT 2400)
endif()

# Image metadata (Exif, GPS, IPTC, XMP) of JPEG and PNG files is parsed with exiv2.
pkg_check_modules(PIPELINE_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
target_link_libraries(calverin_kit PRIVATE PkgConfig::PIPELINE_EXIV2)
