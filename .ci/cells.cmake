# cmake [-DSKIP=name;...] -P .ci/cells.cmake
#
# Prints, one per line and in the file's order, every workflow preset of
# CMakePresets.json whose configure preset this host lists (the presets'
# conditions decide which), leaving out those named in SKIP. A cell that
# needs another's build (each "-tests" preset) comes after it in the file.

cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${root}/CMakePresets.json" presets)

execute_process(COMMAND "${CMAKE_COMMAND}" --list-presets=configure
    WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE listed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --list-presets=configure failed")
endif()
string(REGEX MATCHALL "\n  \"[^\"]+\"" listed "${listed}")
string(REGEX REPLACE "\n  \"([^\"]+)\"" "\\1" listed "${listed}")

string(JSON count LENGTH "${presets}" workflowPresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" workflowPresets ${i} name)
    string(JSON configure GET "${presets}" workflowPresets ${i} steps 0 name)
    if(configure IN_LIST listed AND NOT name IN_LIST SKIP)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${name}")
    endif()
endforeach()
