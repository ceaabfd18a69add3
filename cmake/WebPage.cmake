# array_demo_make_module(<target>)
#
# Makes <target>, built for wasm32-wasi, a WebAssembly module: <name>.wasm,
# its memory capped at 16 MiB, shrunk by binaryen's wasm-opt where it is
# installed.
#
# array_demo_add_experiments(<out-var> LESSON <file> LIKE <target>)
#
# The experiments of web/lesson/experiments.js, each made from <file> by its edits
# when the build runs, as experiments/<name>/main.cpp. One that compiles
# becomes a module of its own, built as <target> is built; one the compiler
# must refuse is compiled by the command CMake writes for a source of
# <target>'s settings, the build fails if it compiles, and the compiler's
# message is kept for the page.
# <out-var> is set to the experiments' targets, for array_demo_add_page.
# What an earlier build made of an experiment no longer listed is removed.
#
# array_demo_add_page(<page-target> MODULE <target> SOURCE <file> OUTPUT <html>
#                     [EXPERIMENTS <experiment-target>...]
#                     [TRACED [TRACE_NAME <name>] [DEFINITIONS <definition>...]
#                             [LINK_OPTIONS <option>...]])
#
# Builds one self-contained HTML file that runs <target>'s module in the
# browser and shows <file> as its source: the page in web/page/, with its script,
# styles, the modules (the lesson's, and each experiment's as a patch against
# it: web/build/page_text.js packs whatever modules it is given), the compiler's
# messages and the source all inlined, so that the file makes no request
# and opens from disk. With TRACED, each program's module is its build for
# the trace (array_demo_trace_module), with its trace's tables, in place
# of <target>'s and each experiment's own; the page's target then has the
# lesson's in its properties ARRAY_DEMO_TRACED_MODULE and
# ARRAY_DEMO_TRACE_TABLES. The lesson's build for the trace is named
# <name> (by default "lesson"), so that pages built in one directory keep
# theirs apart; DEFINITIONS and LINK_OPTIONS are handed to it, as
# array_demo_trace_module takes them.
#
# array_demo_trace_module(<name> SOURCE <file> [DEPENDS <file>...]
#                         [DEFINITIONS <definition>...] [LINK_OPTIONS <option>...])
#
# The program <file> built for the trace (docs/trace.md), as the site's
# compile builds a learner's: at -O0 with -g -gdwarf-4, linked with the
# trace's hooks and its debug sections kept, memory capped at 16 MiB as
# array_demo_make_module caps it; then rewritten to call the hooks, in Node
# by web/build/prepare_trace.js (trace/<name>_rewritten.wasm), with its
# tables in trace/<name>.trace.json; then shrunk by wasm-opt, where it is
# installed, as trace/<name>.wasm. Beside it, the same program built plain
# at -O0, trace/<name>_plain.wasm, for the tests to hold its run to. By commands of its own: the Release link flags
# every target shares strip the debug sections, and its compile flags are
# -Oz. The variables ARRAY_DEMO_TRACED_MODULE and ARRAY_DEMO_TRACE_TABLES
# are set to the two files in the caller's scope. DEFINITIONS are the
# preprocessor's (NAME or NAME=value, as -D takes them) for both builds;
# LINK_OPTIONS come after the memory cap in both links, so that one of
# them may set another cap.

find_program(ARRAY_DEMO_WASM_OPT wasm-opt)
find_program(ARRAY_DEMO_NODE NAMES node nodejs)

set(ARRAY_DEMO_EXPECT_COMPILE_FAILURE ${CMAKE_CURRENT_LIST_DIR}/ExpectCompileFailure.cmake)

function(array_demo_make_module target)
    set_target_properties(${target} PROPERTIES SUFFIX .wasm)
    # The module's memory may grow to 16 MiB, far more than the lesson
    # needs, and no further: the site runs only modules that set a maximum.
    target_link_options(${target} PRIVATE -Wl,--max-memory=16777216)
    if(ARRAY_DEMO_WASM_OPT)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${ARRAY_DEMO_WASM_OPT} -Oz $<TARGET_FILE:${target}> -o $<TARGET_FILE:${target}>
            VERBATIM)
    endif()
endfunction()

