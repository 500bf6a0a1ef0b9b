# Batch: the driver of bench/batch_read.sh (a batch read against tesseract on the same pages).
add_executable(batch-read-bench ${PROJECT_SOURCE_DIR}/bench/batch_read.cpp)
target_link_libraries(batch-read-bench PRIVATE calverin_kit calverin_warnings)
# The driver of bench/folder_monitor.sh (a burst of files against inotifywait -m).
add_executable(folder-monitor-bench ${PROJECT_SOURCE_DIR}/bench/folder_monitor.cpp)
target_link_libraries(folder-monitor-bench PRIVATE calverin_kit calverin_warnings)
# The bench folder's build leaves these two to the targets above instead of compiling them again.
set_property(GLOBAL APPEND PROPERTY CALVERIN_BENCH_DRIVERS ${PROJECT_SOURCE_DIR}/bench/batch_read.cpp
  ${PROJECT_SOURCE_DIR}/bench/folder_monitor.cpp)
