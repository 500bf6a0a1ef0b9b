# The output writers: JPEG pages with libjpeg-turbo, PNG with libpng, TIFF with libtiff; burnt-in
# labels and stamps are drawn with Cairo and Pango (linked by the evidence drawing).
pkg_check_modules(WRITERS_CODECS REQUIRED IMPORTED_TARGET libjpeg libpng libtiff-4)
target_link_libraries(calverin_kit PRIVATE PkgConfig::WRITERS_CODECS)

# The writer tests also link on their own, so they can be run alone while the whole kit's test
# program is being assembled.
file(GLOB WRITERS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/Writers/*.cpp)
if(WRITERS_TESTS)
  calverin_add_tests(calverin_kit_writers_tests LABEL kit-writers SOURCES ${WRITERS_TESTS} LIBS calverin_kit)
endif()
