# The review tests talk to the keyring's D-Bus interface directly (to make a locked collection),
# so the test program needs gio; libsecret's package brings it. Linked once the program exists.
if(CALVERIN_BUILD_TESTS)
  cmake_language(DEFER CALL target_link_libraries calverin_kit_tests PRIVATE PkgConfig::LIBSECRET)
endif()
