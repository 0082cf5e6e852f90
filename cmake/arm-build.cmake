# The Linux ARM plug-ins, cross-built with Debian's compilers (see cross-build.cmake):
# arm64 (aarch64) and armv7 hard-float (armhf). On an ARM machine the native build
# makes that architecture's file itself.
option(SCRIVEL_ARM "Also build the Linux ARM plug-ins (needs g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf)" ON)
if(NOT SCRIVEL_ARM OR CMAKE_CROSSCOMPILING)
    return()
endif()
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    scrivel_cross_build(NAME linux-arm64
        TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/toolchain-aarch64-linux-gnu.cmake
        COMPILER aarch64-linux-gnu-g++
        INSTALL "apt-get install g++-aarch64-linux-gnu, or run tools/install-arm-deps.sh")
endif()
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    scrivel_cross_build(NAME linux-armhf
        TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/toolchain-arm-linux-gnueabihf.cmake
        COMPILER arm-linux-gnueabihf-g++
        INSTALL "apt-get install g++-arm-linux-gnueabihf, or run tools/install-arm-deps.sh")
endif()