# The experiments as web/lesson/experiments.js lists them: "<name> compiles" or
# "<name> refused", one to a line.
function(_array_demo_list_experiments out_var)
    set(table ${PROJECT_SOURCE_DIR}/web/lesson/experiments.js)
    set(maker ${PROJECT_SOURCE_DIR}/web/build/make_experiment.js)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table} ${maker})
    execute_process(COMMAND ${ARRAY_DEMO_NODE} ${maker} --list
        RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE problem)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The experiments could not be read from web/lesson/experiments.js:\n${problem}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${listing}")
    set(${out_var} ${lines} PARENT_SCOPE)
endfunction()

# experiments/<name>/main.cpp, made from the lesson's source whenever that
# changes, by the same edits the page shows.
function(_array_demo_experiment_source out_var name lesson)
    set(maker ${PROJECT_SOURCE_DIR}/web/build/make_experiment.js)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/experiments/${name}/main.cpp)
    add_custom_command(OUTPUT ${source}
        COMMAND ${ARRAY_DEMO_NODE} ${maker} --experiment ${name} --lesson ${lesson} --out ${source}
        DEPENDS ${maker} ${PROJECT_SOURCE_DIR}/web/lesson/experiments.js ${lesson}
        COMMENT "Making the experiment ${name} from ${lesson}"
        VERBATIM)
    set(${out_var} ${source} PARENT_SCOPE)
endfunction()

# Gives <target> the compile and link settings of <model>, so that an
# experiment is built exactly as the lesson is, whatever those become.
function(_array_demo_build_like target model)
    foreach(property IN ITEMS COMPILE_FEATURES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES
            LINK_LIBRARIES LINK_OPTIONS CXX_STANDARD CXX_STANDARD_REQUIRED CXX_EXTENSIONS)
        get_target_property(value ${model} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
            set_property(TARGET ${target} PROPERTY ${property} "${value}")
        endif()
    endforeach()
endfunction()

# An experiment that compiles: experiments/<name>/<name>.wasm.
function(_array_demo_experiment_module target name source model)
    add_executable(${target} ${source})
    _array_demo_build_like(${target} ${model})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/experiments/${name})
    array_demo_make_module(${target})
endfunction()

# An experiment the compiler must refuse. Its compile is an object library
# built as <model> is, never built itself (EXCLUDE_FROM_ALL): CMake writes
# that library's compile command to compile_commands.json, and the build
# runs it, in the experiment's own directory and on main.cpp by that name,
# so that the message reads as a learner's compile's would. The message is
# kept in experiments/<name>/compile_message.txt.
function(_array_demo_refused_experiment target name source model)
    if(CMAKE_VERSION VERSION_LESS 3.20 OR NOT CMAKE_GENERATOR MATCHES "Makefiles|Ninja")
        message(FATAL_ERROR "The experiment ${name} is compiled by the command CMake writes to "
            "compile_commands.json, which needs CMake 3.20 or later and a Makefile or Ninja generator "
            "(this is CMake ${CMAKE_VERSION} with ${CMAKE_GENERATOR})")
    endif()
    set(message_file ${CMAKE_CURRENT_BINARY_DIR}/experiments/${name}/compile_message.txt)
    set(compile ${target}_compile)
    add_library(${compile} OBJECT EXCLUDE_FROM_ALL ${source})
    _array_demo_build_like(${compile} ${model})
    set_target_properties(${compile} PROPERTIES EXPORT_COMPILE_COMMANDS ON)
    set(compile_commands ${CMAKE_BINARY_DIR}/compile_commands.json)
    add_custom_command(OUTPUT ${message_file}
        COMMAND ${CMAKE_COMMAND} -DEXPERIMENT=${name} -DCOMPILE_COMMANDS=${compile_commands}
                -DSOURCE=${source} -DOBJECT=$<TARGET_OBJECTS:${compile}> -DMESSAGE_FILE=${message_file}
                -P ${ARRAY_DEMO_EXPECT_COMPILE_FAILURE}
        DEPENDS ${source} ${compile_commands} ${ARRAY_DEMO_EXPECT_COMPILE_FAILURE}
        COMMENT "Compiling the experiment ${name}, which the compiler must refuse"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${message_file})
    set_property(TARGET ${target} PROPERTY ARRAY_DEMO_COMPILE_MESSAGE ${message_file})
endfunction()

