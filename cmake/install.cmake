# Installs one scrivel~/ folder: the plug-in, its help patch, README and LICENSE.
# Pd looks for an object NAME in <search dir>/NAME/NAME.<ext>, and for its help in
# the folder the plug-in was loaded from, so the folder is all a user needs.

# The help patch goes next to the plug-in in the build tree too, so right-click
# -> Help works with `pd -path build/plugin`; the version is filled in here.
configure_file(${PROJECT_SOURCE_DIR}/help/scrivel~-help.pd
    ${CMAKE_BINARY_DIR}/plugin/scrivel~-help.pd @ONLY)

# By default install into the user's own externals folder, which Pd searches
# without any -path or preference.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    if(WIN32)
        set(scrivel_user_extra "$ENV{APPDATA}/Pd")
    elseif(APPLE)
        set(scrivel_user_extra "$ENV{HOME}/Library/Pd")
    else()
        set(scrivel_user_extra "$ENV{HOME}/.local/lib/pd/extra")
    endif()
    set(CMAKE_INSTALL_PREFIX "${scrivel_user_extra}" CACHE PATH
        "Pd externals folder that receives the scrivel~ folder" FORCE)
endif()

set(SCRIVEL_INSTALL_DIR "scrivel~")
install(TARGETS scrivel_plugin LIBRARY DESTINATION ${SCRIVEL_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/plugin/scrivel~-help.pd
    ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${SCRIVEL_INSTALL_DIR})

# The Windows plug-in comes from the cross build, whose DLL is by default
# <build>/cross/windows-i386/plugin/scrivel~.dll and is taken when it is there. Another path
# can be given at configure time (-DSCRIVEL_WINDOWS_PLUGIN=...) or, overriding
# both, in the environment when installing or packaging; a path given but
# missing is reported and left out.
set(SCRIVEL_WINDOWS_PLUGIN "" CACHE FILEPATH "scrivel~.dll to ship with the Linux plug-in")
set(SCRIVEL_WINDOWS_PLUGIN_DEFAULT ${CMAKE_BINARY_DIR}/cross/windows-i386/plugin/scrivel~.dll)
install(CODE "
    set(dll \"\$ENV{SCRIVEL_WINDOWS_PLUGIN}\")
    if(NOT dll)
        set(dll \"${SCRIVEL_WINDOWS_PLUGIN}\")
    endif()
    set(given TRUE)
    if(NOT dll)
        set(dll \"${SCRIVEL_WINDOWS_PLUGIN_DEFAULT}\")
        set(given FALSE)
    endif()
    if(NOT EXISTS \"\${dll}\")
        if(given)
            message(WARNING \"no Windows plug-in at \${dll}: left out\")
        endif()
    else()
        get_filename_component(name \"\${dll}\" NAME)
        if(NOT name STREQUAL \"scrivel~.dll\")
            message(FATAL_ERROR \"the Windows plug-in must be named scrivel~.dll, not \${name}\")
        endif()
        file(INSTALL \"\${dll}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${SCRIVEL_INSTALL_DIR}\")
    endif()
")
