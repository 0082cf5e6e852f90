# The kernel's unit tests and the counting driver built for arm64 (aarch64, where
# the block pass is NEON) with Debian's cross compiler, statically linked, and the
# tests run under qemu-user: a build of its own in <build>/arm64, and the CTest
# entry arm64.kernel_tests. Without the cross compiler, qemu or GoogleTest's source
# nothing is built and a STATUS line says so.
#
# Inside that build (SCRIVEL_ARM64_UNIT_TESTS) this file adds the test program.
if(SCRIVEL_ARM64_UNIT_TESTS)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${SCRIVEL_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest
        EXCLUDE_FROM_ALL)
    target_compile_options(gtest PRIVATE -O0) # its speed is of no matter
    file(GLOB scrivel_unit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
    add_executable(kernel_tests ${scrivel_unit_sources})
    target_include_directories(kernel_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
    target_link_libraries(kernel_tests PRIVATE scrivel_kernel gtest gtest_main)
    target_compile_options(kernel_tests PRIVATE ${SCRIVEL_FP_FLAGS})
    target_link_options(kernel_tests PRIVATE -static)
    return()
endif()

option(SCRIVEL_ARM64 "Also build the kernel tests for arm64 and run them under qemu" ON)
if(NOT SCRIVEL_ARM64 OR NOT SCRIVEL_TESTS OR CMAKE_CROSSCOMPILING)
    return()
endif()
find_program(SCRIVEL_ARM64_CXX aarch64-linux-gnu-g++)
find_program(SCRIVEL_ARM64_CC aarch64-linux-gnu-gcc)
find_program(SCRIVEL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
find_path(SCRIVEL_ARM64_GTEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest
    NO_DEFAULT_PATH)
if(NOT SCRIVEL_ARM64_CXX OR NOT SCRIVEL_ARM64_CC OR NOT SCRIVEL_QEMU_AARCH64
   OR NOT SCRIVEL_ARM64_GTEST_SOURCE)
    message(STATUS "arm64 kernel tests not built: needs g++-aarch64-linux-gnu, "
                   "qemu-user-static and googletest's source")
    return()
endif()

set(scrivel_arm64_build ${CMAKE_BINARY_DIR}/arm64)
# The cross compiler sees Pd's header alone, not the host's system headers that
# may sit beside it.
set(scrivel_arm64_pd_include ${CMAKE_BINARY_DIR}/arm64-pd-include)
foreach(header m_pd.h g_canvas.h)
    configure_file(${PD_INCLUDE_DIR}/${header} ${scrivel_arm64_pd_include}/${header} COPYONLY)
endforeach()
set(scrivel_arm64_toolchain ${CMAKE_BINARY_DIR}/arm64-toolchain.cmake)
file(WRITE ${scrivel_arm64_toolchain}
    "set(CMAKE_SYSTEM_NAME Linux)\n"
    "set(CMAKE_SYSTEM_PROCESSOR aarch64)\n"
    "set(CMAKE_C_COMPILER ${SCRIVEL_ARM64_CC})\n"
    "set(CMAKE_CXX_COMPILER ${SCRIVEL_ARM64_CXX})\n"
    "set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)\n"
    "set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)\n"
    "set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)\n"
    "set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)\n"
    "set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)\n")
include(ExternalProject)
ExternalProject_Add(scrivel_arm64
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${scrivel_arm64_build}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${scrivel_arm64_toolchain}
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DPD_INCLUDE_DIR=${scrivel_arm64_pd_include}
        -DSCRIVEL_TESTS=OFF
        -DSCRIVEL_WINDOWS=OFF
        -DSCRIVEL_STATIC_DRIVERS=ON
        -DSCRIVEL_ARM64_UNIT_TESTS=ON
        -DSCRIVEL_GTEST_SOURCE=${SCRIVEL_ARM64_GTEST_SOURCE}
    BUILD_BYPRODUCTS ${scrivel_arm64_build}/kernel_tests
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
add_test(NAME arm64.kernel_tests
    COMMAND ${SCRIVEL_QEMU_AARCH64} ${scrivel_arm64_build}/kernel_tests --gtest_brief=1)
set_tests_properties(arm64.kernel_tests PROPERTIES TIMEOUT 600)
