# The output writers: JPEG pages with libjpeg-turbo, PNG with libpng, TIFF with libtiff; burnt-in
# labels and stamps are drawn with Cairo and Pango (linked by the evidence drawing).
pkg_check_modules(WRITERS_CODECS REQUIRED IMPORTED_TARGET libjpeg libpng libtiff-4)
target_link_libraries(calverin_kit PRIVATE PkgConfig::WRITERS_CODECS)

# The writer tests also link on their own, so they can be run alone while the whole kit's test
# program is being assembled.
file(GLOB WRITERS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/Writers/*.cpp)
if(WRITERS_TESTS AND CALVERIN_BUILD_TESTS)
  add_executable(calverin_kit_writers_tests ${WRITERS_TESTS})
  target_link_libraries(calverin_kit_writers_tests PRIVATE calverin_kit GTest::gtest GTest::gtest_main calverin_warnings)
  # Listing the tests loads every library the kit links (the models' runtime takes seconds).
  gtest_discover_tests(calverin_kit_writers_tests
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS kit-writers
               # fontconfig keeps its caches until exit; the leak checker is told so.
               ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/Writers/lsan.supp")
endif()

# Benchmark driver for bench/writer-vs-img2pdf.sh.
add_executable(writer-bench ${PROJECT_SOURCE_DIR}/tools/writer-bench/main.cpp)
target_link_libraries(writer-bench PRIVATE calverin_kit calverin_warnings)
