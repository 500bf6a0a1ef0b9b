# Included from the library folder: adds the value-suggestion library and its tests.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_BINARY_DIR}/Suggest)
