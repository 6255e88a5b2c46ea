# Helpers shared by every folder's CMakeLists.txt.

# kaidomar_test(NAME SOURCES... LIBS libs...)
# One test binary per area (few, large binaries keep the build fast); every test in it is
# registered with CTest when the tests run.
include(GoogleTest)
function(kaidomar_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ktestsupport GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT
            "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()
