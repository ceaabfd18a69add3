# Compiles an experiment that the compiler must refuse, and keeps what the
# compiler said, for the page to show in place of a run. The build fails if
# the program compiles after all, or if the compile fails for another reason
# than an error in the program (a bad option, a missing compiler), since
# the page would then show the wrong message.
#
#     cmake -DEXPERIMENT=<name> -DCOMPILE_COMMANDS=<compile_commands.json>
#           -DSOURCE=<dir>/main.cpp -DOBJECT=<object> -DMESSAGE_FILE=<file>
#           -P ExpectCompileFailure.cmake
#
# The command is the one CMake wrote to <compile_commands.json> for <SOURCE>
# compiled to <OBJECT> (an object library's, never built), as it stands:
# only the object and dependency files it would write are dropped, -c
# becomes -fsyntax-only, and the source is named main.cpp and compiled from
# <dir>, so that the message reads "main.cpp:LINE:COLUMN: error: ...".

cmake_minimum_required(VERSION 3.20...3.25)

foreach(variable IN ITEMS EXPERIMENT COMPILE_COMMANDS SOURCE OBJECT MESSAGE_FILE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ExpectCompileFailure.cmake: -D${variable}=... is required")
    endif()
endforeach()
cmake_path(NORMAL_PATH SOURCE)
cmake_path(NORMAL_PATH OBJECT)
cmake_path(GET SOURCE PARENT_PATH directory)

# The entry for SOURCE whose -o is OBJECT: a multi-config generator writes
# one for each configuration.
file(READ ${COMPILE_COMMANDS} entries)
string(JSON count LENGTH "${entries}")
set(command "")
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON file GET "${entries}" ${index} file)
        string(JSON from GET "${entries}" ${index} directory)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${from} NORMALIZE)
        if(NOT file STREQUAL SOURCE)
            continue()
        endif()
        string(JSON line GET "${entries}" ${index} command)
        separate_arguments(arguments NATIVE_COMMAND "${line}")
        list(FIND arguments -o at)
        if(at EQUAL -1)
            continue()
        endif()
        math(EXPR at "${at} + 1")
        list(GET arguments ${at} object)
        cmake_path(ABSOLUTE_PATH object BASE_DIRECTORY ${from} NORMALIZE)
        if(object STREQUAL OBJECT)
            set(command "${arguments}")
            break()
        endif()
    endforeach()
endif()
if(command STREQUAL "")
    message(FATAL_ERROR "experiment ${EXPERIMENT}: ${COMPILE_COMMANDS} holds no command that compiles "
        "${SOURCE} to ${OBJECT}")
endif()

# What the build would write is left out: the object, and the dependency
# file and its target.
set(arguments "")
set(skip_next OFF)
set(named_source OFF)
set(compiles_only OFF)
foreach(argument IN LISTS command)
    if(skip_next)
        set(skip_next OFF)
    elseif(argument MATCHES "^(-o|-MF|-MT|-MQ)$")
        set(skip_next ON)
    elseif(argument MATCHES "^-M(M)?D$")
    elseif(argument STREQUAL "-c")
        list(APPEND arguments -fsyntax-only)
        set(compiles_only ON)
    else()
        set(path "${argument}")
        cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${from} NORMALIZE)
        if(path STREQUAL SOURCE)
            set(argument main.cpp)
            set(named_source ON)
        endif()
        list(APPEND arguments "${argument}")
    endif()
endforeach()
if(NOT named_source OR NOT compiles_only)
    message(FATAL_ERROR "experiment ${EXPERIMENT}: the command for ${SOURCE} in ${COMPILE_COMMANDS} "
        "is not the \"... -c <source>\" this script reads:\n${line}")
endif()

execute_process(COMMAND ${arguments}
    WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE message)

# Colour, should the compiler have been told to use it anyway.
string(ASCII 27 escape)
string(REGEX REPLACE "${escape}\\[[0-9;]*[A-Za-z]" "" message "${message}")

list(JOIN arguments " " shown)
set(refusal "experiment ${EXPERIMENT}: ${SOURCE}")
if(result STREQUAL "0")
    message(FATAL_ERROR "${refusal} compiled, but web/lesson/experiments.js says the compiler refuses it "
        "(compiles: false); its edits no longer make the program the compiler must refuse. ${message}")
endif()
if(NOT message MATCHES "(^|\n)main\\.cpp:[0-9]+:[0-9]+: error: ")
    message(FATAL_ERROR "${refusal} did not compile, but the compiler named no error in main.cpp "
        "(it gave: ${result}); it may not have run as the lesson's compile does:\n"
        "cd ${directory} && ${shown}\n${output}${message}")
endif()
file(WRITE ${MESSAGE_FILE} "${message}")
