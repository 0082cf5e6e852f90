# A deken package: `cmake --build build --target deken` makes
#   build/scrivel~[vVERSION](Linux-amd64-32)(Windows-i386-32).dek
# (the Windows part only when the DLL is inside, see install.cmake) and its
# .dek.sha256. CPack zips the install tree; build/deken.cmake names the result.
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
endif()
set(scrivel_deken_host "(${CMAKE_SYSTEM_NAME}-${scrivel_cpu}-32)")

configure_file(${PROJECT_SOURCE_DIR}/cmake/deken.cmake.in ${CMAKE_BINARY_DIR}/deken.cmake @ONLY)
add_custom_target(deken
    COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/deken.cmake
    DEPENDS scrivel_plugin
    VERBATIM)

# When this build also cross-builds the Windows plug-in, package it fresh. The
# check waits for the end of the top directory, where that target exists or not.
function(scrivel_deken_needs_windows)
    if(TARGET scrivel_windows)
        add_dependencies(deken scrivel_windows)
    endif()
endfunction()
if(CMAKE_VERSION VERSION_LESS 3.19)
    scrivel_deken_needs_windows()
else()
    cmake_language(DEFER CALL scrivel_deken_needs_windows)
endif()
