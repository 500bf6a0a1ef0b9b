# Refusing the network to a process that handles documents: a seccomp filter through libseccomp.
pkg_check_modules(LIBSECCOMP REQUIRED IMPORTED_TARGET libseccomp)
target_link_libraries(calverin_platform PRIVATE PkgConfig::LIBSECCOMP)
