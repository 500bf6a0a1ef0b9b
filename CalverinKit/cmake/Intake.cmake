# Intake: the developer probe and the fixture check that runs it against the real tools.
add_executable(calverin-kit-probe ${PROJECT_SOURCE_DIR}/tools/calverin-kit-probe/main.cpp)
target_link_libraries(calverin-kit-probe PRIVATE calverin_kit calverin_warnings)
