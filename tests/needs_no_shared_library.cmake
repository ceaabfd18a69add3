# cmake -DREADELF=<readelf> -DPROGRAM=<program> -P needs_no_shared_library.cmake
#
# Fails when PROGRAM names a shared library it needs. A static PIE keeps a
# dynamic section, to relocate itself, but it has no NEEDED entry in it.
execute_process(COMMAND "${READELF}" --dynamic "${PROGRAM}"
    OUTPUT_VARIABLE dynamic ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${PROGRAM}: ${error}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(needed)
    list(JOIN needed "\n  " needed)
    message(FATAL_ERROR "${PROGRAM} needs shared libraries:\n  ${needed}")
endif()
message(STATUS "${PROGRAM} needs no shared library")