# The files array_demo_trace_module makes of the program <name> in <dir>,
# as it names them.
function(_array_demo_trace_files out_var dir name)
    set(files "")
    foreach(suffix IN ITEMS .o _debug.wasm _rewritten.wasm .trace.json .wasm _plain.wasm)
        list(APPEND files ${dir}/${name}${suffix})
    endforeach()
    set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# An experiment taken off the list leaves behind what an earlier build
# made of it: its folder, experiments/<name>/, and its builds for the
# trace, trace/<name>*, as does one that no longer compiles. The build no
# longer knows these files, so they are removed here, at configure, which
# a change to the list brings about: the build folder then holds the
# experiments the list names and no other, as tests/page checks.
function(_array_demo_forget_experiments)
    cmake_parse_arguments(PARSE_ARGV 0 KEPT "" "" "NAMED;COMPILED")
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/experiments)
    file(GLOB folders LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
    foreach(name IN LISTS folders)
        if(IS_DIRECTORY ${dir}/${name} AND NOT name IN_LIST KEPT_NAMED)
            message(STATUS "Removing experiments/${name}/, no longer an experiment of web/lesson/experiments.js")
            file(REMOVE_RECURSE ${dir}/${name})
        endif()
        if(NOT name IN_LIST KEPT_COMPILED)
            _array_demo_trace_files(traced ${CMAKE_CURRENT_BINARY_DIR}/trace ${name})
            file(REMOVE ${traced})
        endif()
    endforeach()
endfunction()

function(array_demo_add_experiments out_var)
    cmake_parse_arguments(PARSE_ARGV 1 EXPERIMENTS "" "LESSON;LIKE" "")
    set(${out_var} "" PARENT_SCOPE)
    if(NOT ARRAY_DEMO_NODE)
        message(WARNING "Node.js not found: the experiments are not built (install nodejs)")
        return()
    endif()
    _array_demo_list_experiments(experiments)
    set(named "")
    set(compiled "")
    foreach(experiment IN LISTS experiments)
        if(NOT experiment MATCHES "^([a-z0-9-]+) (compiles|refused)$")
            message(FATAL_ERROR "web/build/make_experiment.js --list gave \"${experiment}\", not \"<name> compiles|refused\"")
        endif()
        list(APPEND named ${CMAKE_MATCH_1})
        if(CMAKE_MATCH_2 STREQUAL "compiles")
            list(APPEND compiled ${CMAKE_MATCH_1})
        endif()
    endforeach()
    _array_demo_forget_experiments(NAMED ${named} COMPILED ${compiled})
    set(targets "")
    foreach(experiment IN LISTS experiments)
        string(REGEX MATCH "^([a-z0-9-]+) (compiles|refused)$" matched "${experiment}")
        set(name ${CMAKE_MATCH_1})
        set(target array_demo_experiment_${name})
        _array_demo_experiment_source(source ${name} ${EXPERIMENTS_LESSON})
        if(CMAKE_MATCH_2 STREQUAL "compiles")
            _array_demo_experiment_module(${target} ${name} ${source} ${EXPERIMENTS_LIKE})
        else()
            _array_demo_refused_experiment(${target} ${name} ${source} ${EXPERIMENTS_LIKE})
        endif()
        set_property(TARGET ${target} PROPERTY ARRAY_DEMO_EXPERIMENT ${name})
        list(APPEND targets ${target})
    endforeach()
    set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# The trace's hooks as C, and their object, once in each directory that
# builds for the trace: the object's path in ARRAY_DEMO_TRACE_HOOKS_OBJECT.
function(_array_demo_trace_hooks)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/trace)
    file(MAKE_DIRECTORY ${dir})
    set(object ${dir}/array_demo_trace.o)
    get_directory_property(made ARRAY_DEMO_TRACE_HOOKS_MADE)
    if(NOT made)
        set(writer ${PROJECT_SOURCE_DIR}/web/build/write_trace_hooks.js)
        add_custom_command(OUTPUT ${dir}/array_demo_trace.c
            COMMAND ${ARRAY_DEMO_NODE} ${writer} --out ${dir}/array_demo_trace.c
            DEPENDS ${writer} ${PROJECT_SOURCE_DIR}/web/trace/hooks.js
            COMMENT "Writing the trace's hooks as C"
            VERBATIM)
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_C_COMPILER} --target=${CMAKE_C_COMPILER_TARGET} -O0 -c ${dir}/array_demo_trace.c
                    -o ${object}
            DEPENDS ${dir}/array_demo_trace.c
            VERBATIM)
        set_directory_properties(PROPERTIES ARRAY_DEMO_TRACE_HOOKS_MADE TRUE)
    endif()
    set(ARRAY_DEMO_TRACE_HOOKS_OBJECT ${object} PARENT_SCOPE)
