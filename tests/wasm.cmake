# The suite aimed at the program built as WebAssembly: the module and its
# page are built with the wasm32-wasi toolchain as a project of their own;
# the native suite starts the module through Node's WASI, and the browser
# cases open the page in Chromium, Firefox and WebKit.

include(ExternalProject)
set(array_demo_wasm_dir ${CMAKE_BINARY_DIR}/module)
set(array_demo_page ${CMAKE_BINARY_DIR}/array_demo.html)
set(array_demo_site ${CMAKE_BINARY_DIR}/site)
ExternalProject_Add(array_demo_wasm
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${array_demo_wasm_dir}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DBUILD_TESTING=OFF
        -DARRAY_DEMO_PAGE=${array_demo_page}
        -DARRAY_DEMO_SITE_DIR=${array_demo_site}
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

# The browser cases: each claim of a test file in tests/browser, in each
# engine (tests/browser/engines.mjs: Chromium and Firefox driven by
# puppeteer-core, WebKitGTK through WebKitWebDriver). The module's build
# installs puppeteer-core and axe-core with the site's packages, by npm ci
# from package-lock.json (cmake/NpmPackages.cmake); it downloads no browser.
# Whether an engine can run is asked when its case runs: one that cannot is
# skipped, with the reason.
find_program(ARRAY_DEMO_NPM npm)
set(array_demo_node_tools ${array_demo_wasm_dir}/node-tools)
set(array_demo_browser_skip "")
if(NOT ARRAY_DEMO_NPM)
    set(array_demo_browser_skip "npm, which installs puppeteer-core and axe-core, was not found (install npm)")
    message(WARNING "The browser tests will be skipped: ${array_demo_browser_skip}")
else()
    # Said here once for the reader of the configure log; the cases ask again.
    execute_process(COMMAND ${ARRAY_DEMO_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/missing_engines.mjs
        OUTPUT_VARIABLE array_demo_engines_missing OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(array_demo_engines_missing)
        message(WARNING "These engines' browser cases will be skipped:\n${array_demo_engines_missing}")
    endif()
endif()

# The engines, as ARRAY_DEMO_ENGINE names them and as the tests' names do;
# the slowest first.
set(array_demo_browser_engines webkit:WebKit firefox:Firefox chromium:Chromium)

# How CTest runs the browser cases. By file, as CI does: one test for each
# test file in each engine, Browser.<engine>.<File> (SiteLoading for
# site_loading.test.mjs), which runs the file's cases one after another in
# one engine, started once. By case: one test a case, Browser.<engine>.<case>,
# each in an engine of its own, to run one case alone. The same cases run
# either way; by file saves an engine's start and a file's set-up a case
# (Firefox takes 5 s to start, the trace view's runs 10 s to record).
set(ARRAY_DEMO_BROWSER_TESTS file CACHE STRING "How CTest runs the browser cases: file (one test a test file and engine) or case (one a case)")
set_property(CACHE ARRAY_DEMO_BROWSER_TESTS PROPERTY STRINGS file case)
if(NOT ARRAY_DEMO_BROWSER_TESTS MATCHES "^(file|case)$")
    message(FATAL_ERROR "ARRAY_DEMO_BROWSER_TESTS should be file or case, not \"${ARRAY_DEMO_BROWSER_TESTS}\"")
endif()

# One line a case: its test file in tests/browser, its name as a CTest test
# (Browser.<engine>.<name>, run by case), and how its name in the file
# begins. tests/browser/run_cases.mjs runs the cases by those beginnings,
# and fails where one names no case of the file: a case renamed must not
# pass with nothing run. The site's files first, the longest first: on a
# fresh tree CTest has no times of its own to order its tests by, and runs
# them in the order they are added.
set(array_demo_browser_cases
    "site_compile_limits.test.mjs:SiteStopsAnEndlessCompile:Site stops a compile that does not end at its time limit"
    "site_compile_limits.test.mjs:SiteStopsByStop:Site stops a compile and a run at Stop"
    "site_compile_limits.test.mjs:SiteResetsDuringACompile:Site ends a compile at Reset"
    "site_compile_limits.test.mjs:SiteBoundsTheDiagnostics:Site shows the compiler's first 200 lines"
    "site_compile_limits.test.mjs:SiteSaysTheCompilersStackRanOut:Site says when the compiler runs out of its own stack"
    "site_links.test.mjs:SiteOpensACodeLink:Site opens and runs the program a #code= link carries"
    "site_links.test.mjs:SiteSaysWhyALinkIsUnreadable:Site says why it cannot read a link's program"
    "site_links.test.mjs:SiteRefusesHostileLinks:Site refuses each hostile link"
    "site_links.test.mjs:SiteCompilesNoSourceOverTheCap:Site compiles no source over the cap"
    "site_links.test.mjs:SiteMarksCrlfLinksAsLf:Site marks the same lines for a link whose program has CRLF"
    "site_loading.test.mjs:SiteRunsTheLessonOnLoad:Site runs the lesson on load"
    "site_loading.test.mjs:SiteShowsTheCompilersLoading:Site shows how far the compiler has loaded"
    "site_loading.test.mjs:SiteFetchesNothingOnASecondVisit:Site fetches nothing on a second visit"
    "site_loading.test.mjs:SiteFetchesAgainWhatABuildChanged:Site fetches again only the files a new build changed"
    "site_loading.test.mjs:SiteLoadsAfterAClosedTab:Site loads its compiler after a tab was closed while it was coming"
    "site_loading.test.mjs:SiteLoadsFromOtherHosts:Site loads its compiler from a host that encodes the copies"
    "site_loading.test.mjs:SiteFromAFile:Site opened from a file says what it cannot do there"
    "site_run_limits.test.mjs:SiteCapsAnEndlessLoopsTrace:Site caps the trace of a loop that never ends"
    "site_run_limits.test.mjs:SiteLeavesNoThreadBusy:Site leaves no thread busy once a loop that never ends is stopped"
    "site_run_limits.test.mjs:SiteStopsAnEndlessLoop:Site stops a loop that never ends at the limit of its run"
    "site_run_limits.test.mjs:SiteCutsEndlessOutput:Site stops output without end at the limit of its run"
    "site_run_limits.test.mjs:SiteCapsMemory:Site stops memory taken without end at the limit of its run"
    "site_run_limits.test.mjs:SiteRefusesUncappedMemory:Site runs no module whose memory may grow past the cap"
    "site_run_limits.test.mjs:SiteSaysAStackOverflowIsTheProgramsOwn:Site says a stack that runs out is the program's"
    "site_run_limits.test.mjs:SiteTimesTheRunInItsWorker:Site times a run in its own worker"
    "site_run_section.test.mjs:SiteKeepsAStoppedRunsTrace:Site keeps the trace of a run stopped by Stop"
    "site_run_section.test.mjs:SiteSaysHowACappedRunEnded:Site says in a capped trace's note how the run ended"
    "site_run_section.test.mjs:SiteBoundsTheOutputBox:Site keeps the output in a box of its own height"
    "site_run_section.test.mjs:SiteKeepsTheStepsLineInView:Site keeps the step's line beside the picture on a phone"
    "site_run_section.test.mjs:SiteFitsBytesAndNames:Site fits a double's bytes, small boxes' names and long names"
    "site_editing.test.mjs:SiteRunsAnEditTypedByKeyboard:Site runs an edit typed by keyboard"
    "site_editing.test.mjs:SiteShowsAMissingSemicolon:Site shows the compiler's message for a missing semicolon"
    "site_editing.test.mjs:SiteShowsAMissingInclude:Site shows the compiler's message for no #include <iostream>"
    "site_editing.test.mjs:SiteOpensEachExperiment:Site opens each experiment in the editor"
    "site_editing.test.mjs:SiteKeepsTheCompilersMessageWhole:Site keeps the compiler's message whole"
    "site_kept_edit.test.mjs:SiteKeepsAnEditAcrossAReload:Site keeps an edit across a reload"
    "site_kept_edit.test.mjs:SiteUndoesAReset:Site undoes a reset"
    "site_kept_edit.test.mjs:SiteKeepsAnEditUnderALink:Site keeps an edit when a link opens over it"
    "site_kept_edit.test.mjs:SiteSaysWhenItCannotKeepAnEdit:Site says when the browser cannot keep an edit"
    "site_stepping.test.mjs:SiteTracesEveryRun:Site receives a trace with every run"
    "site_stepping.test.mjs:SiteBoundsAPictureBomb:Site draws a picture bomb within its bound"
    "site_stepping.test.mjs:SiteShowsHalfAMillionLines:Site shows half a million lines of output"
    "site_stepping.test.mjs:SiteSaysWhyAProgramHasNoSteps:Site shows the output of a program with no steps of its own"
    "site_policy.test.mjs:SiteLoadsNothingFromElsewhere:Site loads nothing from elsewhere"
    "site_policy.test.mjs:SitePassesAnAccessibilityAudit:Site passes an accessibility audit"
    "site_policy.test.mjs:SiteWorksUnderTheHostsPolicy:Site works under the policy HOSTING.md gives as a header"
    "site_heap.test.mjs:SiteDrawsTheHeap:Site draws a heap block and its arrows"
    "site_input.test.mjs:SiteRunsALinksInput:Site runs each program with the input its link carries"
    "site_input.test.mjs:SiteAsksForInput:Site asks for input where the program waits"
    "site_run_ends.test.mjs:SiteShowsHowEachRunEnded:Site shows why each program died"
    "site_writes.test.mjs:SiteDrawsWritesAndReads:Site draws what each line wrote and read"
    "site_library.test.mjs:SiteDrawsTheLibrarysTypes:Site draws the library's types by what they hold"
    "page.test.mjs:ShowsTheOutput:Browser shows the output exactly as the lesson prints it"
    "page.test.mjs:ReceivesTheLessonsTrace:Browser receives the lesson's trace"
    "page.test.mjs:DrawsEachProgramsPicture:Browser draws each program's picture from its run"
    "page.test.mjs:StepsByKeyboard:Browser steps through the trace by keyboard"
    "page.test.mjs:LoadsNothing:Browser page loads nothing and logs no error"
    "page.test.mjs:FitsEachWidth:Browser page fits a phone's width, 200% zoom and a desktop"
    "page.test.mjs:DrawsAPointerOneOn:Browser draws a run whose pointer listing is one element on"
    "page.test.mjs:ShowsAFailedRun:Browser shows a run that fails as a failure"
    "page.test.mjs:ShowsAnUntracedRunWhole:Browser shows a run without a trace whole"
    "page.test.mjs:PassesAnAccessibilityAudit:Browser passes an accessibility audit with every program"
    "page.test.mjs:BoundsAPictureBomb:Browser draws a picture bomb within its bound"
    "page.test.mjs:ShowsHalfAMillionLines:Browser shows half a million lines of output"
    "page.test.mjs:SaysAStackOverflowIsTheProgramsOwn:Browser says a stack that runs out is the program's"
    "page.test.mjs:SaysAModuleIsDamaged:Browser says a module it holds is damaged"
    "experiments.test.mjs:OpensEachExperiment:Browser opens each experiment by its link"
    "experiments.test.mjs:DrawsPastTheEndApart:Browser draws what lies past the end apart"
    "experiments.test.mjs:ShowsTheCompilersMessage:Browser shows the compiler's message"
    "experiments.test.mjs:DrawsThePointer:Browser draws ptr"
    "experiments.test.mjs:SwitchesProgram:Browser switches program by the choice"
    "experiments.test.mjs:NeverStepsARunItDoesNotShow:Browser never steps a run it does not show"
    "experiments.test.mjs:KeepsTheCompilersMessageWhole:Browser keeps the compiler's message whole"
    "trace_view.test.mjs:TraceViewStepsByKeyboard:Trace view steps by keyboard through the first loop"
    "trace_view.test.mjs:TraceViewArrowFollowsAPointer:Trace view's arrow follows a pointer"
    "trace_view.test.mjs:TraceViewArrowGoesAround:Trace view's arrow goes around the boxes in its way"
    "trace_view.test.mjs:TraceViewHomeEndSlider:Trace view goes to the first and last step"
    "trace_view.test.mjs:TraceViewSaysEachStep:Trace view says each step in words"
    "trace_view.test.mjs:TraceViewPassesAnAccessibilityAudit:Trace view passes an accessibility audit"
    "trace_bounds.test.mjs:TraceViewDrawsWithinBounds:Trace view draws each unusual program within the bounds of a step")

# Each case gets as long as the engine's start, the compiler's loads and
# its runs may take: a WebKit window took 100 s to come up on two cores
# running four cases at once, and the site's cases load the compiler, some
# of them more than once. A case that hangs is ended by node:test's own
# timeout (suite.mjs) before CTest's.
set(array_demo_browser_files "")
foreach(case IN LISTS array_demo_browser_cases)
    if(NOT case MATCHES "^([A-Za-z0-9_.-]+):([A-Za-z0-9]+):(.+)$")
        message(FATAL_ERROR "A browser case should be FILE:CaseName:how its name begins, not \"${case}\"")
    endif()
    set(file ${CMAKE_MATCH_1})
    set(case_name ${CMAKE_MATCH_2})
    set(beginning "${CMAKE_MATCH_3}")
    if(NOT file IN_LIST array_demo_browser_files)
        list(APPEND array_demo_browser_files ${file})
        set(array_demo_browser_${file}_names "")
        set(array_demo_browser_${file}_beginnings "")
        set(array_demo_browser_${file}_timeout 60)
    endif()
    list(APPEND array_demo_browser_${file}_names ${case_name})
    list(APPEND array_demo_browser_${file}_beginnings "${beginning}")
    set(timeout 240)
    if(file MATCHES "^site_")
        set(timeout 300)
    endif()
    set(array_demo_browser_${case_name}_timeout ${timeout})
    math(EXPR array_demo_browser_${file}_timeout "${array_demo_browser_${file}_timeout} + ${timeout}")
endforeach()

# One browser test: `beginnings` of test file `file`'s cases, in each engine,
# as Browser.<engine>.<name>.
function(array_demo_browser_test file name timeout)
    foreach(engine IN LISTS array_demo_browser_engines)
        string(REPLACE ":" ";" engine "${engine}")
        list(GET engine 0 engine_id)
        list(GET engine 1 engine_name)
        set(test Browser.${engine_name}.${name})
        if(array_demo_browser_skip)
            add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo "browser cases skipped: ${array_demo_browser_skip}")
            set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "browser cases skipped:")
            continue()
        endif()
        add_test(NAME ${test}
            COMMAND ${ARRAY_DEMO_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/run_cases.mjs
                ${CMAKE_CURRENT_SOURCE_DIR}/browser/${file} ${ARGN})
        # run_cases.mjs says "browser cases skipped: <why>" where every
        # case was skipped, as where the engine cannot run here; CTest
        # then takes the test for skipped.
        set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout}
            SKIP_REGULAR_EXPRESSION "browser cases skipped:"
            ENVIRONMENT "ARRAY_DEMO_ENGINE=${engine_id};ARRAY_DEMO_PAGE=${array_demo_page};ARRAY_DEMO_SITE=${array_demo_site};ARRAY_DEMO_FIXTURES=${array_demo_wasm_dir}/tests/browser/fixtures;ARRAY_DEMO_NODE_TOOLS=${array_demo_node_tools};ARRAY_DEMO_LESSON_TEXT=${CMAKE_CURRENT_SOURCE_DIR}/lesson.txt")
    endforeach()
