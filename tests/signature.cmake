add_test(NAME bench_signature COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/check_signature.py $<TARGET_FILE:bench>)
# The tactical suite searched to depth 5 through the same path: the bench fails on any
# self-check line (a material, key, record, value or best-move mismatch).
add_test(NAME tactical_suite_self_checks COMMAND bench 5 ${CMAKE_CURRENT_SOURCE_DIR}/data/wac.epd)
set_tests_properties(tactical_suite_self_checks PROPERTIES PASS_REGULAR_EXPRESSION "faults 0")