endfunction()

function(array_demo_trace_module name)
    cmake_parse_arguments(PARSE_ARGV 1 TRACED "" "SOURCE" "DEPENDS;DEFINITIONS;LINK_OPTIONS")
    _array_demo_trace_hooks()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/trace)
    set(flags --target=${CMAKE_CXX_COMPILER_TARGET} -std=c++17 -O0 -fno-exceptions -I${PROJECT_SOURCE_DIR}/src)
    list(TRANSFORM TRACED_DEFINITIONS PREPEND -D)
    list(APPEND flags ${TRACED_DEFINITIONS})
    set(preparer ${PROJECT_SOURCE_DIR}/web/build/prepare_trace.js)
    # The preparing reads DWARF and rewrites: the trace's files, and the
    # readers of DWARF, of WebAssembly and of bytes that they use.
    set(web ${PROJECT_SOURCE_DIR}/web)
    file(GLOB trace_code CONFIGURE_DEPENDS ${web}/trace/*.js ${web}/dwarf/*.js ${web}/wasm/*.js ${web}/bytes/*.js)
    add_custom_command(OUTPUT ${dir}/${name}.o
        COMMAND ${CMAKE_CXX_COMPILER} ${flags} -g -gdwarf-4 -c ${TRACED_SOURCE} -o ${dir}/${name}.o
        DEPENDS ${TRACED_SOURCE} ${TRACED_DEPENDS}
        COMMENT "Compiling ${name} with DWARF 4 for the trace"
        VERBATIM)
    add_custom_command(OUTPUT ${dir}/${name}_debug.wasm
        COMMAND ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET} ${dir}/${name}.o
                ${ARRAY_DEMO_TRACE_HOOKS_OBJECT} -Wl,--max-memory=16777216 ${TRACED_LINK_OPTIONS}
                -o ${dir}/${name}_debug.wasm
        DEPENDS ${dir}/${name}.o ${ARRAY_DEMO_TRACE_HOOKS_OBJECT}
        VERBATIM)
    add_custom_command(OUTPUT ${dir}/${name}_rewritten.wasm ${dir}/${name}.trace.json
        COMMAND ${ARRAY_DEMO_NODE} ${preparer} --module ${dir}/${name}_debug.wasm --source ${TRACED_SOURCE}
                --out-module ${dir}/${name}_rewritten.wasm --out-tables ${dir}/${name}.trace.json
        DEPENDS ${dir}/${name}_debug.wasm ${preparer} ${trace_code} ${TRACED_SOURCE}
        COMMENT "Rewriting ${name} for the trace"
        VERBATIM)
    # Shrunk as array_demo_make_module shrinks a module, after the rewrite
    # (which needs the code as the DWARF describes it). The hooks are calls
    # out of the module, and every variable of the learner's at -O0 lies in
    # memory, so the run and its trace stay as they were (tests/trace holds
    # the two to each other).
    if(ARRAY_DEMO_WASM_OPT)
        set(shrink ${ARRAY_DEMO_WASM_OPT} -Oz ${dir}/${name}_rewritten.wasm -o ${dir}/${name}.wasm)
    else()
        set(shrink ${CMAKE_COMMAND} -E copy ${dir}/${name}_rewritten.wasm ${dir}/${name}.wasm)
    endif()
    add_custom_command(OUTPUT ${dir}/${name}.wasm
        COMMAND ${shrink}
        DEPENDS ${dir}/${name}_rewritten.wasm
        VERBATIM)
    # The same program built plain, at -O0 without -g or the hooks: what
    # the traced module must print, byte for byte (tests/page).
    add_custom_command(OUTPUT ${dir}/${name}_plain.wasm
        COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${TRACED_SOURCE} -Wl,--max-memory=16777216 ${TRACED_LINK_OPTIONS}
                -Wl,--strip-all -o ${dir}/${name}_plain.wasm
        DEPENDS ${TRACED_SOURCE} ${TRACED_DEPENDS}
        VERBATIM)
    set(ARRAY_DEMO_TRACED_MODULE ${dir}/${name}.wasm PARENT_SCOPE)
    set(ARRAY_DEMO_TRACE_TABLES ${dir}/${name}.trace.json PARENT_SCOPE)
    set(ARRAY_DEMO_PLAIN_MODULE ${dir}/${name}_plain.wasm PARENT_SCOPE)
endfunction()

# The page's arguments and files for one program's module: <target>'s own,
# or, TRACED, its build for the trace from <source>, named <file-name>,
# with its tables.
macro(_array_demo_page_module name file_name target source)
    if(PAGE_TRACED)
        array_demo_trace_module(${file_name} SOURCE ${source}
            DEFINITIONS ${PAGE_DEFINITIONS} LINK_OPTIONS ${PAGE_LINK_OPTIONS})
        list(APPEND programs --module ${name}=${ARRAY_DEMO_TRACED_MODULE} --trace ${name}=${ARRAY_DEMO_TRACE_TABLES})
        list(APPEND program_files ${ARRAY_DEMO_TRACED_MODULE} ${ARRAY_DEMO_TRACE_TABLES} ${ARRAY_DEMO_PLAIN_MODULE})
    else()
        list(APPEND programs --module ${name}=$<TARGET_FILE:${target}>)
        list(APPEND program_files ${target})
    endif()
endmacro()

function(array_demo_add_page page_target)
    cmake_parse_arguments(PARSE_ARGV 1 PAGE "TRACED" "MODULE;SOURCE;OUTPUT;TRACE_NAME"
        "EXPERIMENTS;DEFINITIONS;LINK_OPTIONS")
    if(NOT PAGE_TRACE_NAME)
        set(PAGE_TRACE_NAME lesson)
    endif()
    if(NOT ARRAY_DEMO_NODE)
        message(WARNING "Node.js not found: the page ${PAGE_OUTPUT} is not built (install nodejs)")
        return()
    endif()
    set(programs "")
    set(program_files "")
    _array_demo_page_module(lesson ${PAGE_TRACE_NAME} ${PAGE_MODULE} ${PAGE_SOURCE})
    set(lesson_module ${ARRAY_DEMO_TRACED_MODULE})
    set(lesson_tables ${ARRAY_DEMO_TRACE_TABLES})
    foreach(experiment IN LISTS PAGE_EXPERIMENTS)
        get_target_property(name ${experiment} ARRAY_DEMO_EXPERIMENT)
        get_target_property(message_file ${experiment} ARRAY_DEMO_COMPILE_MESSAGE)
        if(message_file)
            list(APPEND programs --message ${name}=${message_file})
            list(APPEND program_files ${experiment} ${message_file})
        else()
            get_target_property(experiment_sources ${experiment} SOURCES)
            _array_demo_page_module(${name} ${name} ${experiment} ${experiment_sources})
        endif()
    endforeach()
    set(builder ${PROJECT_SOURCE_DIR}/web/build/build_page.js)
    # The page, the run section it shares with the site, and what they
    # import: the step's view, the trace's runner and reader, the run, the
    # lesson, the modules' packing, the number words and the bytes beneath.
    set(web ${PROJECT_SOURCE_DIR}/web)
    file(GLOB page_files CONFIGURE_DEPENDS ${web}/page/* ${web}/run_section/* ${web}/step_view/*.js
        ${web}/trace/*.js ${web}/run/*.js ${web}/lesson/*.js ${web}/pack/*.js ${web}/words/*.js ${web}/bytes/*.js)
    add_custom_command(OUTPUT ${PAGE_OUTPUT}
        COMMAND ${ARRAY_DEMO_NODE} ${builder} ${programs} --source ${PAGE_SOURCE} --out ${PAGE_OUTPUT}
        DEPENDS ${program_files} ${builder} ${PROJECT_SOURCE_DIR}/web/build/page_text.js
            ${PROJECT_SOURCE_DIR}/web/pack/make_patch.js ${page_files} ${PAGE_SOURCE}
        COMMENT "Building the page ${PAGE_OUTPUT}"
        VERBATIM)
    add_custom_target(${page_target} ALL DEPENDS ${PAGE_OUTPUT})
    if(PAGE_TRACED)
        set_target_properties(${page_target} PROPERTIES
            ARRAY_DEMO_TRACED_MODULE ${lesson_module} ARRAY_DEMO_TRACE_TABLES ${lesson_tables})
    endif()
endfunction()
