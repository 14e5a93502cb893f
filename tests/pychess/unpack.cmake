# Unpacks the python-chess archive into the build tree:
#   cmake -DARCHIVE=<.tar.gz> -DDESTINATION=<folder> -P unpack.cmake
# A missing archive is no failure here: the tests that need python-chess then skip
# (exit code 77) and name what is missing.
if(NOT EXISTS "${ARCHIVE}")
  message("python-chess archive ${ARCHIVE} not found: the tests that need python-chess will skip")
  return()
endif()
file(REMOVE_RECURSE "${DESTINATION}")
file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${DESTINATION}")
message("python-chess unpacked from ${ARCHIVE} into ${DESTINATION}")
