# The site: a folder of static files, ${ARRAY_DEMO_SITE_DIR}, that any
# static web host serves as it stands, in which the learner's main.cpp is
# compiled in the browser by Clang built as WebAssembly (npm's
# @yowasp/clang, installed by cmake/NpmPackages.cmake from package-lock.json).
#
#   clang/      the compiler's package files, its resources tar trimmed,
#               each with a .br copy
#   brotli/     the brotli decoder the compile worker unpacks the copies
#               with where the browser cannot (npm's brotli-dec-wasm), its
#               module with a .gz copy, which any browser unpacks
#   files.json  each file with a .br copy: its size, first bytes and hash,
#               and the copy's size and first bytes (web/build/list_files.js)
#   licenses/   the licence texts of the compiler, the C library and the
#               decoder
#   README.md   for whoever hosts the folder (web/site/HOSTING.md)
#
# and the page with its modules and its workers' (cmake/SitePage.cmake).
#
# array_demo_add_site(<target> MODULE <target> SOURCE <file> ONE_FILE_PAGE <page-target> <html>)
#
#     The site, built by <target> (part of ALL), which checks at the end
#     that no file is over a static host's limit; its page as
#     cmake/SitePage.cmake says, from the lesson's <file> and module.
#
# array_demo_site_files(<part-target> FILES <file>... [COMPRESSED])
#
#     Makes files that custom commands write into ${ARRAY_DEMO_SITE_DIR}
#     part of the site, built before its check; COMPRESSED puts a .br copy
#     beside each and lists it in files.json.
#
# array_demo_site_copy(<part-target> DESTINATION <folder in the site> FILES <file>... [COMPRESSED])
#
#     Copies files into the site unchanged, as array_demo_site_files.
#
# The packages come from cmake/NpmPackages.cmake's one install.

