# The evidence documents draw PDFs with Cairo and Pango over fontconfig, finish their tags with
# libqpdf.
pkg_check_modules(EVIDENCE_DRAWING REQUIRED IMPORTED_TARGET cairo pangocairo pangofc fontconfig libqpdf)
target_link_libraries(calverin_kit PRIVATE PkgConfig::EVIDENCE_DRAWING)
# Use qpdf's std::shared_ptr interface without the transitional warning.
target_compile_definitions(calverin_kit PRIVATE POINTERHOLDER_TRANSITION=4)
# clang 16 with libstdc++ 12 refuses qpdf's headers in C++20 (a std::vector of a class still being
# defined); the one file that reads them compiles as C++17 there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/Evidence/QpdfTags.cpp TARGET_DIRECTORY calverin_kit
    PROPERTIES COMPILE_OPTIONS -std=c++17)
endif()

# Developer tool: writes every evidence file of an export for checking with the real tools.
add_executable(evidence-sample ${PROJECT_SOURCE_DIR}/tools/evidence-sample/main.cpp)
target_link_libraries(evidence-sample PRIVATE calverin_kit calverin_warnings)
