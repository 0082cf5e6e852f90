# The kernel's unit tests as a program for another platform (in a cross build, with
# the posix thread compilers on Windows): the same test files, on that build's long and t_word.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SCRIVEL_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest
    EXCLUDE_FROM_ALL)
# GoogleTest's one large file is the bulk of this build; its speed is of no matter.
target_compile_options(gtest PRIVATE -O0)

file(GLOB scrivel_unit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
# NAME: the test files on KERNEL, statically linked, in the build folder's top.
function(scrivel_cross_kernel_tests name kernel)
    add_executable(${name} ${scrivel_unit_sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
    target_link_libraries(${name} PRIVATE ${kernel} scrivel_harness gtest gtest_main)
    target_compile_options(${name} PRIVATE ${SCRIVEL_FP_FLAGS})
    target_link_options(${name} PRIVATE -static)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
scrivel_cross_kernel_tests(kernel_tests scrivel_kernel)
# The same tests on that platform's Pd64 kernel, where it has one, built with them
# (the cross build asks for kernel_tests alone).
if(TARGET scrivel_kernel_64)
    scrivel_cross_kernel_tests(kernel_tests_64 scrivel_kernel_64)
    add_dependencies(kernel_tests kernel_tests_64)
endif()
