# The tuner of the modern evaluation's weights: its core in a library that the tool
# and its unit test share. The tool writes the source tree's eval/modern_weights.h
# unless told another path.
add_library(zarnik_tune STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tune_core.cpp)
target_link_libraries(zarnik_tune PUBLIC zarnik_core)
add_executable(tune ${CMAKE_CURRENT_SOURCE_DIR}/tune.cpp)
target_link_libraries(tune PRIVATE zarnik_tune)
target_compile_definitions(tune PRIVATE ZARNIK_WEIGHTS_HEADER="${CMAKE_SOURCE_DIR}/eval/modern_weights.h")
