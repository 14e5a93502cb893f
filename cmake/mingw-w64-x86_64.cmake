# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64).
# The posix thread variant is named on purpose: the Threads option's helpers are
# std::thread, which this compiler offers only there (its winpthread library is linked
# into the programs, as the C++ runtime is). Programs built here run under Wine's
# loader, /usr/lib/wine/wine64 (package wine64), which CTest uses to run the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
# Link-time optimisation needs the plugin-aware archiver of the same compiler.
set(CMAKE_CXX_COMPILER_AR ${mingw_prefix}-gcc-ar-posix)
set(CMAKE_CXX_COMPILER_RANLIB ${mingw_prefix}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
