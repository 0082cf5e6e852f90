# Cross build for Linux on 32-bit ARM, armv7 hard-float (armhf), with Debian's
# arm-linux-gnueabihf compilers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pd's API header is the same file on every platform: the project takes the host's
# copy from its own folder (/usr/include/pd), which holds no system headers.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
