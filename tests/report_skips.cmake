# Run by ctest after the tests: lists every test that skipped itself with its reason,
# the line "skipped: ..." it wrote, which CTest shows nowhere else.
#   cmake -DLOG=Testing/Temporary/LastTest.log -P report_skips.cmake
if(NOT EXISTS "${LOG}")
  return()
endif()
file(STRINGS "${LOG}" lines REGEX "^([0-9]+/[0-9]+ Test: |skipped: )")
set(test "")
set(report "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+/[0-9]+ Test: (.*)$")
    set(test "${CMAKE_MATCH_1}")
  else()
    string(APPEND report "  ${test}: ${line}\n")
  endif()
endforeach()
if(report)
  message("Tests that skipped themselves, and why:\n${report}")
endif()
