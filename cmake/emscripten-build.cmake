# The page's Pd: Pd 0.56-5's core and libpd compiled to WebAssembly with scrivel~
# linked in, the page around it (web/), and the static library for other web Pd
# builds, as one more CMake build in <build>/cross/emscripten with
# cmake/emscripten-toolchain.cmake (see emscripten-web.cmake for what it makes).
# Without emcc, or without Pd's source, it is skipped with a STATUS line.
#
# Sets SCRIVEL_WEB_DIR (the served folder: index.html, pd.wasm, ...) when built.
option(SCRIVEL_WEB "Also build the WebAssembly Pd and its page (needs emscripten)" ON)
set(SCRIVEL_WEB_PD_SOURCE ${PROJECT_SOURCE_DIR}/../shared/pd/pd-0.56-5.tar.xz CACHE FILEPATH
    "Pd 0.56-5's release source, which the WebAssembly Pd is built from")
if(NOT SCRIVEL_WEB OR CMAKE_CROSSCOMPILING)
    return()
endif()
find_program(SCRIVEL_EMCC emcc)
if(NOT SCRIVEL_EMCC)
    message(STATUS "emcc not found: the WebAssembly Pd and its page are not built "
                   "(apt-get install emscripten, or run tools/install-web-deps.sh)")
    return()
endif()
if(NOT EXISTS ${SCRIVEL_WEB_PD_SOURCE})
    message(STATUS "${SCRIVEL_WEB_PD_SOURCE} not found: the WebAssembly Pd and its page are "
                   "not built (Pd's source: https://msp.ucsd.edu/software.html)")
    return()
endif()
set(SCRIVEL_CROSS_emscripten_DIR ${CMAKE_BINARY_DIR}/cross/emscripten)
# With the tests, the kernel's unit tests too, built for node (cross-build.cmake
# found GoogleTest's source).
set(web_gtest "")
if(SCRIVEL_TESTS AND SCRIVEL_GTEST_SOURCE)
    set(web_gtest ${SCRIVEL_GTEST_SOURCE})
endif()
ExternalProject_Add(scrivel_cross_emscripten
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${SCRIVEL_CROSS_emscripten_DIR}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/emscripten-toolchain.cmake
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DPD_INCLUDE_DIR=${SCRIVEL_CROSS_PD_INCLUDE}
        -DSCRIVEL_WEB_PD_SOURCE=${SCRIVEL_WEB_PD_SOURCE}
        -DSCRIVEL_TESTS=OFF
        -DSCRIVEL_BENCH=OFF
        -DSCRIVEL_GTEST_SOURCE=${web_gtest}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
set(SCRIVEL_WEB_DIR ${SCRIVEL_CROSS_emscripten_DIR}/web)