endfunction()

foreach(file IN LISTS array_demo_browser_files)
    if(ARRAY_DEMO_BROWSER_TESTS STREQUAL "file")
        # site_loading.test.mjs is SiteLoading.
        string(REGEX REPLACE "\\.test\\.mjs$" "" stem ${file})
        string(REPLACE "_" ";" words ${stem})
        set(name "")
        foreach(word IN LISTS words)
            string(SUBSTRING ${word} 0 1 first)
            string(SUBSTRING ${word} 1 -1 rest)
            string(TOUPPER ${first} first)
            string(APPEND name ${first}${rest})
        endforeach()
        array_demo_browser_test(${file} ${name} ${array_demo_browser_${file}_timeout}
            ${array_demo_browser_${file}_beginnings})
        continue()
    endif()
    foreach(case_name beginning IN ZIP_LISTS array_demo_browser_${file}_names array_demo_browser_${file}_beginnings)
        array_demo_browser_test(${file} ${case_name} ${array_demo_browser_${case_name}_timeout} "${beginning}")
    endforeach()
endforeach()

# The heap's case hands out a million blocks within the program's 5 s of
# its own time, each write it makes recorded: in WebKitGTK, on two cores
# running three other cases at once, that run went past its 5 s twice in
# a row, and alone on the same two cores took 22 s all told. It runs alone.
foreach(test Browser.WebKit.SiteHeap Browser.WebKit.SiteDrawsTheHeap)
    if(TEST ${test})
        set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()

