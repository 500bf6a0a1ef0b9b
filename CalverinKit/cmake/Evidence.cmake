# The evidence documents draw PDFs with Cairo and Pango over fontconfig, finish their tags with
# libqpdf and read produced PDFs' text with poppler-cpp.
pkg_check_modules(EVIDENCE_DRAWING REQUIRED IMPORTED_TARGET cairo pangocairo pangofc fontconfig libqpdf poppler-cpp)
target_link_libraries(calverin_kit PRIVATE PkgConfig::EVIDENCE_DRAWING)
# Use qpdf's std::shared_ptr interface without the transitional warning.
target_compile_definitions(calverin_kit PRIVATE POINTERHOLDER_TRANSITION=4)

# Developer tool: writes every evidence file of an export for checking with the real tools.
add_executable(evidence-sample ${PROJECT_SOURCE_DIR}/tools/evidence-sample/main.cpp)
target_link_libraries(evidence-sample PRIVATE calverin_kit calverin_warnings)
