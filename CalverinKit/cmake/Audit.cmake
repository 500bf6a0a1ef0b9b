# Benchmark driver for bench/audit-vs-qpdf.sh.
add_executable(audit-bench ${PROJECT_SOURCE_DIR}/tools/audit-bench/main.cpp)
target_link_libraries(audit-bench PRIVATE calverin_kit calverin_warnings)
