# The fuzz build (clang, the `fuzz` preset) links the kit's fuzz targets against only the kit
# sources that read outside bytes, not the whole kit: the targets need a handful of files, and the
# rest (rendering, writers, evidence) would make every fuzz build several minutes longer.
if(CALVERIN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  pkg_check_modules(KIT_FUZZ_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
  add_library(calverin_kit_parsers STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Audit/PDFContainerReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Audit/CanaryScanner.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Pipeline/ImageMetadata.cpp)
  target_include_directories(calverin_kit_parsers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(calverin_kit_parsers PUBLIC pdf_syntax calverin_platform
    PRIVATE PkgConfig::KIT_FUZZ_EXIV2 calverin_warnings)
endif()
