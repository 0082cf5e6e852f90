# Cross build for Linux with Debian's cross compilers for SCRIVEL_LINUX_TRIPLET
# (set, with CMAKE_SYSTEM_PROCESSOR, by the toolchain file that includes this one).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${SCRIVEL_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SCRIVEL_LINUX_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${SCRIVEL_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pd's API header is the same file on every platform: the project takes the host's
# copy from its own folder (/usr/include/pd), which holds no system headers.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
