# array_demo_add_site_page(MODULE <target> SOURCE <file> ONE_FILE_PAGE <page-target> <html>)
#
# The site's page, in the site that cmake/WebSite.cmake builds
# (${ARRAY_DEMO_SITE_DIR}): index.html at the site's top, with <file>, the
# lesson's source, and <target>'s module, the lesson's own run where the
# compiler cannot run, written into it; the one-file page's modules that it
# imports and page.css beside it, as they stand in web/; web/site's modules
# in page/; and the editor, bundled with CodeMirror by esbuild from the
# site's npm packages, as page/editor.js, with the licences of what it
# bundles in licenses/editor.txt; and the one-file page, <html>, made by
# <page-target>, as array_demo.html, for a browser that will not start the
# site's scripts from a file. Without the site, there is no page.

set(array_demo_site_page_sources ${CMAKE_CURRENT_LIST_DIR}/../web/site)

function(array_demo_add_site_page)
    cmake_parse_arguments(PARSE_ARGV 0 PAGE "" "MODULE;SOURCE" "ONE_FILE_PAGE")
    if(NOT ARRAY_DEMO_SITE_TARGET)
        return()
    endif()
    set(sources ${array_demo_site_page_sources})
    set(site ${ARRAY_DEMO_SITE_DIR})
    file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.js ${PROJECT_SOURCE_DIR}/web/page.css
        ${sources}/*.js ${sources}/site.css ${sources}/icon.svg ${sources}/index.html
        ${PROJECT_SOURCE_DIR}/web/page_text.mjs ${PROJECT_SOURCE_DIR}/web/run_section.html)
    add_custom_command(OUTPUT ${site}/index.html ${site}/page/site_main.js ${site}/page/run_worker.js
        COMMAND ${ARRAY_DEMO_NODE} ${sources}/make_site_page.mjs --site ${site}
                --lesson-module $<TARGET_FILE:${PAGE_MODULE}> --source ${PAGE_SOURCE}
        DEPENDS ${page_files} ${sources}/make_site_page.mjs ${PAGE_MODULE} ${PAGE_SOURCE}
        COMMENT "Laying out the site's page in ${site}"
        VERBATIM)
    add_custom_command(OUTPUT ${site}/page/editor.js ${site}/licenses/editor.txt
        COMMAND ${ARRAY_DEMO_NODE} ${sources}/bundle_editor.mjs --node-modules ${ARRAY_DEMO_SITE_TOOLS}/node_modules
                --out ${site}/page/editor.js --licences ${site}/licenses/editor.txt
        DEPENDS ${sources}/editor.js ${sources}/bundle_editor.mjs ${ARRAY_DEMO_SITE_NPM_STAMP}
        COMMENT "Bundling the site's editor (esbuild)"
        VERBATIM)
    list(GET PAGE_ONE_FILE_PAGE 0 one_file_target)
    list(GET PAGE_ONE_FILE_PAGE 1 one_file_page)
    add_custom_command(OUTPUT ${site}/array_demo.html
        COMMAND ${CMAKE_COMMAND} -E copy ${one_file_page} ${site}/array_demo.html
        DEPENDS ${one_file_target} ${one_file_page}
        VERBATIM)
    array_demo_site_files(${ARRAY_DEMO_SITE_TARGET}_page FILES ${site}/index.html ${site}/page/site_main.js
        ${site}/page/run_worker.js ${site}/page/editor.js ${site}/licenses/editor.txt ${site}/array_demo.html)
    add_dependencies(${ARRAY_DEMO_SITE_TARGET}_page ${ARRAY_DEMO_SITE_TARGET}_packages)
endfunction()
