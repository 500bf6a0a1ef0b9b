# PDF page drawing and text positions through poppler-cpp; pages are drawn through poppler's own
# drawing classes (libpoppler-private-dev), which keep one output device and its fonts per document.
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp>=22.12)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler>=22.12)
target_link_libraries(calverin_platform PRIVATE PkgConfig::POPPLER_CPP PkgConfig::POPPLER)
