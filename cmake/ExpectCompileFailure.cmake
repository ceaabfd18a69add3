# Compiles an experiment that the compiler must refuse, and keeps what the
# compiler said, for the page to show in place of a run. The build fails if
# the program compiles after all, or if the compile fails for another reason
# than an error in the program (a bad option, a missing compiler), since
# the page would then show the wrong message.
#
#     cmake -DEXPERIMENT=<name> -DCOMPILER=<c++> -DOPTIONS=<options> -DDIRECTORY=<dir>
#           -DMESSAGE_FILE=<file> -P ExpectCompileFailure.cmake
#
# The source is <dir>/main.cpp, compiled from <dir> by its relative name, so
# that the message reads "main.cpp:LINE:COLUMN: error: ...".

cmake_minimum_required(VERSION 3.18...3.25)

foreach(variable IN ITEMS EXPERIMENT COMPILER DIRECTORY MESSAGE_FILE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ExpectCompileFailure.cmake: -D${variable}=... is required")
    endif()
endforeach()

execute_process(COMMAND ${COMPILER} ${OPTIONS} -fsyntax-only main.cpp
    WORKING_DIRECTORY ${DIRECTORY}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE message)

# Colour, should the compiler have been told to use it anyway.
string(ASCII 27 escape)
string(REGEX REPLACE "${escape}\\[[0-9;]*[A-Za-z]" "" message "${message}")

list(FILTER OPTIONS EXCLUDE REGEX "^$")
list(JOIN OPTIONS " " options)
set(refusal "experiment ${EXPERIMENT}: ${DIRECTORY}/main.cpp")
if(result STREQUAL "0")
    message(FATAL_ERROR "${refusal} compiled, but web/experiments.js says the compiler refuses it "
        "(compiles: false); its edits no longer make the program the compiler must refuse. ${message}")
endif()
if(NOT message MATCHES "(^|\n)main\\.cpp:[0-9]+:[0-9]+: error: ")
    message(FATAL_ERROR "${refusal} did not compile, but the compiler named no error in main.cpp "
        "(it gave: ${result}); it may not have run as the lesson's compile does:\n${COMPILER} ${options} -fsyntax-only main.cpp\n${output}${message}")
endif()
file(WRITE ${MESSAGE_FILE} "${message}")
