// The game program itself, started headless (SDL's dummy video driver, the null rasterizer) on a
// demo game folder built by the data tool, as the run command does: start-up, the way to the
// front end, a close through the window-close path (SIGTERM, which SDL turns into a quit), the
// shutdown order, the single instance, and the boxes of a start-up that fails for a missing file.
// The program writes its milestones to the log named by KAIDOMAR_LOG.
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "formats/TextTableWriter.h"
#include "formats/V2EWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;
using testing_support::TempDir;

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The texts of the demo's "ErrorMessages" source (the dump form: id, tab, text).
std::map<int, std::string> ReadDemoErrorMessages() {
    std::ifstream in(std::string(KAIDOMAR_SOURCE_DIR) +
                     "/content/demo/archives/interface/Interface_Text/ErrorMessages.ktE.txt");
    std::map<int, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            text += line[i];
        }
        texts[std::stoi(line.substr(0, tab))] = text;
    }
    return texts;
}

std::vector<std::string> ReadLogLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // The first two lines are the log's date and the program path.
    if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

class GameProgramTest : public testing::Test {
protected:
    // One demo game folder for the suite; each test works on a copy.
    static void SetUpTestSuite() {
        s_pDemo = new TempDir();
        std::string output;
        s_DemoBuilt = testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, s_pDemo->Native("game"), &output);
        if (!s_DemoBuilt) std::fprintf(stderr, "build-demo.sh failed:\n%s\n", output.c_str());
    }
    static void TearDownTestSuite() {
        delete s_pDemo;
        s_pDemo = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_DemoBuilt);
        ResetGame();
    }

    // A fresh copy of the demo game folder with the program beside its files.
    void ResetGame() const {
        ASSERT_EQ(RunCommand("rm -rf " + Quote(Game()) + " && cp -r " +
                             Quote(s_pDemo->Native("game")) + " " + Quote(Game()) + " && cp " +
                             Quote(KAIDOMAR_PROGRAM) + " " + Quote(Game("kaidomar"))),
                  0);
    }

    std::string Game(const std::string& relative = std::string()) const {
        return m_Dir.Native(relative.empty() ? "game" : "game/" + relative);
    }
    std::string LogPath() const { return m_Dir.Native("frame.log"); }

    // The environment of a headless run: no display, SDL's dummy drivers, and the settings and
    // the single-instance lock in this test's folder.
    std::string Environment() const {
        return "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
               "XDG_CONFIG_HOME=" +
               Quote(m_Dir.Native("config")) + " XDG_RUNTIME_DIR=" + Quote(m_Dir.Path()) +
               " KAIDOMAR_LOG=" + Quote(LogPath()) + " ";
    }

    // A run that is expected to end by itself; its standard output and error. extra is put
    // after the usual environment: "VAR=value" items override it, and "env -u VAR" removes one.
    int RunToEnd(std::string& output, const std::string& extra = std::string()) const {
        return RunCommand("cd " + Quote(Game()) + " && " + Environment() + extra +
                              " timeout 120 ./kaidomar 2>&1",
                          &output);
    }

    TempDir m_Dir;
    static TempDir* s_pDemo;
    static bool s_DemoBuilt;
};

TempDir* GameProgramTest::s_pDemo = nullptr;
bool GameProgramTest::s_DemoBuilt = false;

