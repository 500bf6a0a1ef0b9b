# Text recognition (Tesseract), glyph boxes, faces and people (OpenCV), codes (ZXing-cpp) and the
# picture decoders (libpng, libjpeg-turbo). Each sits behind its own header in include/.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract>=5)
# Leptonica directly too: the engine's page buffers are handed its allocator.
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing>=1.4)
find_package(PNG REQUIRED)
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc objdetect)
  find_library(OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
  list(APPEND OPENCV_LIBRARIES ${OPENCV_${module}_LIBRARY})
endforeach()
find_library(GOMP_LIBRARY NAMES gomp libgomp.so.1 REQUIRED)
target_include_directories(calverin_platform SYSTEM PRIVATE ${OPENCV_INCLUDE_DIR})
target_link_libraries(calverin_platform PRIVATE PkgConfig::TESSERACT PkgConfig::LEPTONICA PkgConfig::ZXING PNG::PNG JPEG::JPEG
  ${OPENCV_LIBRARIES} ${GOMP_LIBRARY})
# Where the Haar cascades and the language packs live on this system; both can be overridden.
target_compile_definitions(calverin_platform PRIVATE
  CALVERIN_HAAR_DIR="/usr/share/opencv4/haarcascades"
  CALVERIN_TESSDATA_DIR="/usr/share/tesseract-ocr/5/tessdata")
