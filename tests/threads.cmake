# Searches with several threads, refereed by python-chess (unpacked from the shared
# tools folder beside the source tree; skipped without it): sessions at Threads 2 and
# 4, python-chess with lichess-bot's options, and a stress run of searches cut at
# random moments (ZARNIK_STRESS_SEARCHES of them).
foreach(case sessions lichess_bot stress)
  add_test(NAME threads.${case}
           COMMAND ${zarnik_python} ${CMAKE_CURRENT_SOURCE_DIR}/run_threads.py $<TARGET_FILE:zarnik>
                   ${CMAKE_CURRENT_BINARY_DIR}/python-chess ${case} 2 4)
  set_tests_properties(threads.${case} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
# Hundreds of searches under ThreadSanitizer, fewer in the other builds.
if(ZARNIK_TSAN)
  set_tests_properties(threads.stress PROPERTIES ENVIRONMENT "ZARNIK_STRESS_SEARCHES=300" TIMEOUT 900)
else()
  set_tests_properties(threads.stress PROPERTIES ENVIRONMENT "ZARNIK_STRESS_SEARCHES=120")
endif()
