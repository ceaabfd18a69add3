# The npm packages of package.json, as package-lock.json pins them, from the
# npm registry only: installed by `npm ci` when the build runs, once, into
# ${ARRAY_DEMO_NODE_TOOLS}/node_modules, so that the source tree is left as
# it is. The site's build (the compiler, CodeMirror, esbuild) and the
# browser tests (puppeteer-core, axe-core) use this one install.
#
# array_demo_npm_packages()
#
#     Adds target array_demo_npm_packages, which installs them, and sets
#     ARRAY_DEMO_NPM_STAMP, a file written once they are in place, for
#     custom commands to depend on. Needs ARRAY_DEMO_NPM (npm on PATH).

find_program(ARRAY_DEMO_NPM npm)
set(ARRAY_DEMO_NODE_TOOLS ${CMAKE_BINARY_DIR}/node-tools)
set(ARRAY_DEMO_NPM_STAMP ${ARRAY_DEMO_NODE_TOOLS}/node_modules/.package-lock.json)

function(array_demo_npm_packages)
    if(TARGET array_demo_npm_packages)
        return()
    endif()
    file(MAKE_DIRECTORY ${ARRAY_DEMO_NODE_TOOLS})
    add_custom_command(OUTPUT ${ARRAY_DEMO_NPM_STAMP}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/package.json
                ${PROJECT_SOURCE_DIR}/package-lock.json ${ARRAY_DEMO_NODE_TOOLS}
        COMMAND ${ARRAY_DEMO_NPM} ci --no-audit --no-fund
        WORKING_DIRECTORY ${ARRAY_DEMO_NODE_TOOLS}
        DEPENDS ${PROJECT_SOURCE_DIR}/package.json ${PROJECT_SOURCE_DIR}/package-lock.json
        COMMENT "Installing the npm packages of package-lock.json (npm ci)"
        VERBATIM)
    add_custom_target(array_demo_npm_packages ALL DEPENDS ${ARRAY_DEMO_NPM_STAMP})
endfunction()