// Started from another folder, with arguments holding backslashes and quotes: the program still
// finds its game folder beside its own file, reaches the front end (a "connect" to a host name,
// not a numeric address, is reported and dropped), refuses a second copy, and shuts down in
// order when its window is closed.
TEST_F(GameProgramTest, HeadlessRunReachesTheFrontEndAndClosesInOrder) {
    const std::string script =
        "cd " + Quote(m_Dir.Path()) + " || exit 90\n" + Environment() +
        "game/kaidomar -name 'C:\\Games\\\"x' '\\other\\' -connect nothost &\n"
        "pid=$!\n"
        "i=0\n"
        "while ! grep -q '^front end' " +
        Quote(LogPath()) +
        " 2>/dev/null; do\n"
        "  i=$((i+1)); if [ $i -gt 1200 ]; then kill -KILL $pid; echo timeout; exit 91; fi\n"
        "  sleep 0.05\n"
        "done\n"
        "start=$(date +%s)\n" +
        Environment() +
        "game/kaidomar; echo second=$?\n"
        "echo second-seconds=$(( $(date +%s) - start ))\n"
        "kill -0 $pid && echo first-alive\n"
        "kill -TERM $pid; wait $pid; echo first=$?\n";
    std::string output;
    RunCommand("(\n" + script + ") 2>&1", &output);

    EXPECT_NE(output.find("second=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("first-alive\n"), std::string::npos) << output;
    EXPECT_NE(output.find("first=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("-connect needs a numeric IPv4 address"), std::string::npos) << output;
    const size_t seconds = output.find("second-seconds=");
    ASSERT_NE(seconds, std::string::npos) << output;
    EXPECT_LE(std::stoi(output.substr(seconds + 15)), 5) << "the second copy did not exit at once";

    const std::vector<std::string> expected = {
        "window made (headless)",
        "start-up",
        "launch dropped: the connect address is no numeric IPv4 address",
        "data archives open",
        "rasterizer started",
        "game database loaded",
        "start-up done",
        "main loop",
        "front end",
        "main menu",
        "main loop ended",
        "shutdown",
        "shutdown done",
        "archives closed",
    };
    EXPECT_EQ(ReadLogLines(LogPath()), expected) << output;
}

// A close that arrives while start-up runs ends the program after start-up, cleanly: exit code
// 0 and the whole shutdown.
TEST_F(GameProgramTest, ACloseDuringStartUpEndsTheProgramAfterIt) {
    const std::string script =
        "cd " + Quote(Game()) + " || exit 90\n" + Environment() +
        "./kaidomar &\n"
        "pid=$!\n"
        "i=0\n"
        "while ! grep -q '^window made' " +
        Quote(LogPath()) +
        " 2>/dev/null; do\n"
        "  i=$((i+1)); if [ $i -gt 12000 ]; then kill -KILL $pid; exit 91; fi\n"
        "done\n"
        "kill -TERM $pid; wait $pid; echo rc=$?\n";
    std::string output;
    RunCommand("(\n" + script + ") 2>&1", &output);
    EXPECT_NE(output.find("rc=0\n"), std::string::npos) << output;
    const std::vector<std::string> log = ReadLogLines(LogPath());
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(std::find(log.begin(), log.end(), "start-up done"), log.end());
    EXPECT_EQ(log[log.size() - 3], "shutdown");
    EXPECT_EQ(log.back(), "archives closed");
}

// Each file start-up needs, removed in turn: the box it shows, a non-zero exit and a full
// shutdown.
TEST_F(GameProgramTest, AMissingFileShowsItsBoxAndFailsTheStart) {
    const std::map<int, std::string> texts = ReadDemoErrorMessages();
    ASSERT_EQ(texts.count(16), 1u);
    const std::string caption = texts.at(16) + ": \n";
    struct Case {
        const char* file;
        std::string box;
    };
    const Case cases[] = {
        {"Kaidomar.ini", "Error: Could not read INI file " + Game("Kaidomar.ini") + ": No such file or directory"},
        {"interface/Interface_Text.V2E", "Error: Could not load Interface_Text.V2E"},
        {"interface/Interface.V2E", "Error: Could not load Interface.V2E"},
        {"models/Models.V2E", caption + texts.at(0)},
        {"effects/Effects.V2E", caption + texts.at(1)},
        {"levels/Levels_Single.V2E", caption + texts.at(2)},
        {"levels/Levels_Multi.V2E", caption + texts.at(3)},
        {"textures/Textures.V2E", caption + texts.at(5)},
        {"models/Models2.V2E", caption + texts.at(0)},
        {"effects/Effects2.V2E", caption + texts.at(1)},
        {"levels/Levels_Single2.V2E", caption + texts.at(2)},
        {"levels/Levels_Multi2.V2E", caption + texts.at(3)},
        {"interface/Interface2.V2E", caption + texts.at(4)},
        {"interface/Interface_Text2.V2E", caption + texts.at(4)},
        {"textures/Textures2.V2E", caption + texts.at(5)},
        {"Kaidomar.Dat", caption + texts.at(11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResetGame();
        ASSERT_EQ(std::remove(Game(c.file).c_str()), 0);
        std::string output;
        EXPECT_EQ(RunToEnd(output), 1);
        EXPECT_NE(output.find(c.box + "\n"), std::string::npos) << output;
        // A missing data archive is named by its own path in the box.
        if (std::string(c.file).ends_with(".V2E") && c.box.rfind("Error:", 0) != 0) {
            const std::string named = c.box + "\n" + Game(c.file) + ": data archive missing or unreadable\n";
            EXPECT_NE(output.find(named), std::string::npos) << output;
        }
        const std::vector<std::string> log = ReadLogLines(LogPath());
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), "archives closed");
        EXPECT_EQ(log[log.size() - 2], "shutdown done");
    }
}

// Writes interface\Interface_Text.V2E with the front-end and in-game menu tables, and an
// "ErrorMessages" table of the given texts unless it is to be left out.
void WriteInterfaceText(const std::string& path, bool withFrontEnd, bool withErrorMessages,
                        const std::map<int, std::string>& errorTexts) {
    V2EWriter archive;
    auto addTable = [&](const std::string& name, const std::map<int, std::string>& entries) {
        TextTableWriter table;
        for (const auto& entry : entries)
            ASSERT_TRUE(table.AddEntryUtf8(entry.first, entry.second));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(table.Build(bytes));
        ASSERT_TRUE(archive.AddMember(name, bytes, V2EStorage::Stored));
    };
    if (withFrontEnd) addTable("EMFL_Front_End.ktE", {{1, "Single Player"}});
    addTable("EMFL_Ingame_Menu.ktE", {{1, "Quick Save"}});
    if (withErrorMessages) addTable("ErrorMessages.ktE", errorTexts);
    std::string error;
    ASSERT_TRUE(archive.WriteFile(path, &error)) << error;
}

// The exit-error box without its texts: a code the table lacks, or no table at all, is shown by
// its number (under the plain caption when the table is missing); a missing front-end table,
// which records no code, has a plain box of its own.
TEST_F(GameProgramTest, ExitErrorsWithoutTheirTextsShowTheirNumbers) {
    struct Case {
        const char* name;
        bool withFrontEnd;
        bool withErrorMessages;
        std::map<int, std::string> texts;
        const char* removed;
        std::string box; // empty: no box at all
    };
    const Case cases[] = {
        {"no ErrorMessages table", true, false, {}, "Kaidomar.Dat", "Error: \nError 11\n"},
        {"no text for the code",
         true,
         true,
         {{16, "Start failed"}, {0, "Models missing"}},
         "Kaidomar.Dat",
         "Start failed: \nError 11\n"},
        {"no front-end text table",
         false,
         true,
         {{16, "Start failed"}},
         nullptr,
         "Error: Could not load the text table EMFL_Front_End.ktE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        WriteInterfaceText(Game("interface/Interface_Text.V2E"), c.withFrontEnd,
                           c.withErrorMessages, c.texts);
        if (c.removed) std::remove(Game(c.removed).c_str());
        std::string output;
        EXPECT_EQ(RunToEnd(output), 1);
        EXPECT_NE(output.find(c.box), std::string::npos) << output;
        const std::vector<std::string> log = ReadLogLines(LogPath());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "archives closed");
    }
}

// Start-up failures that used to end the program silently: each says what failed (on stderr,
// where a headless box goes, and in the log), exits 1 and shuts down once.
TEST_F(GameProgramTest, EveryStartUpFailureSaysWhatFailed) {
    const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
    const std::map<int, std::string> texts = ReadDemoErrorMessages();
    ASSERT_EQ(texts.count(11), 1u);
    struct Case {
        const char* name;
        std::string prepare; // shell commands run in the game folder first
        bool emptyFrontEndTable;
        std::string message; // on stderr
        std::string logged;  // a line of the log
    };
    const Case cases[] = {
        {"a language without its tables",
         "sed -i 's/^LanguageCharacter=E/LanguageCharacter=F/' Kaidomar.ini",
         false,
         "Error: Could not load the text table EMFL_Front_End.ktF\n",
         "Could not load the text table EMFL_Front_End.ktF"},
        {"an empty front-end table",
         "",
         true,
         "Error: Could not load the text table EMFL_Front_End.ktE\n",
         "Could not load the text table EMFL_Front_End.ktE"},
        {"a data file without world variables",
         "mkdir ../data && cp " + Quote(std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/data") +
             "/* ../data/ && head -n 1 ../data/81_Data_WorldVariables.tsv > ../data/wv && "
             "mv ../data/wv ../data/81_Data_WorldVariables.tsv && " +
             Quote(kdata) + " dat build ../data Kaidomar.Dat >/dev/null",
         false,
         "Error: Kaidomar.Dat has no WorldVariables record\n",
         "Kaidomar.Dat has no WorldVariables record"},
        // These two ask for the shutdown themselves, before the program's own at its end.
        {"a missing data file", "rm Kaidomar.Dat", false, texts.at(11) + "\n", texts.at(11)},
        {"a missing interface archive",
         "rm interface/Interface.V2E",
         false,
         "Error: Could not load Interface.V2E\n",
         "Could not load Interface.V2E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        RunCommand("rm -rf " + Quote(m_Dir.Native("data")));
        if (!c.prepare.empty()) {
            ASSERT_EQ(RunCommand("cd " + Quote(Game()) + " && " + c.prepare), 0);
        }
        if (c.emptyFrontEndTable) {
            V2EWriter archive;
            ASSERT_TRUE(archive.AddMember("EMFL_Front_End.ktE", std::vector<uint8_t>(),
                                          V2EStorage::Stored));
            TextTableWriter menu;
            ASSERT_TRUE(menu.AddEntryUtf8(1, "Quick Save"));
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(menu.Build(bytes));
            ASSERT_TRUE(archive.AddMember("EMFL_Ingame_Menu.ktE", bytes, V2EStorage::Stored));
            std::string error;
            ASSERT_TRUE(archive.WriteFile(Game("interface/Interface_Text.V2E"), &error)) << error;
        }
        std::string output;
        EXPECT_EQ(RunToEnd(output), 1);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        const std::vector<std::string> log = ReadLogLines(LogPath());
        EXPECT_NE(std::find(log.begin(), log.end(), c.logged), log.end()) << "not in the log";
        EXPECT_EQ(std::count(log.begin(), log.end(), "shutdown"), 1) << "shut down once";
        EXPECT_EQ(std::count(log.begin(), log.end(), "shutdown done"), 1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "archives closed");
    }
}

// Only another running copy is a quiet exit 0: a lock that cannot be taken at all (its folder is
// a file, or there is no folder for it) fails the start with its reason.
TEST_F(GameProgramTest, ALockThatCannotBeMadeFailsTheStart) {
    m_Dir.WriteFile("runtime-file", "not a folder");
    const struct {
        const char* name;
        std::string environment;
    } cases[] = {
        {"the runtime folder is a file", "XDG_RUNTIME_DIR=" + Quote(m_Dir.Native("runtime-file"))},
        {"no folder at all", "env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u HOME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(RunToEnd(output, c.environment), 1);
        EXPECT_NE(output.find("Error: Could not take the single-instance lock"),
                  std::string::npos)
            << output;
    }
}

// KAIDOMAR_LOG naming a FIFO: the log is refused with its reason, the FIFO stays a FIFO, and
// the program goes on without its log (here to the box of a missing INI file).
TEST_F(GameProgramTest, ALogPathThatIsNoRegularFileIsLeftAlone) {
    const std::string fifo = m_Dir.Native("log-fifo");
    ASSERT_EQ(RunCommand("mkfifo " + Quote(fifo)), 0);
    ASSERT_EQ(std::remove(Game("Kaidomar.ini").c_str()), 0);
    std::string output;
    EXPECT_EQ(RunToEnd(output, "KAIDOMAR_LOG=" + Quote(fifo)), 1);
    EXPECT_NE(output.find(fifo + ": "), std::string::npos) << output;
    EXPECT_NE(output.find("Error: Could not read INI file " + Game("Kaidomar.ini") + ": No such file or directory\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(RunCommand("test -p " + Quote(fifo)), 0) << "the FIFO was replaced";
}

} // namespace
