add_executable(modern_bench ${CMAKE_CURRENT_SOURCE_DIR}/modern_bench.cpp)
target_link_libraries(modern_bench PRIVATE zarnik_core)
