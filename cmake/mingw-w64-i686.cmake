# 32-bit Windows with mingw-w64: the database driver the system needs exists
# for 32-bit programs only. The -posix compilers carry std::thread and the
# other parts of the standard library that need threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ARV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ARV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ARV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ARV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ARV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the programs are copied into an installation and registered there,
# with no runtime DLLs of the compiler beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A library found as an archive (odbc32) makes CMake switch the linker to
# -Bstatic for it and back to -Bdynamic after it, which would leave the
# compiler's own libraries linked as DLLs; the line ends static instead.
set(CMAKE_LINK_SEARCH_END_STATIC ON)

# Test discovery and the tests run the programs under Wine; the presets give
# it a prefix of its own inside the build folder.
find_program(ARV_WINE wine)
if(ARV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARV_WINE})
endif()
