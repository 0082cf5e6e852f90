# scrivel::scrivel, the class and the write kernel as one static library for
# programs that link Pd in (libpd apps: desktop, Android, iOS, where nothing is
# loaded at run time). The program calls scrivel_tilde_setup() after libpd_init().
#
# Like the plug-in, the library exposes one symbol, the entry point: its objects
# are linked into one relocatable object whose other symbols are made local, so
# that nothing of it can clash with the program's own names. That takes the
# toolchain's `ld -r` and, on ELF, objcopy; elsewhere (MSVC, and WebAssembly,
# whose objects objcopy cannot rewrite) the library is a plain archive of the
# objects, built with hidden visibility.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(scrivel_embed_sources
    ${PROJECT_SOURCE_DIR}/src/binding/scrivel_class.cpp
    ${PROJECT_SOURCE_DIR}/src/binding/scrivel_table.cpp
    ${PROJECT_SOURCE_DIR}/src/kernel/scrivel_perform.cpp)

find_program(SCRIVEL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(APPLE OR (CMAKE_LINKER AND SCRIVEL_OBJCOPY AND NOT WIN32 AND NOT EMSCRIPTEN))
    set(scrivel_embed_merged ON)
else()
    set(scrivel_embed_merged OFF)
endif()

if(scrivel_embed_merged)
    add_library(scrivel_embed_objects OBJECT ${scrivel_embed_sources})
    set(scrivel_embed_compiled scrivel_embed_objects)
else()
    add_library(scrivel STATIC ${scrivel_embed_sources})
    set(scrivel_embed_compiled scrivel)
endif()
target_include_directories(${scrivel_embed_compiled} PRIVATE ${PD_INCLUDE_DIR}
    ${PROJECT_SOURCE_DIR}/src/record ${PROJECT_SOURCE_DIR}/src/kernel)
target_compile_options(${scrivel_embed_compiled} PRIVATE ${SCRIVEL_FP_FLAGS} ${SCRIVEL_CODE_FLAGS})
# Position-independent, so that it can go into a shared library too (Android's
# apps are one).
set_target_properties(${scrivel_embed_compiled} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

if(scrivel_embed_merged)
    # GCC gives a function's static data in a template a "unique" global binding,
    # which objcopy does not localize; in one static program it is not needed.
    target_compile_options(scrivel_embed_objects PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    set(scrivel_embed_object ${CMAKE_CURRENT_BINARY_DIR}/embed/scrivel${CMAKE_CXX_OUTPUT_EXTENSION})
    if(APPLE)
        set(scrivel_localize
            COMMAND ${CMAKE_LINKER} -r -exported_symbol _scrivel_tilde_setup
                    -o ${scrivel_embed_object} $<TARGET_OBJECTS:scrivel_embed_objects>)
    else()
        set(scrivel_localize
            COMMAND ${CMAKE_LINKER} -r -o ${scrivel_embed_object}
                    $<TARGET_OBJECTS:scrivel_embed_objects>
            COMMAND ${SCRIVEL_OBJCOPY} --localize-hidden ${scrivel_embed_object})
    endif()
    add_custom_command(OUTPUT ${scrivel_embed_object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embed
        ${scrivel_localize}
        DEPENDS scrivel_embed_objects $<TARGET_OBJECTS:scrivel_embed_objects>
        COMMENT "One object for the scrivel~ library, exposing only its entry point"
        COMMAND_EXPAND_LISTS VERBATIM)
    set_source_files_properties(${scrivel_embed_object} PROPERTIES
        EXTERNAL_OBJECT TRUE GENERATED TRUE)
    add_library(scrivel STATIC ${scrivel_embed_object})
endif()
add_library(scrivel::scrivel ALIAS scrivel)
# It calls nothing of the C++ runtime, so a C program links it as it is.
set_target_properties(scrivel PROPERTIES LINKER_LANGUAGE C EXPORT_NAME scrivel)
target_include_directories(scrivel INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src/embed>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(UNIX AND NOT APPLE)
    target_link_libraries(scrivel INTERFACE m)
endif()

# `cmake --install BUILD --component embed --prefix PREFIX` installs the library,
# its header and the CMake package; find_package(scrivel) finds it there. The
# plain install (the Pd folder) leaves them out.
set(SCRIVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/scrivel)
install(TARGETS scrivel EXPORT scrivelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT embed EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/src/embed/scrivel_tilde.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT embed EXCLUDE_FROM_ALL)
install(EXPORT scrivelTargets NAMESPACE scrivel:: DESTINATION ${SCRIVEL_CMAKE_DIR}
    COMPONENT embed EXCLUDE_FROM_ALL)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/embed/scrivelConfig.cmake
    "include(\${CMAKE_CURRENT_LIST_DIR}/scrivelTargets.cmake)\n")
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/embed/scrivelConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/embed/scrivelConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/embed/scrivelConfigVersion.cmake
    DESTINATION ${SCRIVEL_CMAKE_DIR} COMPONENT embed EXCLUDE_FROM_ALL)
