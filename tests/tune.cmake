# The tuner's tests (tests/unit/tune_test.cpp) run in the unit test binary, which
# then links the tuner's core too.
target_link_libraries(unit_tests PRIVATE zarnik_tune)
