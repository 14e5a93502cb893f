# Self-play training positions with the modern search (tools/datagen.cpp). Its default
# book is the shared one beside the source tree.
add_executable(datagen ${CMAKE_CURRENT_SOURCE_DIR}/datagen.cpp)
target_link_libraries(datagen PRIVATE zarnik_core)
target_compile_definitions(datagen PRIVATE ZARNIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
