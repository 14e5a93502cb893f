# The tuner of the modern evaluation's weights: its core in a library that the tool
# and its unit test share.
add_library(zarnik_tune STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tune_core.cpp)
target_link_libraries(zarnik_tune PUBLIC zarnik_core)
