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
add_executable(kernel_tests ${scrivel_unit_sources})
target_include_directories(kernel_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(kernel_tests PRIVATE scrivel_kernel gtest gtest_main)
target_compile_options(kernel_tests PRIVATE ${SCRIVEL_FP_FLAGS})
target_link_options(kernel_tests PRIVATE -static)
set_target_properties(kernel_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The same tests on that platform's Pd64 kernel, where it has one, built with them
# (the cross build asks for kernel_tests alone).
if(TARGET scrivel_kernel_64)
    add_executable(kernel_tests_64 ${scrivel_unit_sources})
    target_include_directories(kernel_tests_64 PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
    target_link_libraries(kernel_tests_64 PRIVATE scrivel_kernel_64 gtest gtest_main)
    target_compile_options(kernel_tests_64 PRIVATE ${SCRIVEL_FP_FLAGS})
    target_link_options(kernel_tests_64 PRIVATE -static)
    set_target_properties(kernel_tests_64 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    add_dependencies(kernel_tests kernel_tests_64)
endif()
