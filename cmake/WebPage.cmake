# array_demo_make_module(<target>)
#
# Makes <target>, built for wasm32-wasi, a WebAssembly module: <name>.wasm,
# shrunk by binaryen's wasm-opt where it is installed.
#
# array_demo_add_page(<page-target> MODULE <target> SOURCE <file> OUTPUT <html>)
#
# Builds one self-contained HTML file that runs <target>'s module in the
# browser and shows <file> as its source: the page in web/, with its script,
# styles, the module and the source all inlined, so that the file makes no
# request and opens from disk.

find_program(ARRAY_DEMO_WASM_OPT wasm-opt)
find_program(ARRAY_DEMO_NODE NAMES node nodejs)

function(array_demo_make_module target)
    set_target_properties(${target} PROPERTIES SUFFIX .wasm)
    if(ARRAY_DEMO_WASM_OPT)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${ARRAY_DEMO_WASM_OPT} -Oz $<TARGET_FILE:${target}> -o $<TARGET_FILE:${target}>
            VERBATIM)
    endif()
endfunction()

function(array_demo_add_page page_target)
    cmake_parse_arguments(PARSE_ARGV 1 PAGE "" "MODULE;SOURCE;OUTPUT" "")
    if(NOT ARRAY_DEMO_NODE)
        message(WARNING "Node.js not found: the page ${PAGE_OUTPUT} is not built (install nodejs)")
        return()
    endif()
    set(builder ${PROJECT_SOURCE_DIR}/web/build_page.mjs)
    file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.js ${PROJECT_SOURCE_DIR}/web/*.css
        ${PROJECT_SOURCE_DIR}/web/*.html)
    add_custom_command(OUTPUT ${PAGE_OUTPUT}
        COMMAND ${ARRAY_DEMO_NODE} ${builder} --module $<TARGET_FILE:${PAGE_MODULE}>
                --source ${PAGE_SOURCE} --out ${PAGE_OUTPUT}
        DEPENDS ${PAGE_MODULE} ${builder} ${page_files} ${PAGE_SOURCE}
        COMMENT "Building the page ${PAGE_OUTPUT}"
        VERBATIM)
    add_custom_target(${page_target} ALL DEPENDS ${PAGE_OUTPUT})
endfunction()
