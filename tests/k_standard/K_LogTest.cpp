/*
 * Opens log channels on files in a temporary folder, writes lines and compares the files byte for
 * byte with the expected text. The KLog fixture fixes the clock and the time zone, so the date
 * line and time prefixes are known in advance, and it shuts the log down after each test. Tests
 * turn native paths into engine paths for K_OpenLog, and Body checks the two header lines before
 * it returns the rest.
 */
#include "k_standard/K_Log.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace klog_test {

namespace fs = std::filesystem;

// Friday, 13 December 2002, 09:05:07.042 UTC: 1039770307 s after 1970 began.
constexpr uint64_t kWallTime =
    platform::kFileTimeUnixEpoch + 1039770307ull * platform::kFileTimeTicksPerSecond + 420000;
const std::string kDateLine = "Friday, December 13, 2002\r\n";
// The hour has no leading zero, and the milliseconds come from the 420000 ticks of 100 ns in
// kWallTime.
const std::string kTimePrefix = "[9:05:07.042] ";

// Turns "/tmp/x.log" into "\tmp\x.log". Each byte is widened on its own, which is right for ASCII
// paths only.
std::u16string EnginePath(const fs::path& native) {
    std::u16string path;
    for (char c : native.string()) path += c == '/' ? u'\\' : char16_t(c);
    return path;
}

// Binary mode keeps "\r\n" as it stands in the file. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

K_String Wide(const char16_t* text) {
    K_String s;
    s.SetWide(text);
    return s;
}

// The program path line as the engine states paths: '\' between the folder names.
std::string ProgramPathLine() {
    std::string path = fs::read_symlink("/proc/self/exe").string();
    for (char& c : path)
        if (c == '/') c = '\\';
    return path + "\r\n";
}

class KLog : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/klog_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        const char* zone = std::getenv("TZ");
        // Tells an unset TZ from an empty one, so that TearDown can restore either. The text is
        // copied because a later change to the environment may invalidate getenv's pointer.
        m_HadZone = zone != nullptr;
        if (zone) m_Zone = zone;
        platform::SetTimeZone("UTC");
        m_Clock.SetWallTime(kWallTime);
        m_pPrevious = platform::SetClockSource(&m_Clock);
    }
    void TearDown() override {
        // The log is shut down first, while its clock and folder still exist. The previous clock
        // source must be back before the fixture, which owns m_Clock, is destroyed.
        K_ShutdownLog();
        platform::SetClockSource(m_pPrevious);
        platform::SetTimeZone(m_HadZone ? m_Zone.c_str() : nullptr);
        // With an error code, remove_all reports a failure without throwing.
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    // The file's lines after the two header lines.
    std::string Body(const fs::path& path) {
        const std::string text = ReadAll(path);
        const std::string header = kDateLine + ProgramPathLine();
        EXPECT_EQ(text.compare(0, header.size(), header), 0) << text;
        // A file shorter than the header gives an empty body, since substr would throw for a start
        // past the end.
        return text.size() < header.size() ? std::string() : text.substr(header.size());
    }

    fs::path m_Folder;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    bool m_HadZone = false;
    std::string m_Zone;
};

TEST_F(KLog, ANewFileStartsWithTheDateLineAndTheProgramPathLine) {
    // Missing folders are made; an old file of the same name is replaced, not appended to.
    const fs::path fresh = m_Folder / "net" / "logs" / "Session.log";
    const fs::path old = m_Folder / "Old.log";
    std::ofstream(old) << "yesterday's lines\r\n";

    for (const fs::path& path : {fresh, old}) {
        K_LogHandle handle = K_OpenLog(EnginePath(path).c_str(), -1, 0, 0);
        ASSERT_NE(handle, nullptr) << path;
        // Read before the close, so the header must already be in the file once the open returns.
        EXPECT_EQ(ReadAll(path), kDateLine + ProgramPathLine());
        K_CloseLog(handle);
    }
}

TEST_F(KLog, OpenFailsWithoutLeavingAChannel) {
    // A regular file where a folder of the path should be.
    std::ofstream(m_Folder / "plain") << "x";
    EXPECT_EQ(K_OpenLog(EnginePath(m_Folder / "plain" / "Session.log").c_str(), -1, 0, 0), nullptr);
    EXPECT_EQ(K_OpenLog(nullptr, -1, 0, 0), nullptr);
    EXPECT_EQ(K_OpenLog(u"", -1, 0, 0), nullptr);
    // Writing to and closing the null handle that a failed open gave are harmless.
    K_LogWrite(nullptr, Wide(u"lost"), -1, Wide(u"a.cpp"), Wide(u"1"));
    K_CloseLog(nullptr);
}

// The two ints are the channel's settings, given when it is opened; the three texts are what each
// write passes, whether or not the channel uses them.
struct LineCase {
    int timeStamp;
    int sourceLine;
    const char16_t* message;
    const char16_t* file;
    const char16_t* line;
    std::string expected;
};