find_program(ARRAY_DEMO_NODE NAMES node nodejs)
include(${CMAKE_CURRENT_LIST_DIR}/NpmPackages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SitePage.cmake)
set(ARRAY_DEMO_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the site is built")

# The licence texts, as Debian's packages carry them: each after the name of
# make_licenses.js's option that takes it.
set(array_demo_site_licence_texts
    apache /usr/share/common-licenses/Apache-2.0
    cc0 /usr/share/common-licenses/CC0-1.0
    llvm-copyright /usr/share/doc/llvm-14/copyright
    wasi-libc-copyright /usr/share/doc/wasi-libc/copyright)

function(array_demo_site_why_not out_var)
    set(why "")
    if(NOT ARRAY_DEMO_NODE)
        set(why "Node.js was not found (install nodejs)")
    elseif(NOT ARRAY_DEMO_NPM)
        set(why "npm, which installs the compiler, was not found (install npm)")
    else()
        foreach(text IN LISTS array_demo_site_licence_texts)
            if(text MATCHES "^/" AND NOT EXISTS ${text})
                set(why "the licence text ${text} was not found (install llvm-14 and wasi-libc)")
                break()
            endif()
        endforeach()
    endif()
    set(${out_var} "${why}" PARENT_SCOPE)
endfunction()

array_demo_site_why_not(array_demo_site_why_not)
if(array_demo_site_why_not)
    set(array_demo_site_default OFF)
else()
    set(array_demo_site_default ON)
endif()
option(ARRAY_DEMO_SITE "Build the site, in which the browser compiles main.cpp (needs Node.js and npm)"
    ${array_demo_site_default})

set(array_demo_site_build ${PROJECT_SOURCE_DIR}/web/build)

# Brotli at its best quality, with a 16 MiB window, makes the copies that
# the worker fetches (web/build/compress.js). Quality 10 would make the
# compiler's core in 60% of the time (its one thread, the longest step of
# a build on two cores), but 0.48 MB larger, which takes a first visit
# over 23 MB (docs/measured.md).
set(ARRAY_DEMO_SITE_BROTLI_QUALITY 11 CACHE STRING "Brotli quality of the site's .br copies (0-11)")

# FILE.<suffix> beside each file, by web/build/compress.js's <compressor>,
# one custom command each, so that they run side by side; their paths
# into out_var.
function(array_demo_site_compress out_var compressor suffix)
    set(outputs "")
    foreach(file IN LISTS ARGN)
        get_filename_component(name ${file} NAME)
        add_custom_command(OUTPUT ${file}.${suffix}
            COMMAND ${ARRAY_DEMO_NODE} ${array_demo_site_build}/compress.js ${compressor} ${file} ${file}.${suffix}
                    ${ARRAY_DEMO_SITE_BROTLI_QUALITY}
            DEPENDS ${file} ${array_demo_site_build}/compress.js
            COMMENT "Compressing ${name} (${compressor})"
            VERBATIM)
        list(APPEND outputs ${file}.${suffix})
    endforeach()
    set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# The compressed copies are a target of their own, <part>_compressed, so
# that what needs only the files themselves need not wait for them.
function(array_demo_site_files part)
    cmake_parse_arguments(PARSE_ARGV 1 PART "COMPRESSED" "" "FILES")
    add_custom_target(${part} DEPENDS ${PART_FILES})
    add_dependencies(${ARRAY_DEMO_SITE_TARGET} ${part})
    if(PART_COMPRESSED)
        array_demo_site_compress(compressed brotli br ${PART_FILES})
        add_custom_target(${part}_compressed DEPENDS ${compressed})
        add_dependencies(${part}_compressed ${part})
        add_dependencies(${ARRAY_DEMO_SITE_TARGET} ${part}_compressed)
        set_property(GLOBAL APPEND PROPERTY ARRAY_DEMO_SITE_LISTED_FILES ${PART_FILES})
        set_property(GLOBAL APPEND PROPERTY ARRAY_DEMO_SITE_LISTED_PARTS ${part}_compressed)
    endif()
endfunction()

function(array_demo_site_copy part)
    cmake_parse_arguments(PARSE_ARGV 1 COPY "COMPRESSED" "DESTINATION" "FILES")
    set(copies "")
    foreach(file IN LISTS COPY_FILES)
        get_filename_component(name ${file} NAME)
        set(copy ${ARRAY_DEMO_SITE_DIR}/${COPY_DESTINATION}/${name})
        add_custom_command(OUTPUT ${copy}
            COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
            DEPENDS ${file}
            VERBATIM)
        list(APPEND copies ${copy})
    endforeach()
    if(COPY_COMPRESSED)
        array_demo_site_files(${part} FILES ${copies} COMPRESSED)
    else()
        array_demo_site_files(${part} FILES ${copies})
    endif()
endfunction()

# The compiler's files as @yowasp/clang's package.json lists them
# (gen/bundle.js, gen/*-resources.tar, gen/*.wasm), laid out as bundle.js
# expects: the others beside it. bundle.js and the .wasm files are copied
# unchanged; the tar is trimmed to what a wasm32 compile reads
# (web/build/resources_kept.js lists it). The size bundle.js gives its own
# progress is then not the files', but the worker counts the bytes itself
# (files.json).
set(array_demo_site_compiler_files bundle.js llvm.core.wasm llvm.core2.wasm llvm.core3.wasm llvm.core4.wasm)

function(array_demo_site_add_compiler)
    set(package ${ARRAY_DEMO_NODE_TOOLS}/node_modules/@yowasp/clang/gen)
    set(clang ${ARRAY_DEMO_SITE_DIR}/clang)
    set(copies "")
    foreach(name IN LISTS array_demo_site_compiler_files)
        add_custom_command(OUTPUT ${clang}/${name}
            COMMAND ${CMAKE_COMMAND} -E copy ${package}/${name} ${clang}/${name}
            DEPENDS ${ARRAY_DEMO_NPM_STAMP}
            COMMENT "Copying the compiler's ${name} into the site"
            VERBATIM)
        list(APPEND copies ${clang}/${name})
    endforeach()
    add_custom_command(OUTPUT ${clang}/llvm-resources.tar
        COMMAND ${CMAKE_COMMAND} -E make_directory ${clang}
        COMMAND ${ARRAY_DEMO_NODE} ${array_demo_site_build}/trim_resources.js
                ${package}/llvm-resources.tar ${clang}/llvm-resources.tar
        DEPENDS ${ARRAY_DEMO_NPM_STAMP} ${array_demo_site_build}/trim_resources.js
                ${array_demo_site_build}/resources_kept.js ${array_demo_site_build}/tar_entries.js
        COMMENT "Trimming the compiler's llvm-resources.tar for the site"
        VERBATIM)
    list(APPEND copies ${clang}/llvm-resources.tar)
    array_demo_site_files(${ARRAY_DEMO_SITE_TARGET}_compiler FILES ${copies} COMPRESSED)
    add_dependencies(${ARRAY_DEMO_SITE_TARGET}_compiler array_demo_npm_packages)
endfunction()

# The brotli decoder's module as its package builds it for the web
# (pkg/), which the worker imports where the browser has no brotli of its
# own; its WebAssembly has a gzip copy, which every browser unpacks.
function(array_demo_site_add_decoder)
    set(package ${ARRAY_DEMO_NODE_TOOLS}/node_modules/brotli-dec-wasm)
    set(copies "")
    foreach(path pkg/brotli_dec_wasm.js pkg/brotli_dec_wasm_bg.wasm LICENSE-MIT.txt)
        get_filename_component(name ${path} NAME)
        if(name MATCHES "^LICENSE")
            set(copy ${ARRAY_DEMO_SITE_DIR}/licenses/brotli-dec-wasm-${name})
        else()
            set(copy ${ARRAY_DEMO_SITE_DIR}/brotli/${name})
        endif()
        add_custom_command(OUTPUT ${copy}
            COMMAND ${CMAKE_COMMAND} -E copy ${package}/${path} ${copy}
            DEPENDS ${ARRAY_DEMO_NPM_STAMP}
            COMMENT "Copying the brotli decoder's ${name} into the site"
            VERBATIM)
        list(APPEND copies ${copy})
    endforeach()
    array_demo_site_compress(compressed gzip gz ${ARRAY_DEMO_SITE_DIR}/brotli/brotli_dec_wasm_bg.wasm)
    array_demo_site_files(${ARRAY_DEMO_SITE_TARGET}_decoder FILES ${copies} ${compressed})
    add_dependencies(${ARRAY_DEMO_SITE_TARGET}_decoder array_demo_npm_packages)
endfunction()

# files.json, of every file given a .br copy by the parts added so far.
function(array_demo_site_add_file_list)
    get_property(files GLOBAL PROPERTY ARRAY_DEMO_SITE_LISTED_FILES)
    get_property(parts GLOBAL PROPERTY ARRAY_DEMO_SITE_LISTED_PARTS)
    set(copies ${files})
    list(TRANSFORM copies APPEND .br)
    set(list ${ARRAY_DEMO_SITE_DIR}/files.json)
    add_custom_command(OUTPUT ${list}
        COMMAND ${ARRAY_DEMO_NODE} ${array_demo_site_build}/list_files.js --site ${ARRAY_DEMO_SITE_DIR} --out ${list} ${files}
        DEPENDS ${files} ${copies} ${array_demo_site_build}/list_files.js
        COMMENT "Listing the site's compressed files in files.json"
        VERBATIM)
    array_demo_site_files(${ARRAY_DEMO_SITE_TARGET}_file_list FILES ${list})
    if(parts)
        add_dependencies(${ARRAY_DEMO_SITE_TARGET}_file_list ${parts})
    endif()
endfunction()

function(array_demo_site_add_documents)
    set(licences ${ARRAY_DEMO_SITE_DIR}/licenses)
    set(arguments "")
    set(inputs "")
    foreach(text IN LISTS array_demo_site_licence_texts)
        if(text MATCHES "^/")
            list(APPEND arguments ${text})
            list(APPEND inputs ${text})
        else()
            list(APPEND arguments --${text})
        endif()
    endforeach()
    set(outputs LLVM.txt LLVM-debian-copyright.txt wasi-libc-debian-copyright.txt Apache-2.0.txt CC0-1.0.txt README.md)
    list(TRANSFORM outputs PREPEND ${licences}/)
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${ARRAY_DEMO_NODE} ${array_demo_site_build}/make_licenses.js ${arguments}
                --notes ${PROJECT_SOURCE_DIR}/web/site/LICENSES.md --out ${licences}
        DEPENDS ${inputs} ${array_demo_site_build}/make_licenses.js ${PROJECT_SOURCE_DIR}/web/site/LICENSES.md
        COMMENT "Writing the site's licence texts"
        VERBATIM)
    add_custom_command(OUTPUT ${ARRAY_DEMO_SITE_DIR}/README.md
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/site/HOSTING.md ${ARRAY_DEMO_SITE_DIR}/README.md
        DEPENDS ${PROJECT_SOURCE_DIR}/web/site/HOSTING.md
        VERBATIM)
    array_demo_site_files(${ARRAY_DEMO_SITE_TARGET}_documents FILES ${outputs} ${ARRAY_DEMO_SITE_DIR}/README.md)
