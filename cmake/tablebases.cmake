# Endgame tablebases through the Fathom prober (Debian: libfathom-dev, at run time
# libfathom1). Found, search/tablebase.cpp is compiled against it and SyzygyPath reads
# tables; not found, the same file answers "no tables" to every question and the
# engine works as before. -DZARNIK_TABLEBASES=OFF builds without them on purpose.
option(ZARNIK_TABLEBASES "Read Syzygy tablebases through the Fathom library when it is installed" ON)

set(ZARNIK_HAVE_FATHOM OFF)
if(ZARNIK_TABLEBASES)
  find_path(FATHOM_INCLUDE_DIR tbprobe.h)
  find_library(FATHOM_LIBRARY fathom)
  if(FATHOM_INCLUDE_DIR AND FATHOM_LIBRARY)
    set(ZARNIK_HAVE_FATHOM ON)
  endif()
endif()

if(ZARNIK_HAVE_FATHOM)
  message(STATUS "Tablebases: Syzygy through ${FATHOM_LIBRARY}")
  target_include_directories(zarnik_core PRIVATE ${FATHOM_INCLUDE_DIR})
  target_link_libraries(zarnik_core PUBLIC ${FATHOM_LIBRARY})
  set_property(SOURCE search/tablebase.cpp APPEND PROPERTY COMPILE_DEFINITIONS ZARNIK_FATHOM=1)
elseif(ZARNIK_TABLEBASES AND CMAKE_CROSSCOMPILING)
  message(STATUS "Tablebases: none (no Fathom library built for this target)")
elseif(ZARNIK_TABLEBASES)
  message(STATUS "Tablebases: none (tbprobe.h and libfathom not found; apt-get install libfathom-dev brings them)")
else()
  message(STATUS "Tablebases: none (ZARNIK_TABLEBASES=OFF)")
endif()
