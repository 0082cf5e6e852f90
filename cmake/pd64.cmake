# The plug-in for Pd64, Pd's double-precision flavour: the same sources compiled
# with PD_FLOATSIZE 64, so that t_float, t_sample and the table words are
# doubles. Pd64 (0.54 and later) loads only NAME.<os>-<cpu>-64.<ext> (then
# -0.<ext>), never the legacy names, so the file sits beside the single-precision
# ones in the same folder. The file goes to <build>/plugin-64, a folder of its
# own, so that a Pd given -path <build>/plugin sees one plug-in per precision.
option(SCRIVEL_PD64 "Also build the plug-in for Pd64 (double precision)" ON)
set(SCRIVEL_PD64_SUFFIX "")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(SCRIVEL_PD64_SUFFIX ".windows-amd64-64.dll")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(SCRIVEL_PD64_SUFFIX ".linux-amd64-64.so")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(SCRIVEL_PD64_SUFFIX ".linux-arm64-64.so")
elseif(APPLE)
    set(SCRIVEL_PD64_SUFFIX ".darwin-fat-64.so")
endif()
if(NOT SCRIVEL_PD64 OR NOT SCRIVEL_PD64_SUFFIX)
    return()
endif()

scrivel_kernel_and_plugin(_64 ${CMAKE_BINARY_DIR}/plugin-64)
target_compile_definitions(scrivel_kernel_64 PUBLIC PD_FLOATSIZE=64)
set_target_properties(scrivel_plugin_64 PROPERTIES SUFFIX ${SCRIVEL_PD64_SUFFIX})
if(APPLE)
    target_link_options(scrivel_plugin_64 PRIVATE -undefined dynamic_lookup)
endif()

# The imports of a Pd64 plug-in: Pd's names, but class_new, which m_pd.h maps to
# class_new64 in Pd64 (a class of doubles must say so to the host).
function(scrivel_pd64_def in out)
    # Read at configure time: a changed list must configure the build again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
    file(READ ${in} text)
    string(REGEX REPLACE "\n( *)class_new\n" "\n\\1class_new64\n" text "${text}")
    file(WRITE ${out} "${text}")
endfunction()
if(WIN32)
    # Windows Pd64's API is in pd64.dll: an import library of its names for it.
    set(SCRIVEL_PD64_DEF ${CMAKE_BINARY_DIR}/implib/pd64-imports.def)
    scrivel_pd64_def(${SCRIVEL_PD_DEF} ${SCRIVEL_PD64_DEF})
    scrivel_windows_plugin(scrivel_plugin_64 scrivel_pd64_implib ${SCRIVEL_PD64_DEF} pd64.dll)
    if(SCRIVEL_CROSS_TEST_EXTERNALS)
        set(test_def ${CMAKE_BINARY_DIR}/implib/pd64-test-imports.def)
        scrivel_pd64_def(${CMAKE_SOURCE_DIR}/tests/windows/pd-test-imports.def ${test_def})
        scrivel_import_library(scrivel_pd64_test_implib ${test_def} pd64.dll test_implib)
        add_library(badtemplate_64 MODULE ${CMAKE_SOURCE_DIR}/tests/integration/externals/badtemplate.c)
        target_include_directories(badtemplate_64 PRIVATE ${PD_INCLUDE_DIR})
        target_compile_definitions(badtemplate_64 PRIVATE PD_FLOATSIZE=64)
        add_dependencies(badtemplate_64 scrivel_pd64_test_implib)
        target_link_libraries(badtemplate_64 PRIVATE ${test_implib})
        target_link_options(badtemplate_64 PRIVATE -static-libgcc)
        set_target_properties(badtemplate_64 PROPERTIES OUTPUT_NAME badtemplate PREFIX ""
            SUFFIX ${SCRIVEL_PD64_SUFFIX} LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_externals-64)
    endif()
endif()