endfunction()

function(array_demo_add_site target)
    cmake_parse_arguments(PARSE_ARGV 1 SITE "" "" "MODULE;SOURCE;ONE_FILE_PAGE")
    if(NOT ARRAY_DEMO_SITE)
        if(array_demo_site_why_not)
            message(WARNING "The site is not built: ${array_demo_site_why_not}")
        else()
            message(STATUS "The site is not built: ARRAY_DEMO_SITE is OFF")
        endif()
        return()
    endif()
    if(array_demo_site_why_not)
        message(FATAL_ERROR "ARRAY_DEMO_SITE is ON, but ${array_demo_site_why_not}")
    endif()
    # The name the parts' functions, called from here, add to.
    set(ARRAY_DEMO_SITE_TARGET ${target})
    add_custom_target(${target} ALL
        COMMAND ${ARRAY_DEMO_NODE} ${array_demo_site_build}/check_site.js ${ARRAY_DEMO_SITE_DIR}
        COMMENT "Checking the site in ${ARRAY_DEMO_SITE_DIR}"
        VERBATIM)
    array_demo_npm_packages()
    array_demo_site_add_compiler()
    array_demo_site_add_decoder()
    array_demo_site_add_documents()
    _array_demo_site_add_page(MODULE ${SITE_MODULE} SOURCE ${SITE_SOURCE} ONE_FILE_PAGE ${SITE_ONE_FILE_PAGE})
    # Last, after every part that gives files a .br copy.
    array_demo_site_add_file_list()
endfunction()
