# Image file decoding: libpng, libjpeg-turbo, libtiff.
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
target_link_libraries(calverin_platform PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF)
