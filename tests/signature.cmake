add_test(NAME bench_signature COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/check_signature.py $<TARGET_FILE:bench>)
# The modern search's own total, from "zarnik bench 6 modern".
add_test(NAME bench_signature_modern
         COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/check_signature.py --modern $<TARGET_FILE:zarnik>)
# The tactical suite searched to depth 5 through the same path: the bench fails on any
# self-check line (a material, key, record, value or best-move mismatch).
add_test(NAME tactical_suite_self_checks COMMAND bench 5 ${CMAKE_CURRENT_SOURCE_DIR}/data/wac.epd)
set_tests_properties(tactical_suite_self_checks PROPERTIES PASS_REGULAR_EXPRESSION "faults 0")
