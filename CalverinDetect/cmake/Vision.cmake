# Page images: the detection module reads them through the platform's recognition and vision
# backends, whose headers it uses directly.
find_path(CALVERIN_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
# The test programs render their page fixtures with this script.
if(TARGET calverin_detect_tests)
  # Paths through the test programs' generated path file, so the test files stay clone-independent.
  file(RELATIVE_PATH fixture_dir ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/ocr-fixtures)
  target_compile_definitions(calverin_detect_tests PRIVATE
    "CALVERIN_OCR_FIXTURES_SCRIPT=calverinTestSourcePath(\"/tools/ocr-fixtures/render_pages.py\")"
    "CALVERIN_FIXTURE_OUTPUT_DIR=calverinTestBuildPath(\"/${fixture_dir}\")"
    "CALVERIN_SCAN_FIXTURES_SCRIPT=calverinTestSourcePath(\"/tools/scan-fixtures/make-scans.py\")")
endif()
