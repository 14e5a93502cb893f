# "zarnik bench [depth]" as a testing framework runs it: no input read, exit code 0, the
# node count and speed read back from the last matching lines, and the node count the
# same as tools/bench's. The second test builds the engine with the makefile in a copy
# of the source tree: 75 s alone on the 2-core build machine, near two minutes beside
# the other tests, so it runs with the long ones.
add_test(NAME engine_bench.no_input
         COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/engine_bench.py no-input $<TARGET_FILE:zarnik>
                 $<TARGET_FILE:bench> ${CMAKE_SOURCE_DIR}/tools/bench_positions.txt)
set_tests_properties(engine_bench.no_input PROPERTIES TIMEOUT 120)
add_test(NAME engine_bench.make_build
         COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/engine_bench.py make-build ${CMAKE_SOURCE_DIR} $<TARGET_FILE:bench>)
set_tests_properties(engine_bench.make_build PROPERTIES LABELS long TIMEOUT 300 SKIP_RETURN_CODE 77)
