# PDF page drawing and text positions through poppler-cpp.
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp>=22.12)
target_link_libraries(calverin_platform PRIVATE PkgConfig::POPPLER_CPP)
