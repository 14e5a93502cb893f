# Chess960 games through python-chess's UCI client (tests/pychess/chess960_test.py): games
# from several start positions with every move checked legal, castling forced through
# searchmoves, and a standard game after them; with each search.
zarnik_pychess_test(pychess.chess960 ${CMAKE_CURRENT_SOURCE_DIR}/pychess/chess960_test.py)
zarnik_pychess_modern_test(pychess.modern.chess960 ${CMAKE_CURRENT_SOURCE_DIR}/pychess/chess960_test.py)
set_tests_properties(pychess.chess960 pychess.modern.chess960 PROPERTIES TIMEOUT 300)
