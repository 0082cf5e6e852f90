# The plug-in for other platforms, built from the same sources alongside the native
# one: one more CMake build per platform, in <build>/cross/<name>, with that
# platform's toolchain file. A platform whose cross compiler is missing is skipped
# with a STATUS line; the native build never depends on one.
#
#   scrivel_cross_build(NAME name TOOLCHAIN file COMPILER program [INSTALL hint])
#
# sets SCRIVEL_CROSS_<name>_DIR (the build folder: plugin/, test_externals/) and,
# when the tests are on and GoogleTest's source is there, SCRIVEL_CROSS_<name>_UNIT
# (the kernel's unit tests built for that platform), and adds <name> to
# SCRIVEL_CROSS_BUILDS. The cross builds take Pd's header from a folder holding it
# alone, not the host's system headers that may sit beside it.
set(SCRIVEL_CROSS_PD_INCLUDE ${CMAKE_BINARY_DIR}/cross-pd-include)
foreach(header m_pd.h g_canvas.h)
    configure_file(${PD_INCLUDE_DIR}/${header} ${SCRIVEL_CROSS_PD_INCLUDE}/${header} COPYONLY)
endforeach()
find_path(SCRIVEL_GTEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest
    NO_DEFAULT_PATH)
set(SCRIVEL_CROSS_BUILDS "")
include(ExternalProject)

function(scrivel_cross_build)
    cmake_parse_arguments(PARSE_ARGV 0 cross "" "NAME;TOOLCHAIN;COMPILER;INSTALL" "")
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    find_program(SCRIVEL_CROSS_COMPILER_${cross_NAME} ${cross_COMPILER})
    if(NOT SCRIVEL_CROSS_COMPILER_${cross_NAME})
        message(STATUS "${cross_COMPILER} not found: the ${cross_NAME} plug-in is not built "
                       "(${cross_INSTALL})")
        return()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/cross/${cross_NAME})
    ExternalProject_Add(scrivel_cross_${cross_NAME}
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${dir}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${cross_TOOLCHAIN}
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DPD_INCLUDE_DIR=${SCRIVEL_CROSS_PD_INCLUDE}
            -DSCRIVEL_TESTS=OFF
            -DSCRIVEL_CROSS_TEST_EXTERNALS=${SCRIVEL_TESTS}
            -DSCRIVEL_PD64=${SCRIVEL_PD64}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        USES_TERMINAL_BUILD ON)
    set(SCRIVEL_CROSS_${cross_NAME}_DIR ${dir} PARENT_SCOPE)
    set(builds ${SCRIVEL_CROSS_BUILDS})
    list(APPEND builds ${cross_NAME})
    set(SCRIVEL_CROSS_BUILDS ${builds} PARENT_SCOPE)

    # The kernel's unit tests as a program for that platform: a second build, with
    # the compilers GoogleTest needs (see the toolchain file), statically linked.
    # It builds them alone: the plug-in files are the first build's.
    if(SCRIVEL_TESTS AND SCRIVEL_GTEST_SOURCE)
        set(unit ${dir}-unit)
        # This build makes no plug-in (the one above does); a plug-in left in its
        # folder by an older tree would be packaged twice.
        file(GLOB stale ${unit}/plugin/scrivel~.*)
        if(stale)
            file(REMOVE ${stale})
        endif()
        ExternalProject_Add(scrivel_cross_${cross_NAME}_unit
            SOURCE_DIR ${CMAKE_SOURCE_DIR}
            BINARY_DIR ${unit}
            CMAKE_ARGS
                -DCMAKE_TOOLCHAIN_FILE=${cross_TOOLCHAIN}
                -DSCRIVEL_MINGW_THREADS=posix
                -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                -DPD_INCLUDE_DIR=${SCRIVEL_CROSS_PD_INCLUDE}
                -DSCRIVEL_TESTS=OFF
                -DSCRIVEL_CROSS_UNIT_TESTS=ON
                -DSCRIVEL_STATIC_DRIVERS=ON
                -DSCRIVEL_GTEST_SOURCE=${SCRIVEL_GTEST_SOURCE}
            BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target kernel_tests
            INSTALL_COMMAND ""
            BUILD_ALWAYS ON)
        set(SCRIVEL_CROSS_${cross_NAME}_UNIT ${unit} PARENT_SCOPE)
    endif()
endfunction()
