# The Windows plug-in (a DLL, whatever its extension): linked against pd.dll
# through an import library made here from pd-imports.def, which lists exactly
# what the plug-in takes from Pd, and against a static libgcc and libstdc++, so
# that it needs no DLL but pd.dll and Windows' own.
find_program(SCRIVEL_DLLTOOL_PATH NAMES ${SCRIVEL_DLLTOOL} dlltool REQUIRED)
set(SCRIVEL_PD_DEF ${CMAKE_CURRENT_LIST_DIR}/pd-imports.def)

# scrivel_import_library(TARGET DEF DLL OUT): an import library for DLL of the names
# in DEF, made by the custom target TARGET; OUT names the file.
function(scrivel_import_library target def dll out)
    set(lib ${CMAKE_BINARY_DIR}/implib/lib${target}.dll.a)
    add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/implib
        COMMAND ${SCRIVEL_DLLTOOL_PATH} --input-def ${def} --dllname ${dll} --output-lib ${lib}
        DEPENDS ${def}
        COMMENT "Import library for ${dll} (${target})"
        VERBATIM)
    add_custom_target(${target} DEPENDS ${lib})
    set(${out} ${lib} PARENT_SCOPE)
endfunction()

# scrivel_windows_plugin(PLUGIN IMPLIB DEF DLL): the plug-in target PLUGIN linked
# against DLL through the import library IMPLIB of the names in DEF, and against a
# static libgcc and libstdc++ (stripped but in a Debug build).
function(scrivel_windows_plugin plugin implib def dll)
    scrivel_import_library(${implib} ${def} ${dll} lib)
    add_dependencies(${plugin} ${implib})
    target_link_libraries(${plugin} PRIVATE ${lib})
    target_link_options(${plugin} PRIVATE -static-libgcc -static-libstdc++
        $<$<NOT:$<CONFIG:Debug>>:-s>)
endfunction()

scrivel_windows_plugin(scrivel_plugin scrivel_pd_implib ${SCRIVEL_PD_DEF} pd.dll)

if(SCRIVEL_CROSS_TEST_EXTERNALS)
    include(${CMAKE_SOURCE_DIR}/tests/windows/externals.cmake)
endif()
