# The macOS plug-ins, built on this (non-Apple) machine: scrivel~.d_fat for every
# 32-bit Pd (0.51 and later find .d_fat) and scrivel~.darwin-fat-64.so for Pd64,
# each a universal file of an x86_64 slice (macOS 10.9 and later) and an arm64
# slice (macOS 11, the first on Apple Silicon), in <build>/cross/macos/plugin and
# plugin-64, where packaging takes the cross builds' files from.
#
# With no Apple SDK there are no Darwin C headers, so each slice is compiled
# freestanding: the compiler's own headers (stdint.h, limits.h, the SSE2 and NEON
# intrinsics), the header-only parts of LLVM's libc++ (limits, type_traits: the
# C++ library macOS itself ships, and arch-neutral, unlike libstdc++'s
# configuration, which needs glibc's headers), Pd's headers, and cmake/macos/include
# for what else the sources name: an opaque FILE for m_pd.h, the compiler's
# builtins for fabs, floor, fmod and memcpy, and std::atomic's few operations on
# its __atomic builtins (libc++'s <atomic> reaches the C headers for its timed
# waits). That holds for both architectures
# alike; borrowing glibc's headers instead works for x86_64 only (for arm64,
# clang 14 crashes on arm_neon.h under the aarch64 glibc headers).
#
# Each slice is linked with ld64.lld as a bundle whose Pd names stay undefined
# (-undefined dynamic_lookup: Pd's process supplies them, as for every Pd
# external on macOS), against libSystem through cmake/macos/libSystem.tbd, a text
# stub of the few names the code takes from it. It exports the setup function
# alone; the arm64 slice carries the ad-hoc signature Apple Silicon requires.
# llvm-lipo joins the slices. A missing tool skips the files with a STATUS line.
#
# On a Mac the native build makes the same two files itself (see the APPLE
# branches in CMakeLists.txt and cmake/pd64.cmake, CMAKE_OSX_ARCHITECTURES).
option(SCRIVEL_MACOS "Also build the macOS plug-ins (needs clang-14, lld-14, llvm-14, libc++-14-dev)" ON)
if(NOT SCRIVEL_MACOS OR APPLE OR CMAKE_CROSSCOMPILING)
    return()
endif()

set(macos_install "apt-get install clang-14 lld-14 llvm-14 libc++-14-dev, or run tools/install-macos-deps.sh")
find_program(SCRIVEL_MACOS_CLANG NAMES clang-14 clang)
find_program(SCRIVEL_MACOS_LD NAMES ld64.lld-14 ld64.lld)
find_program(SCRIVEL_MACOS_LIPO NAMES llvm-lipo-14 llvm-lipo)
find_path(SCRIVEL_MACOS_LIBCXX limits PATHS /usr/lib/llvm-14/include/c++/v1 NO_DEFAULT_PATH)
foreach(tool CLANG LD LIPO LIBCXX)
    if(NOT SCRIVEL_MACOS_${tool})
        string(TOLOWER ${tool} what)
        message(STATUS "no ${what} for macOS found: the macOS plug-ins are not built (${macos_install})")
        return()
    endif()
endforeach()

set(SCRIVEL_MACOS_DIR ${CMAKE_BINARY_DIR}/cross/macos)
set(SCRIVEL_MACOS_TBD ${CMAKE_CURRENT_LIST_DIR}/macos/libSystem.tbd)
# arch;clang target;minimum macOS
set(SCRIVEL_MACOS_SLICES "x86_64|x86_64-apple-macos10.9|10.9" "arm64|arm64-apple-macos11|11.0")
set(macos_sources src/kernel/scrivel_perform.cpp src/binding/scrivel_class.cpp
    src/binding/scrivel_table.cpp)
