// The fatal path as a player would meet it: one box captioned "Korvath Fatal", the pre-fatal
// callbacks run newest first, and the process ends with exit code 1 (captured by the test hooks).
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"
#include "support/TestHooks.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using testing_support::Boxes;
using testing_support::ClearBoxes;
using testing_support::ExitRequested;

namespace {

std::vector<std::string> g_Calls;

// The letter first and the number appended: GCC 12 at -O3 takes "A" + a moved string for an
// overflowing copy.
void CallbackA(uint32_t argument) {
    g_Calls.push_back(std::string("A").append(std::to_string(argument)));
}
void CallbackB(uint32_t argument) {
    g_Calls.push_back(std::string("B").append(std::to_string(argument)));
}
void NestedFatal(uint32_t) {
    g_Calls.push_back("nested");
    K_FATAL(u"from a callback");
}

} // namespace

class KFatal : public ::testing::Test {
protected:
    void SetUp() override {
        g_Calls.clear();
        ClearBoxes();
        K_RunPreFatalCallbacks(); // start from an empty list
        g_Calls.clear();
    }
};

namespace {

int FatalExitCode(const char16_t* message) {
    try {
        K_FATAL(message);
    } catch (const ExitRequested& exit) {
        return exit.code;
    }
}

} // namespace

TEST_F(KFatal, CallbacksRunNewestFirstOnceEach) {
    K_AddPreFatalCallback(CallbackA, 1);
    K_AddPreFatalCallback(CallbackB, 2);
    K_RunPreFatalCallbacks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"B2", "A1"}));
    K_RunPreFatalCallbacks();
    EXPECT_EQ(g_Calls.size(), 2u);
}

TEST_F(KFatal, DuplicateRegistrationKeepsFirstArgumentAndBoxStillShows) {
    K_AddPreFatalCallback(CallbackA, 7);
    K_AddPreFatalCallback(CallbackA, 9);
    EXPECT_EQ(FatalExitCode(u"Broken"), 1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A7"}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Korvath Fatal");
    EXPECT_EQ(Boxes()[0].text, "Broken");
    EXPECT_EQ(Boxes()[0].flags, 0x12010u);
}

TEST_F(KFatal, RemovedCallbackDoesNotRun) {
    K_AddPreFatalCallback(CallbackA, 1);
    K_AddPreFatalCallback(CallbackB, 2);
    K_RemovePreFatalCallback(CallbackA);
    K_RunPreFatalCallbacks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"B2"}));
}

TEST_F(KFatal, FatalInsideCallbackShowsNoBoxAndTheGuardIsLeftAgain) {
    K_AddPreFatalCallback(NestedFatal, 0);
    EXPECT_EQ(FatalExitCode(u"outer"), 1);
    EXPECT_TRUE(Boxes().empty());
    // The guard unwound with the nested exit: the next report shows its box again.
    EXPECT_EQ(FatalExitCode(u"later"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "later");
}

namespace {
void FatalWhileShowing(const std::string& text, const std::string&, unsigned) {
    g_Calls.push_back(text);
    if (text == "first") K_FATAL(u"second");
}
} // namespace

TEST_F(KFatal, SecondReportWhileFirstIsShowingShowsNothing) {
    auto previous = platform::SetMessageBoxCapture(FatalWhileShowing);
    EXPECT_EQ(FatalExitCode(u"first"), 1);
    platform::SetMessageBoxCapture(previous);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first"}));
}

TEST_F(KFatal, ExhaustedHeapIsOutOfMemory) {
    // The sanitizer runtime is told (ASAN_OPTIONS in the test registration) to return null here.
    try {
        void* block = K_Alloc(SIZE_MAX / 2);
        K_Free(block);
        FAIL() << "K_Alloc returned";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Out of memory.");
}

TEST(KMemory, AllocZeroedIsZeroFilled) {
    auto* bytes = static_cast<unsigned char*>(K_AllocZeroed(4, 16));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
    K_Free(bytes);
}
