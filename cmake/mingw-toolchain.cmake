# What both Windows toolchain files share: Debian's mingw-w64 compilers for
# SCRIVEL_MINGW_HOST (set by the including file, with CMAKE_SYSTEM_PROCESSOR).
set(CMAKE_SYSTEM_NAME Windows)

# The plug-in uses Debian's default compilers (win32 threads, so nothing to link
# but Windows' own DLLs). The kernel's unit tests want GoogleTest, which needs the
# C++ thread library: -DSCRIVEL_MINGW_THREADS=posix picks the compilers that have it.
if(SCRIVEL_MINGW_THREADS STREQUAL "posix")
    set(CMAKE_C_COMPILER ${SCRIVEL_MINGW_HOST}-gcc-posix)
    set(CMAKE_CXX_COMPILER ${SCRIVEL_MINGW_HOST}-g++-posix)
else()
    set(CMAKE_C_COMPILER ${SCRIVEL_MINGW_HOST}-gcc)
    set(CMAKE_CXX_COMPILER ${SCRIVEL_MINGW_HOST}-g++)
endif()
set(CMAKE_RC_COMPILER ${SCRIVEL_MINGW_HOST}-windres)
set(SCRIVEL_DLLTOOL ${SCRIVEL_MINGW_HOST}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${SCRIVEL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pd's API header is the same file on every platform: the project takes the host's
# copy from its own folder (/usr/include/pd), which holds no system headers.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
