# The output writers: JPEG pages with libjpeg-turbo, PNG with libpng, TIFF with libtiff; burnt-in
# labels and stamps are drawn with Cairo and Pango (linked by the evidence drawing).
pkg_check_modules(WRITERS_CODECS REQUIRED IMPORTED_TARGET libjpeg libpng libtiff-4)
target_link_libraries(calverin_kit PRIVATE PkgConfig::WRITERS_CODECS)

# Benchmark driver for bench/writer-vs-img2pdf.sh.
add_executable(writer-bench ${PROJECT_SOURCE_DIR}/tools/writer-bench/main.cpp)
target_link_libraries(writer-bench PRIVATE calverin_kit calverin_warnings)
