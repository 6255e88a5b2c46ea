/*
 * Checks loading a module by path, looking up its functions and closing it again, with sample
 * modules whose paths come from macros. A failed load must leave the library closed with an error
 * text that names the cause.
 */
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, OpensFindsItsOwnSymbolsAndCloses) {
    platform::SharedLibrary library;
    ASSERT_EQ(library.Open(KAIDOMAR_SAMPLE_MODULE), 1) << library.GetError();
    // The cast has to match the function's real signature. The pointer is good only while the
    // library stays open, so it is called before Close.
    auto answer = reinterpret_cast<int (*)()>(library.FindSymbol("SampleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.FindSymbol("NoSuchFunction"), nullptr);
    EXPECT_EQ(library.FindSymbol("malloc"), nullptr); // found through its dependencies only
    library.Close();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.FindSymbol("SampleAnswer"), nullptr);
}

TEST(SharedLibrary, RefusesWhatCannotBeBoundOrFound) {
    struct Case {
        const char* path;
        const char* reasonPart;
    };
    const Case cases[] = {
        {KAIDOMAR_UNBOUND_MODULE, "KaidomarSymbolNobodyGives"},
        {"/nonexistent/folder/Missing_F.so", "Missing_F.so"},
        {"libc.so.6", "not a path"}, // a bare name is never searched for in system folders
        {"", "not a path"},
    };
    for (const Case& c : cases) {
        platform::SharedLibrary library;
        EXPECT_EQ(library.Open(c.path), 0) << c.path;
        EXPECT_FALSE(library.IsOpen());
        EXPECT_NE(library.GetError().find(c.reasonPart), std::string::npos) << library.GetError();
    }
}

} // namespace
