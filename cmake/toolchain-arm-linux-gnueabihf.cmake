# Cross build for Linux on 32-bit ARM, armv7 hard-float (armhf), with Debian's
# arm-linux-gnueabihf compilers.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SCRIVEL_LINUX_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-toolchain.cmake)
