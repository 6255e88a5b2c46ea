#pragma once
// Tests that need something from outside the tree (an OpenGL 3.3 context, ImageMagick) check for
// it through KAIDOMAR_NEED_FIXTURE. On a developer's machine a missing one skips the test and
// says why; the test command sets KAIDOMAR_REQUIRE_FIXTURES=1, and there a missing one fails the
// test with the same cause, so that a green run means every test really ran.
#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// True when the environment sets KAIDOMAR_REQUIRE_FIXTURES to anything but "" or "0".
bool FixturesRequired();

// The line a missing fixture reports: the cause, and what turns the skip into a failure.
std::string MissingFixtureMessage(const std::string& cause);

} // namespace testing_support

// Skips or fails the current test (or fixture SetUp) when `present` is false. `cause` is anything
// a test message can stream. Like GTEST_SKIP and FAIL it returns from the current function.
#define KAIDOMAR_NEED_FIXTURE(present, cause)                                                    \
    if (present) {                                                                             \
    } else if (::testing_support::FixturesRequired())                                          \
        FAIL() << ::testing_support::MissingFixtureMessage(                                    \
            (::testing::Message() << cause).GetString());                                      \
    else                                                                                       \
        GTEST_SKIP() << ::testing_support::MissingFixtureMessage(                              \
            (::testing::Message() << cause).GetString())
