# Test-only externals, as Windows DLLs for the Windows Pd (in the cross build).
scrivel_import_library(scrivel_pd_test_implib ${CMAKE_CURRENT_LIST_DIR}/pd-test-imports.def
    pd.dll SCRIVEL_PD_TEST_IMPLIB)

add_library(badtemplate MODULE ${CMAKE_SOURCE_DIR}/tests/integration/externals/badtemplate.c)
target_include_directories(badtemplate PRIVATE ${PD_INCLUDE_DIR})
add_dependencies(badtemplate scrivel_pd_test_implib)
target_link_libraries(badtemplate PRIVATE ${SCRIVEL_PD_TEST_IMPLIB})
target_link_options(badtemplate PRIVATE -static-libgcc)
set_target_properties(badtemplate PROPERTIES PREFIX "" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_externals)
