# The on-device entity model runs TorchScript through libtorch. Only one source file sees its
# headers, and it is built as a module that the detection library opens with dlopen on the first
# model load: programs that never load a model (most test programs) never link or start libtorch.
target_link_libraries(calverin_detect PRIVATE ${CMAKE_DL_LIBS})
# The build folder reaches the file that opens the module through a small generated file, not its
# command line: every source file then compiles the same in every clone and the compiler cache
# shares them.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/calverin_detect_build_tree.cpp @ONLY CONTENT [[
// Generated: the build folder whose programs may open the text model's runtime from it.
namespace calverin::detect {
const char* textModelBuildTree() { return "@CMAKE_BINARY_DIR@"; }
}  // namespace calverin::detect
]])
target_sources(calverin_detect PRIVATE ${CMAKE_BINARY_DIR}/calverin_detect_build_tree.cpp)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/TextModel/TorchScriptNetwork.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS CALVERIN_MODULE_FOLDER="${CALVERIN_MODULE_FOLDER}")
find_package(Torch REQUIRED CONFIG)
add_library(calverin_torch_runtime MODULE ${CMAKE_CURRENT_SOURCE_DIR}/TextModel/runtime/TorchScriptRuntime.cpp)
target_link_libraries(calverin_torch_runtime PRIVATE torch)
# clang 16 with libstdc++ 12 refuses libtorch's headers in C++20 (std::vector<c10::IValue> is
# instantiated while IValue is still incomplete); in C++17 they compile, and this file needs no more.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set_target_properties(calverin_torch_runtime PROPERTIES CXX_STANDARD 17)
endif()
# Where the programs open it: ../${CALVERIN_MODULE_FOLDER} beside each executable, in the build
# tree as installed.
set_target_properties(calverin_torch_runtime PROPERTIES CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CALVERIN_MODULE_FOLDER})
add_dependencies(calverin_detect calverin_torch_runtime)
