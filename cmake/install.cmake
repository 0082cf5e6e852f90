# Installs one scrivel~/ folder: the plug-in, its help patch and the multichannel
# example it opens, README and LICENSE.
# Pd looks for an object NAME in <search dir>/NAME/NAME.<ext>, and for its help in
# the folder the plug-in was loaded from, so the folder is all a user needs.

# The help patch goes next to the plug-in in the build tree too, so right-click
# -> Help works with `pd -path build/plugin`; the version is filled in here.
configure_file(${PROJECT_SOURCE_DIR}/help/scrivel~-help.pd
    ${CMAKE_BINARY_DIR}/plugin/scrivel~-help.pd @ONLY)
# The help opens the multichannel example from its own folder, so it sits beside it.
configure_file(${PROJECT_SOURCE_DIR}/help/scrivel~-multichannel.pd
    ${CMAKE_BINARY_DIR}/plugin/scrivel~-multichannel.pd COPYONLY)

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
# The Pd64 plug-in beside it, when it was built (a build of the plug-in target
# alone installs without it).
if(TARGET scrivel_plugin_64)
    install(TARGETS scrivel_plugin_64 LIBRARY DESTINATION ${SCRIVEL_INSTALL_DIR} OPTIONAL)
endif()
install(FILES ${CMAKE_BINARY_DIR}/plugin/scrivel~-help.pd
    ${CMAKE_BINARY_DIR}/plugin/scrivel~-multichannel.pd
    ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${SCRIVEL_INSTALL_DIR})

# The plug-ins of the other platforms go into the same folder: Pd picks the file
# of its own platform by extension (see the README's platform table). By default
# they are every plug-in the cross builds made, <build>/cross/*/plugin/scrivel~.*
# and <build>/cross/*/plugin-64/scrivel~.* (their Pd64 ones),
# taken when installing or packaging. Other files can be given at configure time
# (-DSCRIVEL_PLUGINS=file;file...) or, overriding both, in the environment
# variable of the same name when installing or packaging (files separated by ';'
# or ':'); a file given but missing is reported and left out.
set(SCRIVEL_PLUGINS "" CACHE STRING "plug-ins of other platforms to ship with the native one")
set(SCRIVEL_PLUGIN_EXTENSIONS dll m_i386 m_amd64 l_amd64 l_i386 l_arm64 l_arm pd_linux
    linux-amd64-64.so windows-amd64-64.dll linux-arm64-64.so d_fat darwin-fat-64.so)
get_target_property(scrivel_native_suffix scrivel_plugin SUFFIX)
set(scrivel_native_names "scrivel~${scrivel_native_suffix}")
if(TARGET scrivel_plugin_64)
    list(APPEND scrivel_native_names "scrivel~${SCRIVEL_PD64_SUFFIX}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/install-plugins.cmake.in
    ${CMAKE_BINARY_DIR}/install-plugins.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/install-plugins.cmake)
