# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64).
# The win32 thread variant is named on purpose: the engine and its tools start no threads,
# and this variant needs no winpthread library. Programs built here run under Wine's
# loader, /usr/lib/wine/wine64 (package wine64), which CTest uses to run the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-win32)
# Link-time optimisation needs the plugin-aware archiver of the same compiler.
set(CMAKE_CXX_COMPILER_AR ${mingw_prefix}-gcc-ar-win32)
set(CMAKE_CXX_COMPILER_RANLIB ${mingw_prefix}-gcc-ranlib-win32)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
