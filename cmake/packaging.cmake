# Install rules and packages. `cmake --install build/release [--prefix DIR]` puts the
# engine in DIR/games, its manual page in DIR/share/man/man6 and the README in
# DIR/share/doc/zarnik; `cpack --config build/release/CPackConfig.cmake` writes the same
# tree under /usr as a .deb and a .tar.gz into build/release/packages. The tools (perft,
# bench, legal_moves) are developer tools and stay in the build tree.

# The instrumented training build of the profile-guided flow is neither installed nor packaged.
if(ZARNIK_PGO_TRAINING)
  return()
endif()

# Windows: one flat folder, zipped, with the engine, the tools, the bench positions and
# this README; `cpack --config build/windows/CPackConfig.cmake` writes
# zarnik-VERSION-windows-x86_64.zip into build/windows/packages.
if(WIN32)
  install(TARGETS zarnik perft bench RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/tools/bench_positions.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME zarnik)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "Zarnik developers")
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_PACKAGE_FILE_NAME zarnik-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# Debian's chess engines live in /usr/games, and both /usr/games and /usr/local/games are
# on a user's default PATH there. A system that keeps games in bin/ sets this to bin.
set(ZARNIK_INSTALL_GAMESDIR "games" CACHE STRING "Folder of the installed engine, relative to the prefix")

# The C++ runtime goes into the engine itself, so the binary needs only the C library
# (libc, libm) at run time. The sanitizer and fuzz builds keep the shared runtime their
# own libraries expect.
if(NOT ZARNIK_SANITIZE AND NOT ZARNIK_FUZZ)
  target_link_options(zarnik PRIVATE -static-libstdc++ -static-libgcc)
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../doc/zarnik.6.in ${CMAKE_BINARY_DIR}/zarnik.6 @ONLY)
install(TARGETS zarnik RUNTIME DESTINATION ${ZARNIK_INSTALL_GAMESDIR})
install(FILES ${CMAKE_BINARY_DIR}/zarnik.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME zarnik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zarnik developers")
set(CPACK_PACKAGE_CONTACT "Zarnik developers <zarnik@localhost>" CACHE STRING "Maintainer field of the .deb")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine")
set(CPACK_PACKAGE_DESCRIPTION
    "Zarnik is a chess engine without a window: a chess GUI, a match runner or any
controlling program starts it and drives it over the UCI protocol on standard
input and output. GUIs that speak only the xboard protocol reach it through the
polyglot adapter. Its search is a principal-variation alpha-beta search with
null-move pruning, a transposition table and a quiescence search; without time
limits it is deterministic.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME zarnik-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the binary's own library needs (dpkg-shlibdeps, in dpkg-dev): the C
# library and, in a build with tablebases (cmake/tablebases.cmake), libfathom1.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
