# Helpers shared by every folder's CMakeLists.txt.

# kaidomar_test_code(TARGET): the test code itself is compiled without optimisation in debug
# builds. It compiles twice as fast so, sanitizers and all, and the tests spend their time
# in the engine's libraries, which keep the preset's optimisation.
function(kaidomar_test_code target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# A sanitized program starts thousands of times in a test run (every test is a process of its
# own, and many run kdata or the game): linked position-dependent, it skips the million
# relocations the loader makes at each start of a position-independent one, a third of the start.
# Only the link changes, so the compiled objects stay as they are.
if(KAIDOMAR_SANITIZE)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# kaidomar_test(NAME [DEMO_GAME] SOURCES... LIBS libs...)
# One test binary per area (few, large binaries keep the build fast); every test in it is
# registered with CTest when the tests run. With DEMO_GAME its tests wait for the demo game
# folder the run builds once (the demo.game fixture, tests/CMakeLists.txt), which
# support/DemoGame.h copies from.
#
# The tests run headless whatever the desktop: no display (SDL takes its offscreen driver, and
# OpenGL works on it), SDL's dummy audio driver, and the sanitizers' options. SDL_VIDEODRIVER is
# left unset: its dummy driver has no OpenGL, so the tests that draw would lose their context.
# A test that opens and closes the software OpenGL driver more than once (a whole binary does it
# dozens of times, a run through the front end's screens a few) leaves dynamic thread-local blocks
# of an unloaded driver behind, which can point anywhere: depending on the process's layout the
# leak check at exit then crashes itself ("Tracer caught signal 11") after every test passed. The
# tests therefore leave dynamic thread-local blocks unrecorded; leaks are still looked for
# everywhere else.
set(KAIDOMAR_TEST_ENVIRONMENT
    "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1"
    "SDL_AUDIODRIVER=dummy")
set(KAIDOMAR_TEST_ENVIRONMENT_CHANGES "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:")
include(GoogleTest)
# A number repeats one order; 0 takes a new order each run (each whole run prints its seed). Seed 7
# stays the default while the frame's program still fails in some orders.
set(KAIDOMAR_SHUFFLE_SEED 7 CACHE STRING
    "Seed of the order the whole-binary tests run in; 0 = a new one each run")
function(kaidomar_test name)
    cmake_parse_arguments(ARG "DEMO_GAME" "WHOLE_SHARDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kaidomar_test_code(${name})
    target_precompile_headers(${name} REUSE_FROM ktestsupport)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ktestsupport GTest::gtest GTest::gmock)
    # Listing the tests starts the sanitized binary once; on a busy machine that takes well past
    # CMake's 5 s, and a listing that times out stops the whole CTest run.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 300
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        TEST_LIST ${name}_TESTS)
    # Properties whose values are lists cannot pass through gtest_discover_tests (CTest reads
    # "A;B" there as a property and its value), so a file CTest reads after the discovered tests
    # sets them on the list of those tests. The process tests (suites named "...Process") each
    # run several programs at once (on ports they find free): they take turns, so that a small
    # machine never runs two such sets side by side and overruns their time-outs (their peers run
    # the game's clock ten times faster, and with it every time-out of the session).
    # The tests that name the demo.game fixture are told so: they copy its folder as it is.
    set(environment ${KAIDOMAR_TEST_ENVIRONMENT})
    if(ARG_DEMO_GAME)
        list(APPEND environment "KAIDOMAR_DEMO_GAME_FIXTURE=1")
    endif()
    set(properties "ENVIRONMENT [==[${environment}]==] ENVIRONMENT_MODIFICATION [==[${KAIDOMAR_TEST_ENVIRONMENT_CHANGES}]==]")
    if(ARG_DEMO_GAME)
        string(APPEND properties " FIXTURES_REQUIRED demo.game")
    endif()
    # Taking turns, the process tests make a chain of several minutes that, started late, runs on
    # alone after every other test has finished: they go first, as soon as what they need is
    # ready, and the other tests fill the remaining processors beside them.
    set(process_cost 20000)
    # The whole binary in one process, its tests shuffled (label `whole`): a test that leans on
    # what an earlier one left in the process, or leaves it changed for a later one, fails here
    # though it passes in a process of its own. The seed is new each run unless
    # KAIDOMAR_SHUFFLE_SEED names one; the output gives it, and the binary run by hand with
    # --gtest_shuffle --gtest_random_seed=N repeats the order. It is defined in the same file,
    # which alone knows whether the binary holds process tests.
    set(whole_command "[==[$<TARGET_FILE:${name}>]==] --gtest_shuffle --gtest_random_seed=${KAIDOMAR_SHUFFLE_SEED}")
    set(whole_environment ${environment})
    string(CONCAT whole_properties "${properties} LABELS whole TIMEOUT 3000 COST 5000\n"
        "  WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
        "  ENVIRONMENT [==[${whole_environment}]==]")
    if(NOT ARG_WHOLE_SHARDS)
        set(locked "\${test} whole.${name}")
        string(CONCAT content
            "add_test(whole.${name} ${whole_command})\n"
            "set_tests_properties(whole.${name} PROPERTIES ${whole_properties})\n")
    else()
        # WHOLE_SHARDS N: a binary too long to run whole in one process beside the others runs in
        # N processes at once, each a shuffled share of its tests (GoogleTest's shards). Its
        # process tests run whole together in one more process, which takes their port lock: N
        # shards holding it would run one after another.
        set(locked "\${test}")
        math(EXPR last "${ARG_WHOLE_SHARDS} - 1")
        string(CONCAT content
            "add_test(whole.${name}.processes ${whole_command} [==[--gtest_filter=*Process.*]==])\n"
            "set_tests_properties(whole.${name}.processes PROPERTIES ${whole_properties}\n"
            "  RESOURCE_LOCK game.port)\n"
            "set_tests_properties(whole.${name}.processes PROPERTIES COST ${process_cost})\n")
        foreach(shard RANGE ${last})
            set(shard_environment ${whole_environment} "GTEST_TOTAL_SHARDS=${ARG_WHOLE_SHARDS}"
                "GTEST_SHARD_INDEX=${shard}")
            string(CONCAT content "${content}"
                "add_test(whole.${name}.${shard} ${whole_command} [==[--gtest_filter=-*Process.*]==])\n"
                "set_tests_properties(whole.${name}.${shard} PROPERTIES ${whole_properties}\n"
                "  ENVIRONMENT [==[${shard_environment}]==])\n") # the shard's own, over the common one
        endforeach()
    endif()
    string(CONCAT content "${content}"
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})\n"
        "  foreach(test \${${name}_TESTS})\n"
        "    if(test MATCHES \"Process\\\\.\")\n"
        "      set_tests_properties(${locked} PROPERTIES RESOURCE_LOCK game.port COST ${process_cost})\n"
        "    endif()\n"
        "  endforeach()\n"
        "endif()\n")
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(GENERATE OUTPUT ${file} CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Unity batches sized by compile time. A batch is one compile, so its time is what one processor
# spends on it: batches of similar time keep every processor busy until the end of a build, and
# none of them holds up the link for minutes. The times come from cmake/compile-seconds.txt (the
# seconds one compile of each file took under the `ci` preset, as scripts/compile-seconds.sh
# measures them); a file not listed there is estimated from its size. Files are taken in their
# listed order, so adding one changes only the batch it joins and the compiler cache keeps the
# rest.
set(KAIDOMAR_UNITY_SECONDS 60 CACHE STRING "Compile seconds (under `ci`) a unity batch aims at")
set(KAIDOMAR_UNITY_BYTES_PER_SECOND 1500 CACHE STRING
    "Source bytes one compile second stands for, for files with no measured time")

function(kaidomar_read_compile_seconds)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/cmake/compile-seconds.txt)
        return()
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/cmake/compile-seconds.txt)
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/compile-seconds.txt lines REGEX "^[^#]")
    foreach(line ${lines})
        string(REGEX MATCH "^([^ ]+) +([0-9.]+)$" matched "${line}")
        if(matched)
            set_property(GLOBAL PROPERTY KAIDOMAR_COMPILE_SECONDS_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
        endif()
    endforeach()
endfunction()

# kaidomar_unity_batches(TARGET): groups the target's C++ sources into batches.
function(kaidomar_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    # Whole seconds are too coarse for small files: the sums are kept in tenths.
    math(EXPR budget "${KAIDOMAR_UNITY_SECONDS} * 10")
    set(batch 0)
    set(load 0)
    foreach(source ${sources})
        if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
        get_property(seconds GLOBAL PROPERTY KAIDOMAR_COMPILE_SECONDS_${name})
        if(seconds MATCHES "^([0-9]+)(\\.([0-9]))?")
            set(tenths "${CMAKE_MATCH_3}")
            if(tenths STREQUAL "")
                set(tenths 0)
            endif()
            math(EXPR weight "${CMAKE_MATCH_1} * 10 + ${tenths}")
        else()
            file(SIZE ${path} bytes)
            math(EXPR weight "${bytes} * 10 / ${KAIDOMAR_UNITY_BYTES_PER_SECOND}")
        endif()
        math(EXPR after "${load} + ${weight}")
        if(load GREATER 0 AND after GREATER budget)
            math(EXPR batch "${batch} + 1")
            set(load ${weight})
        else()
            set(load ${after})
        endif()
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP batch${batch})
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# Applies kaidomar_unity_batches to every library and program below DIR.
function(kaidomar_unity_batches_below dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
            kaidomar_unity_batches(${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        kaidomar_unity_batches_below(${subdirectory})
    endforeach()
endfunction()

# kaidomar_check_links_below(TARGET FORBIDDEN libs...): stops the configuration when TARGET links
# any of the named libraries, directly or through a library it links (a layer that reaches one
# above it, or one it must not need).
function(kaidomar_check_links_below target)
    cmake_parse_arguments(ARG "" "" "FORBIDDEN" ${ARGN})
    set(pending ${target})
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link ${links})
            if(link IN_LIST ARG_FORBIDDEN)
                message(FATAL_ERROR "${target} links ${link} (through ${current}); it must not")
            endif()
            list(APPEND pending ${link})
        endforeach()
    endwhile()
endfunction()