// The file and line appear only if sourceLine is set, so the "tick" row drops "x.cpp" and "1".
// Folders are cut at either kind of slash. In the last row the surrogate pair becomes a single
// four-byte UTF-8 character.
const LineCase kLineCases[] = {
    {0, 0, u"Player left.", u"", u"", "Player left.\r\n"},
    // Both halves of a line end become blanks, so the line stays one line.
    {0, 0, u"two\r\nwords", u"", u"", "two  words\r\n"},
    {0, 0, u"a\rb\nc", u"", u"", "a b c\r\n"},
    {0, 0, u"", u"", u"", "\r\n"},
    {0, 1, u"hit", u"C:\\dir\\Unit.cpp", u"42", "hit (Unit.cpp, 42)\r\n"},
    {0, 1, u"hit", u"/work/Code/net/Session.cpp", u"7", "hit (Session.cpp, 7)\r\n"},
    {0, 1, u"hit", u"Bare.h", u"0", "hit (Bare.h, 0)\r\n"},
    {1, 0, u"tick", u"x.cpp", u"1", kTimePrefix + "tick\r\n"},
    {1, 1, u"both\nparts", u"net\\Peer.cpp", u"310",
     kTimePrefix + "both parts (Peer.cpp, 310)\r\n"},
    // Logs hold UTF-8.
    {0, 0, u"Gr\u00FC\u00DFe \u20AC \xD83D\xDE00", u"", u"",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"},
};

TEST_F(KLog, LinesAreFormattedAsTheChannelAsks) {
    int n = 0;
    for (const LineCase& c : kLineCases) {
        // Each case gets its own file. n has already moved on when the result is compared, hence n
        // - 1 in the failure text.
        const fs::path path = m_Folder / ("case" + std::to_string(n++) + ".log");
        K_LogHandle handle = K_OpenLog(EnginePath(path).c_str(), -1, c.timeStamp, c.sourceLine);
        ASSERT_NE(handle, nullptr);
        K_LogWrite(handle, Wide(c.message), -1, Wide(c.file), Wide(c.line));
        K_CloseLog(handle);
        EXPECT_EQ(Body(path), c.expected) << "case " << n - 1;
    }
}

TEST_F(KLog, TheThresholdChoosesTheLevelsWritten) {
    const fs::path limited = m_Folder / "limited.log";
    const fs::path every = m_Folder / "every.log";
    K_LogHandle limitedHandle = K_OpenLog(EnginePath(limited).c_str(), 3, 0, 0);
    K_LogHandle everyHandle = K_OpenLog(EnginePath(every).c_str(), -1, 0, 0);
    ASSERT_NE(limitedHandle, nullptr);
    ASSERT_NE(everyHandle, nullptr);
    // A threshold of 3 lets through 3 and everything below it, negative levels included, and drops
    // 4 and 1000. The threshold -1 lets every level through.
    for (int level : {-1, 0, 3, 4, 1000, -7}) {
        const K_String message("level %d", level);
        K_LogWrite(limitedHandle, message, level, K_String(), K_String());
        K_LogWrite(everyHandle, message, level, K_String(), K_String());
    }
    // Both channels are still open here, so lines must reach the file without waiting for a close.
    EXPECT_EQ(Body(limited), "level -1\r\nlevel 0\r\nlevel 3\r\nlevel -7\r\n");
    EXPECT_EQ(Body(every),
              "level -1\r\nlevel 0\r\nlevel 3\r\nlevel 4\r\nlevel 1000\r\nlevel -7\r\n");
}

TEST_F(KLog, ClosedChannelsTakeNoMoreLines) {
    const fs::path kept = m_Folder / "kept.log";
    const fs::path closed = m_Folder / "closed.log";
    K_LogHandle keptHandle = K_OpenLog(EnginePath(kept).c_str(), -1, 0, 0);
    K_LogHandle closedHandle = K_OpenLog(EnginePath(closed).c_str(), -1, 0, 0);
    ASSERT_NE(keptHandle, nullptr);
    ASSERT_NE(closedHandle, nullptr);
    K_LogWrite(closedHandle, Wide(u"before"), -1, K_String(), K_String());
    K_CloseLog(closedHandle);
    K_CloseLog(closedHandle); // a second close of the same handle does nothing
    K_LogWrite(closedHandle, Wide(u"after"), -1, K_String(), K_String());
    K_LogWrite(keptHandle, Wide(u"still open"), -1, K_String(), K_String());
    EXPECT_EQ(Body(closed), "before\r\n");
    EXPECT_EQ(Body(kept), "still open\r\n");

    // After the exit teardown nothing is written, even to a channel that was open.
    K_ShutdownLog();
    // TearDown shuts the log down once more after this test, so a repeated shutdown has to be
    // harmless.
    K_LogWrite(keptHandle, Wide(u"after exit"), -1, K_String(), K_String());
    EXPECT_EQ(Body(kept), "still open\r\n");
}

// Four threads write 100 lines each to one channel. The clock stands still, so all lines share one
// time prefix and each can be predicted exactly.
TEST_F(KLog, LinesOfDifferentThreadsNeverInterleave) {
    const fs::path path = m_Folder / "threads.log";
    K_LogHandle handle = K_OpenLog(EnginePath(path).c_str(), -1, 1, 1);
    ASSERT_NE(handle, nullptr);
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([handle, t] {
            for (int i = 0; i < kLines; ++i)
                K_LogWrite(handle, K_String("thread %d line %d with some text", t, i), -1,
                           Wide(u"src\\Worker.cpp"), K_String(i));
        });
    // All writers must finish before the file is read.
    for (std::thread& thread : threads) thread.join();

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.insert(kTimePrefix + "thread " + std::to_string(t) + " line " +
                            std::to_string(i) + " with some text (Worker.cpp, " +
                            std::to_string(i) + ")");
    // The order between threads is not fixed, so lines are compared as sets. A set would hide a
    // line written twice, so they are also counted and must come to 400.
    std::set<std::string> found;
    int lines = 0;
    const std::string body = Body(path);
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = body.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        found.insert(body.substr(start, end - start));
        ++lines;
        // Skips the two characters of the line end.
        start = end + 2;
    }
    EXPECT_EQ(lines, kThreads * kLines);
    EXPECT_EQ(found, expected);
}

} // namespace klog_test
