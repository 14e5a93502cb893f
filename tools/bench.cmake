add_executable(bench ${CMAKE_CURRENT_SOURCE_DIR}/bench.cpp)
target_link_libraries(bench PRIVATE zarnik_core)
