# The include graph points down the layers: no upward include, no other folder's
# private header, no platform header outside console/, no cycle.
add_test(NAME include_layers COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/check_layers.py ${CMAKE_SOURCE_DIR})
