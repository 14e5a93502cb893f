# python-chess as an independent referee (boards, legality, FEN, and chess.engine, a
# UCI client written by others). The archive lives outside the repository, in
# ../shared/tools; the test pychess.install unpacks it into the build tree before the
# tests that need it, and those tests skip (exit code 77) when it is absent.
#
# A test that needs it is registered with
#   zarnik_pychess_test(NAME COMMAND-ARGUMENTS...)
# which runs the arguments with the Python interpreter, puts tests/pychess (the helper
# module pychess_setup) and the unpacked python-chess on PYTHONPATH and sets the
# fixture, the skip code and ZARNIK_ENGINE. In the script:
#   from pychess_setup import require_chess
#   chess = require_chess()   # exits 77 with a message when python-chess is missing
set(pychess_archive ${CMAKE_SOURCE_DIR}/../shared/tools/python-chess-1.11.2.tar.gz)
set(pychess_unpacked ${CMAKE_BINARY_DIR}/pychess)
set(pychess_dir ${pychess_unpacked}/python-chess-1.11.2)
set(pychess_helpers ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME pychess.install
         COMMAND ${CMAKE_COMMAND} -DARCHIVE=${pychess_archive} -DDESTINATION=${pychess_unpacked}
                 -P ${pychess_helpers}/unpack.cmake)
set_tests_properties(pychess.install PROPERTIES FIXTURES_SETUP pychess TIMEOUT 120)

function(zarnik_pychess_test name)
  add_test(NAME ${name} COMMAND ${zarnik_python} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED pychess SKIP_RETURN_CODE 77
    ENVIRONMENT "PYTHONPATH=${pychess_helpers}:${pychess_dir};ZARNIK_PYCHESS_DIR=${pychess_dir};ZARNIK_PYCHESS_ARCHIVE=${pychess_archive};ZARNIK_ENGINE=$<TARGET_FILE:zarnik>")
endfunction()

# The same test with the modern search (ZARNIK_SEARCH=modern, which the script reads).
function(zarnik_pychess_modern_test name)
  zarnik_pychess_test(${name} ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ZARNIK_SEARCH=modern")
endfunction()

# The modern search as a client drives it (tests/pychess/modern_test.py): a mate in two,
# the same node-limited search twice, three lines best first, stop, currmove lines only
# after three seconds, searchmoves, a tablebase root and two threads.
foreach(case mate_in_two repeat_nodes multipv stop currmove searchmoves tablebase threads)
  zarnik_pychess_test(modern.${case} ${CMAKE_CURRENT_LIST_DIR}/modern_test.py ${case}
                      --tables ${CMAKE_SOURCE_DIR}/../shared/data/syzygy)
endforeach()
