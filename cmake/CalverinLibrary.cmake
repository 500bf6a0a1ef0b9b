# calverin_library(<target> <links>...): a static library of the .cpp files under the folder's src/,
# its public headers under include/ and its private ones beside the sources. The links are given as
# to target_link_libraries (PUBLIC ..., PRIVATE ...); the project's warnings are added privately.
function(calverin_library target)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE calverin_warnings)
endfunction()
