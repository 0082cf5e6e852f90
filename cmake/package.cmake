# A deken package: `cmake --build build --target deken` makes
#   build/scrivel~[vVERSION](Linux-amd64-32)(Linux-amd64-64)...(Windows-i386-32).dek
# (one part for each platform whose plug-in is inside, see install.cmake), its
# .dek.sha256 and its objects file .dek.txt. CPack zips the install tree;
# build/deken.cmake names the result.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME scrivel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The archive holds scrivel~/ at its top, not a folder named after the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(scrivel_zip scrivel-${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${scrivel_zip})
include(CPack)

# Deken names a CPU by Debian's words; the trailing 32 is Pd's float size.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" scrivel_cpu)
if(scrivel_cpu MATCHES "^(x86_64|amd64)$")
    set(scrivel_cpu amd64)
elseif(scrivel_cpu MATCHES "^i.86$")
    set(scrivel_cpu i386)
elseif(scrivel_cpu MATCHES "^(aarch64|arm64)$")
    set(scrivel_cpu arm64)
elseif(scrivel_cpu MATCHES "^arm")
    set(scrivel_cpu armv7)
endif()
set(scrivel_deken_arch "${CMAKE_SYSTEM_NAME}-${scrivel_cpu}-32")

configure_file(${PROJECT_SOURCE_DIR}/cmake/deken.cmake.in ${CMAKE_BINARY_DIR}/deken.cmake @ONLY)
add_custom_target(deken
    COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/deken.cmake
    DEPENDS scrivel_plugin
    VERBATIM)
if(TARGET scrivel_plugin_64)
    add_dependencies(deken scrivel_plugin_64)
endif()

# The cross builds' plug-ins are packaged fresh. The check waits for the end of
# the top directory, where every cross build has been added.
function(scrivel_deken_needs_cross_builds)
    foreach(name IN LISTS SCRIVEL_CROSS_BUILDS)
        if(TARGET scrivel_cross_${name})
            add_dependencies(deken scrivel_cross_${name})
        endif()
    endforeach()
endfunction()
if(CMAKE_VERSION VERSION_LESS 3.19)
    scrivel_deken_needs_cross_builds()
else()
    cmake_language(DEFER CALL scrivel_deken_needs_cross_builds)
endif()
