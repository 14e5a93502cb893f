# Robustness tests against the engine binary (scripts in tests/robust/): hostile
# sessions, self-play with every move checked legal by chess.js, the engine behind the xboard
# adapter (skipped without polyglot), and the recorded sessions under valgrind
# (skipped without valgrind; not in a sanitizer build, whose binary valgrind cannot run).
set(robust_dir ${CMAKE_CURRENT_SOURCE_DIR}/robust)

# ThreadLimits runs the engine under an address-space limit, which a sanitizer build
# cannot start under: ZARNIK_SANITIZED tells it to skip.
set(hostile_environment "ZARNIK_ENGINE=$<TARGET_FILE:zarnik>;ZARNIK_LEGAL_MOVES=$<TARGET_FILE:legal_moves>")
if(ZARNIK_SANITIZE OR ZARNIK_TSAN)
  list(APPEND hostile_environment "ZARNIK_SANITIZED=1")
endif()
foreach(group MoveLists LongLines Floods StopAndQuit OddBoards ThreadLimits)
  add_test(NAME robust.hostile.${group} COMMAND ${zarnik_python} ${robust_dir}/hostile_test.py ${group})
  set_tests_properties(robust.hostile.${group} PROPERTIES
    ENVIRONMENT "${hostile_environment}" TIMEOUT 300)
endforeach()

# The self-play games are judged by chess.js, which shares no code with the engine: the
# version pinned in robust/referee, installed into the build tree before them.
set(referee ${CMAKE_CURRENT_BINARY_DIR}/referee/referee.js)
foreach(file package.json package-lock.json referee.js)
  configure_file(${robust_dir}/referee/${file} ${CMAKE_CURRENT_BINARY_DIR}/referee/${file} COPYONLY)
endforeach()
find_program(npm_program npm)
if(npm_program)
  add_test(NAME robust.referee_install COMMAND ${npm_program} ci --no-audit --no-fund --prefer-offline
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/referee)
  set_tests_properties(robust.referee_install PROPERTIES FIXTURES_SETUP referee TIMEOUT 300)
endif()

add_test(NAME robust.selfplay
         COMMAND ${zarnik_python} ${robust_dir}/selfplay.py $<TARGET_FILE:zarnik> ${referee}
                 --games 6 --go "go movetime 10" --max-plies 40)
set_tests_properties(robust.selfplay PROPERTIES TIMEOUT 300)
# Whole games at a small depth, played to mate, stalemate, repetition or 300 plies.
add_test(NAME robust.selfplay_whole_games
         COMMAND ${zarnik_python} ${robust_dir}/selfplay.py $<TARGET_FILE:zarnik> ${referee}
                 --games 3 --go "go depth 4" --max-plies 300)
add_test(NAME robust.selfplay_long
         COMMAND ${zarnik_python} ${robust_dir}/selfplay.py $<TARGET_FILE:zarnik> ${referee}
                 --games 16 --go "go movetime 50" --openings ${CMAKE_CURRENT_SOURCE_DIR}/data/wac.epd)
set_tests_properties(robust.selfplay_long PROPERTIES LABELS long TIMEOUT 3600)
set_tests_properties(robust.selfplay robust.selfplay_whole_games robust.selfplay_long PROPERTIES
                     FIXTURES_REQUIRED referee SKIP_RETURN_CODE 77)

add_test(NAME robust.polyglot
         COMMAND ${zarnik_python} ${robust_dir}/polyglot_test.py $<TARGET_FILE:zarnik> $<TARGET_FILE:legal_moves>)
set_tests_properties(robust.polyglot PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

if(NOT ZARNIK_SANITIZE)
  add_test(NAME robust.valgrind
           COMMAND ${zarnik_python} ${robust_dir}/valgrind_sessions.py $<TARGET_FILE:zarnik>
                   ${CMAKE_CURRENT_SOURCE_DIR}/sessions)
  set_tests_properties(robust.valgrind PROPERTIES LABELS valgrind SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()

# Timed searches over the whole tactical suite: every one is cut at its deadline, and
# none may write a self-check line or answer with a move it did not search to the end.
add_test(NAME robust.timed_searches_answer_what_they_searched
         COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/../tools/timing_check.py $<TARGET_FILE:zarnik>
                 --epd ${CMAKE_CURRENT_SOURCE_DIR}/data/wac.epd --positions 300 --movetime 50 --ready 0 --strict)
set_tests_properties(robust.timed_searches_answer_what_they_searched PROPERTIES LABELS long TIMEOUT 600)
