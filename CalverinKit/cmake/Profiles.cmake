# Benchmark driver for bench/restore-vs-pdftoppm-img2pdf.sh.
add_executable(restore-bench ${PROJECT_SOURCE_DIR}/tools/restore-bench/main.cpp)
target_link_libraries(restore-bench PRIVATE calverin_kit calverin_warnings)
