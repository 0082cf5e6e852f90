# In the emscripten build (cmake/emscripten-toolchain.cmake): the static library
# scrivel::scrivel for WebAssembly (embed.cmake, installed with its header and
# CMake package like the native one), and the page's Pd, web/pd.wasm: Pd 0.56-5's
# core and libpd, compiled from its release source, with scrivel~ linked in and
# the host calls of web/wasm/web_pd.c, beside the page's own files.
#
# libpd is built from the files its own Makefile lists (PDSRC and LIBPDSRC), as
# a multi-instance Pd (PDINSTANCE), without LIBPD_EXTRA (Pd's extra objects are
# not compiled) and without an audio back end: the worklet drives
# libpd_process_float itself. Pd is compiled without -ffast-math, like scrivel~,
# so that the page writes the same bits as every other build.
# clang warns on the null-pointer offset inside Pd's CLASS_MAINSIGNALIN macro.
list(APPEND SCRIVEL_CODE_FLAGS -Wno-null-pointer-subtraction)

set(SCRIVEL_WEB_PD_SOURCE "" CACHE FILEPATH "Pd 0.56-5's release source (pd-0.56-5.tar.xz)")
set(pd_tree ${CMAKE_BINARY_DIR}/pd-0.56-5)
if(NOT EXISTS ${pd_tree}/libpd/Makefile)
    file(ARCHIVE_EXTRACT INPUT ${SCRIVEL_WEB_PD_SOURCE} DESTINATION ${pd_tree})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SCRIVEL_WEB_PD_SOURCE})

# The library is compiled against the headers of the Pd it is linked with: a
# WebAssembly call links only to a function of the signature it was compiled
# for, and some of Pd's have changed (sys_getversion returns the version code
# since Pd 0.55). The static libraries therefore take a Pd of 0.55 or later.
set(PD_INCLUDE_DIR ${pd_tree}/src)
include(cmake/embed.cmake)

# The source lists of libpd/Makefile: NAME = a.c b.c \ (continued) ...
file(READ ${pd_tree}/libpd/Makefile makefile)
string(REPLACE "\\\n" " " makefile "${makefile}")
set(pd_sources "")
foreach(list PDSRC LIBPDSRC)
    if(NOT makefile MATCHES "\n${list} = ([^\n]*)")
        message(FATAL_ERROR "libpd/Makefile has no ${list}")
    endif()
    separate_arguments(files UNIX_COMMAND "${CMAKE_MATCH_1}")
    foreach(f IN LISTS files)
        list(APPEND pd_sources ${pd_tree}/src/${f})
    endforeach()
endforeach()

add_library(pd_web STATIC ${pd_sources})
target_compile_definitions(pd_web PUBLIC PD PDINSTANCE PD_INTERNAL
    PRIVATE USEAPI_DUMMY HAVE_UNISTD_H HAVE_ENDIAN_H)
target_include_directories(pd_web PUBLIC ${pd_tree}/src)
# Pd's own warnings are not this project's.
target_compile_options(pd_web PRIVATE ${SCRIVEL_FP_FLAGS} -O3 -w)

# The page's Pd. Standalone: the module imports only what web/pd-glue.js gives
# it (a console line, the clock, WASI's few calls), with no JavaScript of
# emscripten's around it.
set(web_exports web_init web_open web_eval web_array web_array_changed web_process
    web_block_size malloc free)
list(TRANSFORM web_exports PREPEND _)
string(JOIN "," web_exports ${web_exports})
set(web_dir ${CMAKE_BINARY_DIR}/web)
add_executable(pd_wasm ${PROJECT_SOURCE_DIR}/web/wasm/web_pd.c)
target_link_libraries(pd_wasm PRIVATE pd_web scrivel)
target_compile_options(pd_wasm PRIVATE ${SCRIVEL_FP_FLAGS} -O3)
target_link_options(pd_wasm PRIVATE -O3 --no-entry -sSTANDALONE_WASM
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB -sTOTAL_STACK=1MB
    --js-library=${PROJECT_SOURCE_DIR}/web/wasm/library.js
    -sEXPORTED_FUNCTIONS=${web_exports})
set_target_properties(pd_wasm PROPERTIES OUTPUT_NAME pd SUFFIX .wasm
    RUNTIME_OUTPUT_DIRECTORY ${web_dir}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/wasm/library.js)

