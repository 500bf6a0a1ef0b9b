# The on-device entity model runs TorchScript through libtorch. Only one source file includes
# its headers (src/TextModel/TorchScriptNetwork.cpp): they are heavy to compile.
find_package(Torch REQUIRED CONFIG)
target_link_libraries(calverin_detect PRIVATE torch)
