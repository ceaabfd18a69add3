# The suite aimed at the program built as WebAssembly: the module and its
# page are built with the wasm32-wasi toolchain as a project of their own;
# the native suite starts the module through Node's WASI, and the browser
# cases open the page in headless Chromium.

include(ExternalProject)
set(array_demo_wasm_dir ${CMAKE_BINARY_DIR}/module)
set(array_demo_page ${CMAKE_BINARY_DIR}/array_demo.html)
ExternalProject_Add(array_demo_wasm
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${array_demo_wasm_dir}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DBUILD_TESTING=OFF
        -DARRAY_DEMO_PAGE=${array_demo_page}
        -DARRAY_DEMO_PAGE_FIXTURES=ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

find_program(ARRAY_DEMO_NODE NAMES node nodejs)
if(NOT ARRAY_DEMO_NODE)
    message(FATAL_ERROR "ARRAY_DEMO_TEST_WASM: Node.js, which runs the module for the tests, was not found (install nodejs)")
endif()
if(NOT ARRAY_DEMO_TEST_COMMAND)
    # Node warns on standard error that its WASI is experimental.
    set(ARRAY_DEMO_TEST_COMMAND ${ARRAY_DEMO_NODE} --no-warnings ${CMAKE_CURRENT_SOURCE_DIR}/run_wasi.mjs
        ${array_demo_wasm_dir}/array_demo.wasm)
endif()

# The browser cases: Chromium as installed, driven by puppeteer-core, which
# is installed here from the lock file and downloads no browser.
find_program(ARRAY_DEMO_CHROMIUM NAMES chromium chromium-browser google-chrome)
find_program(ARRAY_DEMO_NPM npm)
set(array_demo_tools ${CMAKE_BINARY_DIR}/browser-tools)
set(array_demo_browser_skip "")
if(NOT ARRAY_DEMO_CHROMIUM)
    set(array_demo_browser_skip "Chromium was not found (install chromium)")
elseif(NOT ARRAY_DEMO_NPM)
    set(array_demo_browser_skip "npm, which installs puppeteer-core, was not found (install npm)")
elseif(NOT EXISTS ${array_demo_tools}/node_modules/puppeteer-core/package.json
       OR ${CMAKE_CURRENT_SOURCE_DIR}/browser/package-lock.json IS_NEWER_THAN ${array_demo_tools}/package-lock.json)
    message(STATUS "Installing puppeteer-core for the browser tests")
    file(COPY ${CMAKE_CURRENT_SOURCE_DIR}/browser/package.json ${CMAKE_CURRENT_SOURCE_DIR}/browser/package-lock.json
        DESTINATION ${array_demo_tools})
    execute_process(COMMAND ${ARRAY_DEMO_NPM} ci --no-audit --no-fund
        WORKING_DIRECTORY ${array_demo_tools} RESULT_VARIABLE npm_result OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0)
        set(array_demo_browser_skip "npm ci could not install puppeteer-core")
    endif()
endif()
if(array_demo_browser_skip)
    message(WARNING "The browser tests will be skipped: ${array_demo_browser_skip}")
endif()

# One CTest case per claim of page.test.mjs, chosen by its name: a name that
# matches none would pass with nothing run, so that fails too.
set(array_demo_browser_cases
    "ShowsTheOutput:shows the output exactly as the lesson prints it"
    "DrawsThePictureFromTheRun:draws the picture from the run"
    "StepsByKeyboard:steps line by line by keyboard"
    "LoadsNothing:page loads nothing and logs no error"
    "FitsAPhoneAndZoom:page fits a phone's width"
    "ShowsAFailedRun:shows a run that fails as a failure")
foreach(case IN LISTS array_demo_browser_cases)
    string(REGEX MATCH "^([A-Za-z]+):(.*)$" _ "${case}")
    set(name Browser.${CMAKE_MATCH_1})
    if(array_demo_browser_skip)
        add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "browser case skipped: ${array_demo_browser_skip}")
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "browser case skipped:")
        continue()
    endif()
    add_test(NAME ${name}
        COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap "--test-name-pattern=^Browser ${CMAKE_MATCH_2}"
                ${CMAKE_CURRENT_SOURCE_DIR}/browser/page.test.mjs)
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
        ENVIRONMENT "ARRAY_DEMO_PAGE=${array_demo_page};ARRAY_DEMO_FIXTURES=${array_demo_wasm_dir}/tests/browser/fixtures;ARRAY_DEMO_CHROMIUM=${ARRAY_DEMO_CHROMIUM};ARRAY_DEMO_BROWSER_TOOLS=${array_demo_tools};ARRAY_DEMO_LESSON_TEXT=${CMAKE_CURRENT_SOURCE_DIR}/lesson_text.cpp")
endforeach()
