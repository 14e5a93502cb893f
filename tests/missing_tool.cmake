# Stands in for a tool the tests need that was not found when the build was configured:
# the test fails and says what to install.   cmake -DTOOL=NAME -P missing_tool.cmake
message(FATAL_ERROR "${TOOL} is not installed, and this test needs it. tools/prerequisites.sh tests "
                    "installs what the tests need; then configure again (cmake --preset release).")
