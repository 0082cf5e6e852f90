# Cross build for 32-bit Windows with Debian's mingw-w64 (i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SCRIVEL_MINGW_HOST i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SCRIVEL_MINGW_HOST}-gcc)
set(CMAKE_CXX_COMPILER ${SCRIVEL_MINGW_HOST}-g++)
set(CMAKE_RC_COMPILER ${SCRIVEL_MINGW_HOST}-windres)
set(SCRIVEL_DLLTOOL ${SCRIVEL_MINGW_HOST}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${SCRIVEL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pd's API header is the same file on every platform, so the host's copy will do,
# but it must be given as a folder that holds no system headers:
# -DPD_INCLUDE_DIR=/usr/include/pd.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