set(macos_flags --target=@TARGET@ -std=c++17 -O3 -DNDEBUG
    -ffreestanding -nostdlibinc -nostdinc++
    -isystem ${CMAKE_CURRENT_LIST_DIR}/macos/include -isystem ${SCRIVEL_MACOS_LIBCXX}
    -I${SCRIVEL_CROSS_PD_INCLUDE}
    -I${PROJECT_SOURCE_DIR}/src/record -I${PROJECT_SOURCE_DIR}/src/kernel
    -I${PROJECT_SOURCE_DIR}/src/binding
    ${SCRIVEL_FP_FLAGS} ${SCRIVEL_CODE_FLAGS} -Wno-null-pointer-subtraction
    -fvisibility=hidden -fvisibility-inlines-hidden)

# scrivel_macos_plugin(FLOATSIZE 32|64 FILE output): the universal plug-in.
function(scrivel_macos_plugin floatsize file)
    set(defines "")
    set(tag "")
    if(floatsize EQUAL 64)
        set(defines -DPD_FLOATSIZE=64)
        set(tag "-64")
    endif()
    set(objdir ${SCRIVEL_MACOS_DIR}/obj${tag})
    set(slices "")
    foreach(slice IN LISTS SCRIVEL_MACOS_SLICES)
        string(REPLACE "|" ";" slice "${slice}")
        list(GET slice 0 arch)
        list(GET slice 1 target)
        list(GET slice 2 minimum)
        string(REPLACE "@TARGET@" ${target} flags "${macos_flags}")
        set(objects "")
        foreach(source IN LISTS macos_sources)
            get_filename_component(stem ${source} NAME_WE)
            set(object ${objdir}/${stem}-${arch}.o)
            add_custom_command(OUTPUT ${object}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
                COMMAND ${SCRIVEL_MACOS_CLANG} ${flags} ${defines} -MD -MF ${object}.d
                        -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
                DEPFILE ${object}.d
                DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                COMMENT "macOS ${arch} (Pd ${floatsize}-bit float): ${source}"
                VERBATIM)
            list(APPEND objects ${object})
        endforeach()
        set(sign "")
        if(arch STREQUAL "arm64")
            set(sign -adhoc_codesign)
        endif()
        set(out ${objdir}/scrivel~-${arch})
        add_custom_command(OUTPUT ${out}
            COMMAND ${SCRIVEL_MACOS_LD} -arch ${arch} -platform_version macos ${minimum} ${minimum}
                    -bundle -undefined dynamic_lookup -exported_symbol _scrivel_tilde_setup
                    -dead_strip ${sign} ${SCRIVEL_MACOS_TBD} ${objects} -o ${out}
            DEPENDS ${objects} ${SCRIVEL_MACOS_TBD}
            COMMENT "macOS ${arch} slice (Pd ${floatsize}-bit float)"
            VERBATIM)
        list(APPEND slices ${out})
    endforeach()
    get_filename_component(dir ${file} DIRECTORY)
    add_custom_command(OUTPUT ${file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${SCRIVEL_MACOS_LIPO} -create ${slices} -output ${file}
        DEPENDS ${slices}
        COMMENT "macOS universal plug-in ${file}"
        VERBATIM)
endfunction()

set(SCRIVEL_MACOS_PLUGIN ${SCRIVEL_MACOS_DIR}/plugin/scrivel~.d_fat)
set(SCRIVEL_MACOS_PLUGIN_64 ${SCRIVEL_MACOS_DIR}/plugin-64/scrivel~.darwin-fat-64.so)
scrivel_macos_plugin(32 ${SCRIVEL_MACOS_PLUGIN})
set(macos_files ${SCRIVEL_MACOS_PLUGIN})
if(SCRIVEL_PD64)
    scrivel_macos_plugin(64 ${SCRIVEL_MACOS_PLUGIN_64})
    list(APPEND macos_files ${SCRIVEL_MACOS_PLUGIN_64})
else()
    set(SCRIVEL_MACOS_PLUGIN_64 "")
endif()
add_custom_target(scrivel_cross_macos ALL DEPENDS ${macos_files})
list(APPEND SCRIVEL_CROSS_BUILDS macos)
