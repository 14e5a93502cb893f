# Syzygy tablebases (search/tablebase.cpp) judged by python-chess's own prober
# (tests/pychess/tablebase_test.py), with the shared 3-4 piece tables from
# ../shared/data/syzygy: the root's move and score in endings of each kind (a short mate
# scored as the mate), the probes of a search that enters the tables, bad values
# of SyzygyPath, damaged table files, positions no table holds, and a KBNvK game the
# engine plays against itself at 100 ms a move,
# which must end in mate within fifty moves. Each skips where the tables, python-chess
# or the engine's tablebase support are missing.
set(tablebase_test ${CMAKE_CURRENT_SOURCE_DIR}/pychess/tablebase_test.py)
set(tablebase_tables ${CMAKE_SOURCE_DIR}/../shared/data/syzygy)
foreach(case root_moves search_probes bad_paths damaged_tables illegal_positions)
  zarnik_pychess_test(tablebase.${case} ${tablebase_test} ${case} --tables ${tablebase_tables})
endforeach()
zarnik_pychess_test(tablebase.kbnk_playout ${tablebase_test} playout "8/8/8/8/2k5/8/8/KBN5 w - - 0 1"
                    --tables ${tablebase_tables})
set_tests_properties(tablebase.kbnk_playout PROPERTIES TIMEOUT 300)
