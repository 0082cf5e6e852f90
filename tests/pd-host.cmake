# One description of a Pd host, and the integration suites run in it.
#
#   scrivel_pd_host(NAME name                 tests are named pd.<name>.<suite>
#       COMMAND word...                       how to start that Pd (Pd's own arguments follow)
#       PLUGIN_DIR dir                        the folder holding the plug-in it loads
#       EXTERNALS dir                         the test-only externals built for it
#       [PATHS posix|windows]                 how that Pd spells a local path (windows: Z:/...)
#       [NRT]                                 pass -nrt (a Linux Pd)
#       [FOREIGN]                             runs another platform's plug-in (through a
#                                             loader): given the package, it sees that
#                                             plug-in alone
#       [FLOATSIZE 32|64]                     Pd's float size (64: Pd64; default 32)
#       [ENVIRONMENT NAME=VALUE...]           for the launcher (e.g. WINEPREFIX)
#       [VALGRIND word...]                    how to start memcheck in that host, when not
#                                             the valgrind here in front of COMMAND: valgrind's
#                                             options, then COMMAND's last word (the Pd
#                                             program) follow
#       [NO_LEAK_CHECK]                       memcheck there looks for no leaks: its stacks
#                                             cannot tell Pd's own leaks from the object's
#       [FIXTURES fixture...] [LOCK resource] [CASE_TIMEOUT seconds] [RUN_TIMEOUT seconds]
#       SUITES module...)                     Python modules under tests/integration
#
# RUN_TIMEOUT bounds one run of Pd (default 60 s), CASE_TIMEOUT one test case, all
# of its runs and subtests (default 120 s): a case past it fails, named, and the
# suite goes on (tests/pdharness/suite.py). So a wrong kernel or a Pd that never
# ends fails in a bounded time, case by case, and the suites take no ctest TIMEOUT
# of their own, which would override `ctest --timeout`: that bounds them as it
# bounds every test without one.
#
# The description goes to <build>/pd-hosts/<name>.json, which the Python rig reads
# (SCRIVEL_HOST names it); tests that compare hosts read the whole folder (see
# scrivel_all_hosts_test below).
set(SCRIVEL_PD_HOSTS_DIR ${CMAKE_BINARY_DIR}/pd-hosts CACHE INTERNAL "where the host descriptions go")
# Every Python test imports the harness (tests/pdharness) from here, through PYTHONPATH.
set(SCRIVEL_PYTHONPATH ${PROJECT_SOURCE_DIR}/tests CACHE INTERNAL "where the Python harness is")

# A host whose tools or source are missing still shows in the test output, as the
# skipped test TEST that says WHY (what to install or where to get it). The text
# goes to the shell as an argument, so quotes in it are printed as they stand.
function(scrivel_not_run test why)
    string(REPLACE ";" "," why "${why}")
    add_test(NAME ${test} COMMAND sh -c "printf '%s\\n' \"$1\"; exit 77" not_run "${why}")
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# OUT: the words as JSON strings, separated by commas.
function(scrivel_json_strings out)
    set(quoted "")
    foreach(word IN LISTS ARGN)
        string(REPLACE "\\" "\\\\" word "${word}")
        string(REPLACE "\"" "\\\"" word "${word}")
        list(APPEND quoted "\"${word}\"")
    endforeach()
    string(JOIN ", " json ${quoted})
    set(${out} "${json}" PARENT_SCOPE)
endfunction()

function(scrivel_pd_host)
    cmake_parse_arguments(PARSE_ARGV 0 host "NRT;NO_LEAK_CHECK;FOREIGN" "NAME;PLUGIN_DIR;EXTERNALS;PATHS;LOCK;CASE_TIMEOUT;RUN_TIMEOUT;FLOATSIZE"
                          "COMMAND;ENVIRONMENT;FIXTURES;SUITES;VALGRIND")
    if(NOT host_PATHS)
        set(host_PATHS posix)
    endif()
    if(NOT host_FLOATSIZE)
        set(host_FLOATSIZE 32)
    endif()
    if(NOT host_CASE_TIMEOUT)
        set(host_CASE_TIMEOUT 120)
    endif()
    if(NOT host_RUN_TIMEOUT)
        set(host_RUN_TIMEOUT 60)
    endif()
    scrivel_json_strings(command_json ${host_COMMAND})
    scrivel_json_strings(valgrind_json ${host_VALGRIND})
    set(env_json "")
    foreach(pair IN LISTS host_ENVIRONMENT)
        string(FIND "${pair}" "=" at)
        string(SUBSTRING "${pair}" 0 ${at} key)
        math(EXPR at "${at} + 1")
        string(SUBSTRING "${pair}" ${at} -1 value)
        list(APPEND env_json "\"${key}\": \"${value}\"")
    endforeach()
    string(JOIN ", " env_json ${env_json})
    if(host_NRT)
        set(nrt true)
    else()
        set(nrt false)
    endif()
    if(host_NO_LEAK_CHECK)
        set(leak_check false)
    else()
        set(leak_check true)
    endif()
    if(host_FOREIGN)
        set(foreign true)
    else()
        set(foreign false)
    endif()
    set(description ${SCRIVEL_PD_HOSTS_DIR}/${host_NAME}.json)
    file(GENERATE OUTPUT ${description} CONTENT "{
  \"name\": \"${host_NAME}\",
  \"command\": [${command_json}],
  \"valgrind\": [${valgrind_json}],
  \"leak_check\": ${leak_check},
  \"plugin_dir\": \"${host_PLUGIN_DIR}\",
  \"externals\": \"${host_EXTERNALS}\",
  \"paths\": \"${host_PATHS}\",
  \"nrt\": ${nrt},
  \"lock\": \"${host_LOCK}\",
  \"environment\": {${env_json}},
  \"timeout\": ${host_RUN_TIMEOUT},
  \"floatsize\": ${host_FLOATSIZE},
  \"foreign\": ${foreign}
}
")
    set_property(GLOBAL APPEND PROPERTY SCRIVEL_PD_HOST_FIXTURES ${host_FIXTURES})
    set_property(GLOBAL APPEND PROPERTY SCRIVEL_PD_HOST_LOCKS ${host_LOCK})
    foreach(module IN LISTS host_SUITES)
        set(test pd.${host_NAME}.${module})
        add_test(NAME ${test}
            COMMAND ${Python3_EXECUTABLE} -m pdharness.suite
                    --case-timeout ${host_CASE_TIMEOUT} ${module}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/integration)
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "PYTHONPATH=${SCRIVEL_PYTHONPATH};SCRIVEL_HOST=${description};SCRIVEL_MODEL=$<TARGET_FILE:scrivel_model>")
        if(host_FIXTURES)
            set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${host_FIXTURES}")
        endif()
        if(host_LOCK)
            set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${host_LOCK})
        endif()
    endforeach()
