# The Windows 32-bit plug-in, built from the same sources alongside the native one:
# a second CMake build, in <build>/windows, with the mingw-w64 toolchain. Its DLL is
# <build>/windows/plugin/scrivel~.dll.
option(SCRIVEL_WINDOWS "Also build the Windows 32-bit plug-in (needs mingw-w64 i686)" ON)
if(NOT SCRIVEL_WINDOWS OR WIN32)
    return()
endif()

set(SCRIVEL_WINDOWS_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-w64-mingw32.cmake)
find_program(SCRIVEL_MINGW_CXX i686-w64-mingw32-g++)
if(NOT SCRIVEL_MINGW_CXX)
    message(FATAL_ERROR "i686-w64-mingw32-g++ not found: run tools/install-windows-deps.sh, "
                        "or configure with -DSCRIVEL_WINDOWS=OFF for the Linux plug-in alone")
endif()

set(SCRIVEL_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
# The cross compiler must see Pd's header but none of the host's system headers
# that may sit beside it (m_pd.h is often found right in /usr/include).
set(SCRIVEL_WINDOWS_PD_INCLUDE ${CMAKE_BINARY_DIR}/windows-pd-include)
foreach(header m_pd.h g_canvas.h)
    configure_file(${PD_INCLUDE_DIR}/${header} ${SCRIVEL_WINDOWS_PD_INCLUDE}/${header} COPYONLY)
endforeach()
set(SCRIVEL_WINDOWS_DLL ${SCRIVEL_WINDOWS_BUILD}/plugin/scrivel~.dll)
include(ExternalProject)
ExternalProject_Add(scrivel_windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${SCRIVEL_WINDOWS_BUILD}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${SCRIVEL_WINDOWS_TOOLCHAIN}
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DPD_INCLUDE_DIR=${SCRIVEL_WINDOWS_PD_INCLUDE}
        -DSCRIVEL_TESTS=OFF
        -DSCRIVEL_WINDOWS_TEST_EXTERNALS=${SCRIVEL_TESTS}
    BUILD_BYPRODUCTS ${SCRIVEL_WINDOWS_DLL} ${SCRIVEL_WINDOWS_BUILD}/test_externals/badtemplate.dll
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

# The kernel's unit tests as a Windows program, to run under wine: a third build,
# with the compilers that GoogleTest needs (see the toolchain file).
find_path(SCRIVEL_GTEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest
    NO_DEFAULT_PATH)
if(SCRIVEL_TESTS AND SCRIVEL_GTEST_SOURCE)
    set(SCRIVEL_WINDOWS_UNIT_BUILD ${CMAKE_BINARY_DIR}/windows-unit)
    set(SCRIVEL_WINDOWS_KERNEL_TESTS ${SCRIVEL_WINDOWS_UNIT_BUILD}/kernel_tests.exe)
    ExternalProject_Add(scrivel_windows_unit
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${SCRIVEL_WINDOWS_UNIT_BUILD}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${SCRIVEL_WINDOWS_TOOLCHAIN}
            -DSCRIVEL_MINGW_THREADS=posix
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DPD_INCLUDE_DIR=${SCRIVEL_WINDOWS_PD_INCLUDE}
            -DSCRIVEL_TESTS=OFF
            -DSCRIVEL_WINDOWS_UNIT_TESTS=ON
            -DSCRIVEL_GTEST_SOURCE=${SCRIVEL_GTEST_SOURCE}
        BUILD_BYPRODUCTS ${SCRIVEL_WINDOWS_KERNEL_TESTS}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
endif()
