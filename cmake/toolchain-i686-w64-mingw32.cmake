# Cross build of the modules for 32-bit Windows with Debian's mingw-w64.
#
# The -posix variant of the compiler is used because the reference host and
# the conformance program run std::thread; the modules start no threads, and
# everything from the compiler's runtime (libgcc, libstdc++, winpthread) is
# linked statically (IpmWindows.cmake), so the modules import only DLLs that
# every Windows installation has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(IPM_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${IPM_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${IPM_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${IPM_MINGW_TRIPLE}-windres REQUIRED)
find_program(IPM_MINGW_OBJDUMP NAMES ${IPM_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${IPM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs of this build run on this machine through Wine.
find_program(IPM_WINE NAMES wine)
if(IPM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${IPM_WINE})
endif()
