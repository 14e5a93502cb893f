# The engine's moves and lines judged by python-chess (tests/pychess/legal_answers.py):
# answers of searches stopped before any root move completed, answers of very short
# searches over random positions, and every pv of the tactical suite at depth 5 (the
# first 120 positions in a sanitizer build, several times slower); the first and the last
# with the modern search too. With the modern search alone, searches cut by node limits
# at many places of their iterations answer the last line's move.
set(legal_answers ${CMAKE_CURRENT_SOURCE_DIR}/pychess/legal_answers.py)
foreach(case stopped_first_iteration random_positions)
  zarnik_pychess_test(pychess.legal.${case} ${legal_answers} ${case})
endforeach()
set(pv_positions 300)
if(ZARNIK_SANITIZE)
  set(pv_positions 120)
endif()
zarnik_pychess_test(pychess.legal.pv_lines ${legal_answers} pv_lines --depth 5 --positions ${pv_positions})
zarnik_pychess_modern_test(pychess.modern.stopped_first_iteration ${legal_answers} stopped_first_iteration)
zarnik_pychess_modern_test(pychess.modern.pv_lines ${legal_answers} pv_lines --depth 7 --positions ${pv_positions})
zarnik_pychess_modern_test(pychess.modern.node_limits ${legal_answers} node_limits --positions 25)
