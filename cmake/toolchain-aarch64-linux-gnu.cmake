# Cross build for Linux on 64-bit ARM (arm64) with Debian's aarch64-linux-gnu compilers.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SCRIVEL_LINUX_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-toolchain.cmake)