# The WebKit glue's own case (tests/browser/engine_webkit.test.mjs): the
# error after the page's web process ended says how it ended. WebKit's only.
add_test(NAME Browser.WebKit.SaysHowItsPageEnded
    COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/browser/engine_webkit.test.mjs)
set_tests_properties(Browser.WebKit.SaysHowItsPageEnded PROPERTIES TIMEOUT 120
    SKIP_REGULAR_EXPRESSION "browser case skipped:"
    FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
    ENVIRONMENT "ARRAY_DEMO_ENGINE=webkit")

# The site's compiler, compile worker and folder, and how a program's run
# ends (its words, standard error and files), in Node with the site's
# own Clang (tests/site): one case a test file. Where the site was not built
# (no npm), each says so and is skipped.
foreach(case compile:Compile commands:Commands worker:Worker fetch:Fetch folder:Folder code_link:CodeLink
        diagnostics:Diagnostics compiler_client:CompilerClient trimmed_headers:TrimmedHeaders
        trim_resources:TrimResources step_fragment:StepFragment run_ends:RunEnds)
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 file)
    list(GET case 1 name)
    add_test(NAME Site.${name}
        COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/site/${file}.test.mjs)
    # The header table compiles each header twice, with each tar.
    set(timeout 300)
    if(name STREQUAL "TrimmedHeaders")
        set(timeout 600)
    endif()
    set_tests_properties(Site.${name} PROPERTIES TIMEOUT ${timeout}
        SKIP_REGULAR_EXPRESSION "site case skipped:"
        FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
        ENVIRONMENT "ARRAY_DEMO_SITE=${array_demo_site};ARRAY_DEMO_NODE_TOOLS=${array_demo_node_tools};ARRAY_DEMO_LESSON=${PROJECT_SOURCE_DIR}/src/main.cpp;ARRAY_DEMO_LESSON_TEXT=${CMAKE_CURRENT_SOURCE_DIR}/lesson.txt")
