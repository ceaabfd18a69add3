# The site's page, laid out in the site's folder (${ARRAY_DEMO_SITE_DIR}) by
# web/build/make_site_page.js, as its files stand under web/:
#
#   index.html        web/site/index.html, with the lesson's source and the
#                     lesson's module (its run where no compiler can run)
#                     written into it
#   site/ workers/    the modules the page and its workers import, and the
#   run_section/ ...  page's styles and icon, each at its path under web/
#   site/editor.js    web/site/editor.js bundled with CodeMirror by esbuild,
#                     with the licences of what it bundles in
#                     licenses/editor.txt, and a .gz copy, which the page
#                     fetches in its place (web/site/editor_module.js)
#   array_demo.html   the one-file page, for a browser that will not start
#                     the site's scripts from a file
#
# _array_demo_site_add_page(MODULE <target> SOURCE <file> ONE_FILE_PAGE <page-target> <html>)
#
#     Called by array_demo_add_site, whose parts it adds to: <file> is the
#     lesson's source, <target> its module, <html> the one-file page that
#     <page-target> makes.

function(_array_demo_site_add_page)
    cmake_parse_arguments(PARSE_ARGV 0 PAGE "" "MODULE;SOURCE" "ONE_FILE_PAGE")
    set(web ${PROJECT_SOURCE_DIR}/web)
    set(site ${ARRAY_DEMO_SITE_DIR})
    # Every folder of web/ the page and its workers import from: all but
    # the one-file page's and the build's.
    set(folders bytes wasm dwarf trace step_view run compile pack lesson words run_section site workers)
    list(TRANSFORM folders PREPEND ${web}/)
    list(TRANSFORM folders APPEND /*)
    file(GLOB_RECURSE page_files CONFIGURE_DEPENDS ${folders})
    list(GET PAGE_ONE_FILE_PAGE 0 one_file_target)
    list(GET PAGE_ONE_FILE_PAGE 1 one_file_page)
    # The lesson's module as the one-file page holds it: built for the
    # trace, with its tables, where that page's is.
    get_target_property(traced_module ${one_file_target} ARRAY_DEMO_TRACED_MODULE)
    get_target_property(trace_tables ${one_file_target} ARRAY_DEMO_TRACE_TABLES)
    if(traced_module)
        set(lesson --lesson-module ${traced_module} --lesson-trace ${trace_tables})
        set(lesson_files ${traced_module} ${trace_tables} ${one_file_target})
    else()
        set(lesson --lesson-module $<TARGET_FILE:${PAGE_MODULE}>)
        set(lesson_files ${PAGE_MODULE})
    endif()
    add_custom_command(OUTPUT ${site}/index.html ${site}/site/site_main.js
                              ${site}/workers/compile/compile_worker.js ${site}/workers/run/run_worker.js
        COMMAND ${ARRAY_DEMO_NODE} ${web}/build/make_site_page.js --site ${site} ${lesson} --source ${PAGE_SOURCE}
        DEPENDS ${page_files} ${web}/build/make_site_page.js ${web}/build/page_text.js ${lesson_files} ${PAGE_SOURCE}
        COMMENT "Laying out the site's page in ${site}"
        VERBATIM)
    add_custom_command(OUTPUT ${site}/site/editor.js ${site}/licenses/editor.txt
        COMMAND ${ARRAY_DEMO_NODE} ${web}/build/bundle_editor.js --node-modules ${ARRAY_DEMO_NODE_TOOLS}/node_modules
                --out ${site}/site/editor.js --licences ${site}/licenses/editor.txt
        DEPENDS ${web}/site/editor.js ${web}/build/bundle_editor.js ${ARRAY_DEMO_NPM_STAMP}
        COMMENT "Bundling the site's editor (esbuild)"
        VERBATIM)

    add_custom_command(OUTPUT ${site}/array_demo.html
        COMMAND ${CMAKE_COMMAND} -E copy ${one_file_page} ${site}/array_demo.html
        DEPENDS ${one_file_target} ${one_file_page}
        VERBATIM)
    array_demo_site_compress(editor_copy gzip gz ${site}/site/editor.js)
    array_demo_site_files(${ARRAY_DEMO_SITE_TARGET}_page FILES ${site}/index.html ${site}/site/site_main.js
        ${site}/workers/compile/compile_worker.js ${site}/workers/run/run_worker.js
        ${site}/site/editor.js ${editor_copy} ${site}/licenses/editor.txt ${site}/array_demo.html)
    add_dependencies(${ARRAY_DEMO_SITE_TARGET}_page array_demo_npm_packages)
endfunction()
