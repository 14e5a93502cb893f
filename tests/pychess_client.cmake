# The engine driven by python-chess's UCI client (tests/pychess/client_test.py): options,
# play under a move time, clocks with increments, a node limit, pondering, analysis with
# three lines and a mate search; with each search.
zarnik_pychess_test(pychess.client ${CMAKE_CURRENT_SOURCE_DIR}/pychess/client_test.py)
zarnik_pychess_modern_test(pychess.modern.client ${CMAKE_CURRENT_SOURCE_DIR}/pychess/client_test.py)
set_tests_properties(pychess.client pychess.modern.client PROPERTIES TIMEOUT 300)