# The same with scrivel~'s block pass in WebAssembly SIMD (-msimd128, the lanes
# of src/kernel/lanes.h), web/pd-simd.wasm; Pd's own code is the same in both.
add_library(scrivel_simd STATIC ${scrivel_embed_sources})
target_include_directories(scrivel_simd PRIVATE ${PD_INCLUDE_DIR}
    ${PROJECT_SOURCE_DIR}/src/record ${PROJECT_SOURCE_DIR}/src/kernel)
target_compile_options(scrivel_simd PRIVATE ${SCRIVEL_FP_FLAGS} ${SCRIVEL_CODE_FLAGS} -msimd128)
set_target_properties(scrivel_simd PROPERTIES CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON LINKER_LANGUAGE C EXPORT_NAME scrivel_simd)
target_include_directories(scrivel_simd INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src/embed>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(scrivel::scrivel_simd ALIAS scrivel_simd)
# Installed beside scrivel::scrivel, as scrivel::scrivel_simd (for browsers that
# have WebAssembly SIMD; both hold the same entry point).
install(TARGETS scrivel_simd EXPORT scrivelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT embed EXCLUDE_FROM_ALL)
add_executable(pd_wasm_simd ${PROJECT_SOURCE_DIR}/web/wasm/web_pd.c)
target_link_libraries(pd_wasm_simd PRIVATE pd_web scrivel_simd)
target_compile_options(pd_wasm_simd PRIVATE ${SCRIVEL_FP_FLAGS} -O3)
get_target_property(web_link_options pd_wasm LINK_OPTIONS)
target_link_options(pd_wasm_simd PRIVATE ${web_link_options})
set_target_properties(pd_wasm_simd PROPERTIES OUTPUT_NAME pd-simd SUFFIX .wasm
    RUNTIME_OUTPUT_DIRECTORY ${web_dir}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/wasm/library.js)

# The page's files beside it, copied at each build.
set(page_files index.html app.js style.css pd-glue.js scrivel-worklet.js scrivel-web.pd)
set(page_copies "")
foreach(f IN LISTS page_files)
    add_custom_command(OUTPUT ${web_dir}/${f}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${f} ${web_dir}/${f}
        DEPENDS ${PROJECT_SOURCE_DIR}/web/${f} VERBATIM)
    list(APPEND page_copies ${web_dir}/${f})
endforeach()
add_custom_target(web_page ALL DEPENDS ${page_copies})

# The kernel's unit tests (tests/unit, GoogleTest from SCRIVEL_GTEST_SOURCE) on
# both lane sets, as programs for node: kernel_tests.js and kernel_tests_simd.js.
set(SCRIVEL_GTEST_SOURCE "" CACHE PATH "GoogleTest's source (/usr/src/googletest), for the unit tests")
if(SCRIVEL_GTEST_SOURCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${SCRIVEL_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest
        EXCLUDE_FROM_ALL)
    target_compile_options(gtest PRIVATE -O0 -w)
    add_library(scrivel_harness INTERFACE)
    target_include_directories(scrivel_harness INTERFACE ${PROJECT_SOURCE_DIR}/tests/harness)
    file(GLOB unit_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/*.cpp)
    foreach(lanes "" simd)
        set(kernel scrivel_kernel${lanes})
        add_library(${kernel} STATIC ${PROJECT_SOURCE_DIR}/src/kernel/scrivel_perform.cpp)
        target_include_directories(${kernel} PUBLIC ${PD_INCLUDE_DIR}
            ${PROJECT_SOURCE_DIR}/src/record ${PROJECT_SOURCE_DIR}/src/kernel)
        target_compile_options(${kernel} PRIVATE ${SCRIVEL_FP_FLAGS} ${SCRIVEL_CODE_FLAGS})
        set(name kernel_tests)
        set(simd "")
        if(lanes)
            set(simd -msimd128)
            set(name kernel_tests_simd)
        endif()
        target_compile_options(${kernel} PRIVATE ${simd})
        # The tests of the block pass include position.h: the same lanes as the kernel.
        add_executable(${name} ${unit_sources})
        target_compile_options(${name} PRIVATE ${simd})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
        target_link_libraries(${name} PRIVATE ${kernel} scrivel_harness gtest gtest_main)
        target_compile_options(${name} PRIVATE ${SCRIVEL_FP_FLAGS})
        target_link_options(${name} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
            -sENVIRONMENT=node)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    endforeach()
endif()