endforeach()

# The one-file page's packing of its modules (tests/page), in Node: the
# patch format and a module's entry, and the built pages' modules unpacked
# to the modules as built.
foreach(case module_patch:ModulePatch page_modules:PageModules)
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 file)
    list(GET case 1 name)
    add_test(NAME Page.${name}
        COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/page/${file}.test.mjs)
    set_tests_properties(Page.${name} PROPERTIES TIMEOUT 60
        FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
        ENVIRONMENT "ARRAY_DEMO_PAGE=${array_demo_page};ARRAY_DEMO_SITE=${array_demo_site};ARRAY_DEMO_MODULES=${array_demo_wasm_dir}")
endforeach()

# The trace (tests/trace): the instruction decoder, the DWARF reader on
# the lesson as the site's Clang and the toolchain's Clang 14 compile it, the
# library types' names as a learner writes them,
# the rewriter against the plain builds, the trace's steps, and the trace
# of a loop that never ends, told at its cap from a thread of its own; and
# what the pages draw and say of a step (web/step_view/model.js), of
# the heap (tests/trace/heap.test.mjs), of the writes and reads of
# memory (tests/trace/writes.test.mjs), of programs that would make a
# step unbounded or its names ambiguous (tests/trace/step_bounds.test.mjs),
# and of the library's types as the site draws them
# (tests/trace/library.test.mjs); the library's functions kept as
# rewritten from one compile to the next (tests/trace/library_cache.test.mjs);
# and steps recorded by what changed, fast programs traced whole under the
# page's limits (tests/trace/step_changes.test.mjs). One case a test file;
# skipped where the site was not built.
foreach(case instructions:Instructions dwarf:Dwarf written_names:WrittenNames rewrite:Rewrite trace:Steps endless:Endless
        step_model:Model heap:Heap writes:Writes input:Input step_bounds:StepBounds library:LibraryTypes
        library_cache:LibraryCache step_changes:StepChanges)
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 file)
    list(GET case 1 name)
    add_test(NAME Trace.${name}
        COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/trace/${file}.test.mjs)
    set_tests_properties(Trace.${name} PROPERTIES TIMEOUT 300
        SKIP_REGULAR_EXPRESSION "site case skipped:|trace case skipped:"
        FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
        ENVIRONMENT "ARRAY_DEMO_SITE=${array_demo_site};ARRAY_DEMO_FIXTURES=${array_demo_wasm_dir}/tests/browser/fixtures;ARRAY_DEMO_LESSON=${PROJECT_SOURCE_DIR}/src/main.cpp;ARRAY_DEMO_LESSON_TEXT=${CMAKE_CURRENT_SOURCE_DIR}/lesson.txt")
endforeach()

# The one-file page kept in the repository, docs/array_demo.html, for a
# learner with no compiler: the page as built, byte for byte
# (tests/page/committed_copy.test.mjs); its failure says the command that
# refreshes the copy.
add_test(NAME Page.CommittedCopy
    COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/page/committed_copy.test.mjs)
set_tests_properties(Page.CommittedCopy PROPERTIES TIMEOUT 60
    FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
    ENVIRONMENT "ARRAY_DEMO_PAGE=${array_demo_page};ARRAY_DEMO_COMMITTED_PAGE=${PROJECT_SOURCE_DIR}/docs/array_demo.html")

# The figures web/site/HOSTING.md gives of the site, against the site as
# built (tests/page/hosting_figures.test.mjs); its failure gives the
# sentences to write.
add_test(NAME Page.HostingFigures
    COMMAND ${ARRAY_DEMO_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/page/hosting_figures.test.mjs)
set_tests_properties(Page.HostingFigures PROPERTIES TIMEOUT 60
    FAIL_REGULAR_EXPRESSION "pass 0\n[^\n]*fail 0\n"
    ENVIRONMENT "ARRAY_DEMO_SITE=${array_demo_site}")
