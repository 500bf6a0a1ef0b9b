# Page images: the detection module reads them through the platform's recognition and vision
# backends, whose headers it uses directly.
find_path(CALVERIN_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
# The test programs render their page fixtures with this script.
if(TARGET calverin_detect_tests)
  target_compile_definitions(calverin_detect_tests PRIVATE
    CALVERIN_OCR_FIXTURES_SCRIPT="${PROJECT_SOURCE_DIR}/tools/ocr-fixtures/render_pages.py"
    CALVERIN_FIXTURE_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/ocr-fixtures")
endif()
