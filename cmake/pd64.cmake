# The plug-in for Pd64, Pd's double-precision flavour: the same sources compiled
# with PD_FLOATSIZE 64, so that t_float, t_sample and the table words are
# doubles. Pd64 (0.54 and later) loads only NAME.<os>-<cpu>-64.<ext> (then
# -0.<ext>), never the legacy names, so the file sits beside the single-precision
# ones in the same folder. The file goes to <build>/plugin-64, a folder of its
# own, so that a Pd given -path <build>/plugin sees one plug-in per precision.
option(SCRIVEL_PD64 "Also build the plug-in for Pd64 (double precision)" ON)
set(SCRIVEL_PD64_SUFFIX "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(SCRIVEL_PD64_SUFFIX ".linux-amd64-64.so")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(SCRIVEL_PD64_SUFFIX ".linux-arm64-64.so")
endif()
if(NOT SCRIVEL_PD64 OR NOT SCRIVEL_PD64_SUFFIX)
    return()
endif()

add_library(scrivel_kernel_64 STATIC src/kernel/scrivel_perform.cpp)
target_compile_definitions(scrivel_kernel_64 PUBLIC PD_FLOATSIZE=64)
target_include_directories(scrivel_kernel_64 PUBLIC ${PD_INCLUDE_DIR} src/binding src/kernel)
target_compile_options(scrivel_kernel_64 PRIVATE ${SCRIVEL_FP_FLAGS} ${SCRIVEL_CODE_FLAGS})
set_target_properties(scrivel_kernel_64 PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden)

add_library(scrivel_plugin_64 MODULE src/binding/scrivel_class.cpp src/binding/scrivel_table.cpp)
target_link_libraries(scrivel_plugin_64 PRIVATE scrivel_kernel_64)
target_compile_options(scrivel_plugin_64 PRIVATE ${SCRIVEL_FP_FLAGS} ${SCRIVEL_CODE_FLAGS})
set_target_properties(scrivel_plugin_64 PROPERTIES
    OUTPUT_NAME "scrivel~" PREFIX "" SUFFIX ${SCRIVEL_PD64_SUFFIX}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugin-64)
