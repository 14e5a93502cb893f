# tools/datagen judged by python-chess (tests/pychess/datagen_test.py): two short games
# from the shared book, every position line found in its game's replay with the game's
# result, the same files for the same seed, two workers, and with the shared tables a
# few endings adjudicated by them. A few seconds.
zarnik_pychess_test(datagen.games ${CMAKE_CURRENT_SOURCE_DIR}/pychess/datagen_test.py
                    --datagen $<TARGET_FILE:datagen> --book ${CMAKE_SOURCE_DIR}/../shared/data/8moves_v3.epd
                    --tables ${CMAKE_SOURCE_DIR}/../shared/data/syzygy)
set_tests_properties(datagen.games PROPERTIES LABELS fast TIMEOUT 120)