endfunction()

# A test that runs in every described host at once:
#
#   scrivel_all_hosts_test(NAME test MODULE module WORKING_DIRECTORY dir
#       [ENVIRONMENT NAME=VALUE...] [CASE_TIMEOUT seconds])
#
# runs the test module in dir with SCRIVEL_PD_HOSTS_DIR set, each case bounded
# (default 300 s: a case runs in every host) as a host's suites are. It is
# added when the top directory ends, so that it needs the fixtures and takes the
# locks of every host registered anywhere in the build, whichever file did it.
function(scrivel_all_hosts_test)
    cmake_parse_arguments(PARSE_ARGV 0 all "" "NAME;MODULE;WORKING_DIRECTORY;CASE_TIMEOUT"
                          "ENVIRONMENT")
    if(NOT all_CASE_TIMEOUT)
        set(all_CASE_TIMEOUT 300)
    endif()
    set(all_PYTHON ${Python3_EXECUTABLE})
    set(all_HOSTS_DIR ${SCRIVEL_PD_HOSTS_DIR})
    set_property(GLOBAL APPEND PROPERTY SCRIVEL_ALL_HOSTS_TESTS ${all_NAME})
    foreach(field PYTHON HOSTS_DIR MODULE WORKING_DIRECTORY CASE_TIMEOUT ENVIRONMENT)
        set_property(GLOBAL PROPERTY SCRIVEL_ALL_HOSTS_TEST_${all_NAME}_${field} "${all_${field}}")
    endforeach()
    get_property(deferred GLOBAL PROPERTY SCRIVEL_ALL_HOSTS_DEFERRED)
    if(NOT deferred)
        set_property(GLOBAL PROPERTY SCRIVEL_ALL_HOSTS_DEFERRED ON)
        if(CMAKE_VERSION VERSION_LESS 3.19)
            message(STATUS "CMake before 3.19: the tests across hosts see only the hosts "
                           "registered before them")
            scrivel_add_all_hosts_tests()
        else()
            cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scrivel_add_all_hosts_tests)
        endif()
    endif()
endfunction()

function(scrivel_add_all_hosts_tests)
    get_property(fixtures GLOBAL PROPERTY SCRIVEL_PD_HOST_FIXTURES)
    get_property(locks GLOBAL PROPERTY SCRIVEL_PD_HOST_LOCKS)
    get_property(tests GLOBAL PROPERTY SCRIVEL_ALL_HOSTS_TESTS)
    list(REMOVE_DUPLICATES fixtures)
    list(REMOVE_DUPLICATES locks)
    foreach(test IN LISTS tests)
        foreach(field PYTHON HOSTS_DIR MODULE WORKING_DIRECTORY CASE_TIMEOUT ENVIRONMENT)
            get_property(${field} GLOBAL PROPERTY SCRIVEL_ALL_HOSTS_TEST_${test}_${field})
        endforeach()
        add_test(NAME ${test}
            COMMAND ${PYTHON} -m pdharness.suite --case-timeout ${CASE_TIMEOUT} ${MODULE}
            WORKING_DIRECTORY ${WORKING_DIRECTORY})
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "PYTHONPATH=${SCRIVEL_PYTHONPATH};SCRIVEL_PD_HOSTS_DIR=${HOSTS_DIR};${ENVIRONMENT}")
        if(fixtures)
            set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
        endif()
        if(locks)
            set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
        endif()
    endforeach()
endfunction()
