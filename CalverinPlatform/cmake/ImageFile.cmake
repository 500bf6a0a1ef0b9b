# Image file decoding: libpng, libjpeg-turbo, libtiff, libheif.
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
target_link_libraries(calverin_platform PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF PkgConfig::LIBHEIF)
