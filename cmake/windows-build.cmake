# The Windows plug-ins, cross-built with Debian's mingw-w64 (see cross-build.cmake).
option(SCRIVEL_WINDOWS "Also build the Windows plug-ins (needs mingw-w64)" ON)
if(NOT SCRIVEL_WINDOWS OR WIN32)
    return()
endif()
scrivel_cross_build(NAME windows-i386
    TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-w64-mingw32.cmake
    COMPILER i686-w64-mingw32-g++
    INSTALL "apt-get install g++-mingw-w64-i686, or run tools/install-windows-deps.sh")
scrivel_cross_build(NAME windows-amd64
    TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/toolchain-x86_64-w64-mingw32.cmake
    COMPILER x86_64-w64-mingw32-g++
    INSTALL "apt-get install g++-mingw-w64-x86-64, or run tools/install-windows-deps.sh")
