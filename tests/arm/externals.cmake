# Test-only externals for a Linux Pd on another architecture (in the cross build),
# with the plug-in's file suffix.
get_target_property(scrivel_plugin_suffix scrivel_plugin SUFFIX)
add_library(badtemplate MODULE ${CMAKE_SOURCE_DIR}/tests/integration/externals/badtemplate.c)
target_include_directories(badtemplate PRIVATE ${PD_INCLUDE_DIR})
target_link_options(badtemplate PRIVATE -static-libgcc)
set_target_properties(badtemplate PROPERTIES PREFIX "" SUFFIX ${scrivel_plugin_suffix}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_externals)
if(TARGET scrivel_plugin_64)
    # The same for that architecture's Pd64.
    add_library(badtemplate_64 MODULE ${CMAKE_SOURCE_DIR}/tests/integration/externals/badtemplate.c)
    target_include_directories(badtemplate_64 PRIVATE ${PD_INCLUDE_DIR})
    target_compile_definitions(badtemplate_64 PRIVATE PD_FLOATSIZE=64)
    target_link_options(badtemplate_64 PRIVATE -static-libgcc)
    set_target_properties(badtemplate_64 PROPERTIES OUTPUT_NAME badtemplate PREFIX ""
        SUFFIX ${SCRIVEL_PD64_SUFFIX}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_externals-64)
endif()
