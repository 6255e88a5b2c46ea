// `kdata save dump|build` on a demo skirmish save for the frame's parts and the level's (fog, clock,
// paths, groups, camera, scripts, weather, turn counters, docking, game speed, roadblocks,
// yin-yang): each comes out as fields after a part line with its offset, builds back to the same
// bytes, carries an edited field into the rebuilt file, and a spoilt field is refused with its
// line in the text.
#include "SkirmishFixture.h"

#include "platform/UserData.h"

#include <cstring>
#include <sstream>
#include <vector>

using namespace skirmish_test;

namespace {

// The lines of one part's section (its part line first); empty when the text has no such part.
std::vector<std::string> Section(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Part ", 0) == 0) {
            if (!lines.empty()) break;
            if (line.rfind("Part " + name + " ", 0) != 0) continue;
        }
        if (!lines.empty() || line.rfind("Part ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The text with the first line of that part's section that starts with "FIELD " replaced; the
// line's number (from 1) in number.
std::string Replace(const std::string& text, const std::string& part, const std::string& field,
                    const std::string& line, int& number) {
    std::istringstream in(text);
    std::string out, current;
    int inPart = 0, done = 0;
    number = 0;
    for (int n = 1; std::getline(in, current); ++n) {
        if (current.rfind("Part ", 0) == 0) inPart = current.rfind("Part " + part + " ", 0) == 0;
        if (inPart && !done && current.rfind(field + " ", 0) == 0) {
            current = line;
            number = n;
            done = 1;
        }
        out += current + "\n";
    }
    return out;
}

} // namespace

TEST_F(Skirmish, TheFrameAndLevelPartsDumpAsFieldsAndBuildBack) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    Play(30, {20});
    gGameSetup.m_bExpansion = 1; // a version-14 file: the game speed, roadblocks and yin-yang parts too
    ASSERT_EQ(WriteSavedGame(K_String(u"Frame")), 1) << K_GetLastRefusal();
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
    const std::string saved = s_pGame->ReadFile("Saved Games/Frame.km1");
    auto dump = [&](const std::string& name, std::string& out) {
        return RunCommand(KdataCommand() + " save dump " + Quote(s_pGame->Native(name)) + " " +
                              Quote(s_pGame->Native("Kaidomar.Dat")) + " 2>&1",
                          &out);
    };
    auto build = [&](const std::string& text, std::string& out) {
        s_pGame->WriteFile("frame.txt", text);
        return RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("frame.txt")) + " " +
                              Quote(s_pGame->Native("frame.km1")) + " 2>&1",
                          &out);
    };
    std::string text, out;
    ASSERT_EQ(dump("Saved Games/Frame.km1", text), 0) << text;

    // Each part: a field it shows, and an edit of a field that the reader takes.
    struct Case {
        const char* m_Part;
        const char* m_Shows;
        const char* m_Field;
        const char* m_Edit;
        const char* m_Spoilt;
    };
    const Case cases[] = {
        {"FOW", "Row9 ", "Enabled", "Enabled 7", "Version 102"},
        {"GameTimer", "PausedTotal ", "GameTime", "GameTime 123456", "GameTime 1.5"},
        {"Paths", "Paths ", "Path0.0.Flags", "Path0.0.Flags 3", "Paths -1"},
        {"PathingGroupManager", "Groups ", nullptr, nullptr, "Version 99"}, // a group adds a marker: below
        {"GameCamera", "ViewSize ", "Yaw", "Yaw 0.5", "Yaw 0.5 0.5"},
        {"RiziruScript", "CampaignSnapshot ", "MapWaypoint", "MapWaypoint 31 46 2 \"west_gate\"", "Marker 300"},
        {"Weather", "Humidity ", "Lightning", "Lightning 3", "Expansion 2"},
        {"Turns", "TurnsPerNetTurn ", "GameTurn", "GameTurn 77", "Reserved16 70000"},
        {"DockingManager", "Count ", "Count", "Count 1\nEntry0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "Count x"},
        {"GameSpeed", "Speed ", "Speed", "Speed 2", "Speed 11"},
        {"RoadblockRegions", "Categories ", "Category1.Present", "Category1.Present 1\nCategory1.Sectors 4 9",
         "Categories -2"},
        {"Globals", "YinYang ", "YinYang", "YinYang 5", "YinYang"},
    };
    std::string edited = text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Part);
        const std::vector<std::string> lines = Section(text, c.m_Part);
        ASSERT_GT(lines.size(), 1u) << text.substr(0, 3000);
        EXPECT_NE(lines[0].find(" Offset "), std::string::npos) << lines[0];
        int shown = 0;
        for (const std::string& line : lines) {
            EXPECT_NE(line.rfind("Bytes ", 0), 0u) << "the part is given as bytes";
            shown |= line.rfind(c.m_Shows, 0) == 0;
        }
        EXPECT_TRUE(shown) << c.m_Shows;

        // A spoilt field is refused with its line.
        int number = 0;
        const std::string spoilt = Replace(text, c.m_Part, std::string(c.m_Spoilt).substr(0, std::string(c.m_Spoilt).find(' ')),
                                           c.m_Spoilt, number);
        ASSERT_GT(number, 0);
        EXPECT_NE(build(spoilt, out), 0);
        EXPECT_NE(out.find("line " + std::to_string(number)), std::string::npos) << out;

        if (!c.m_Field) continue;
        edited = Replace(edited, c.m_Part, c.m_Field, c.m_Edit, number);
        ASSERT_GT(number, 0);
    }
    EXPECT_NE(Section(text, "FOW")[0].find(" Version 101"), std::string::npos) << Section(text, "FOW")[0];

    // Build, and build from the text without the dump's offsets and versions (an older text),
    // give the save's bytes.
    ASSERT_EQ(build(text, out), 0) << out;
    EXPECT_TRUE(s_pGame->ReadFile("frame.km1") == saved) << "the text did not build back to the save";
    std::string older;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Part ", 0) == 0) line = line.substr(0, line.find(" Offset "));
            older += line + "\n";
        }
    }
    ASSERT_EQ(build(older, out), 0) << out;
    EXPECT_TRUE(s_pGame->ReadFile("frame.km1") == saved) << "the older text did not build back to the save";

    // The edits come out of the rebuilt file.
    ASSERT_EQ(build(edited, out), 0) << out;
    std::string again;
    ASSERT_EQ(dump("frame.km1", again), 0) << again;
    for (const Case& c : cases) {
        if (!c.m_Edit) continue;
        std::istringstream edit(c.m_Edit);
        for (std::string line; std::getline(edit, line);)
            EXPECT_NE(again.find("\n" + line + "\n"), std::string::npos) << c.m_Part << ": " << line;
        for (const std::string& line : Section(again, c.m_Part))
            EXPECT_NE(line.rfind("Bytes ", 0), 0u) << c.m_Part << " is given as bytes after the edit";
    }

    // A group brings its own marker: it comes out as fields, and the next part, whose markers
    // the text left as they were, is where the walk stops.
    int number = 0;
    ASSERT_EQ(build(Replace(text, "PathingGroupManager", "Groups",
                            "Groups 1\nGroup0.Index 3\nGroup0.Version 100\nGroup0.Speed 2.5\n"
                            "Group0.Centre 1 2 3\nGroup0.Members 7 8",
                            number),
                    out),
              0)
        << out;
    ASSERT_EQ(dump("frame.km1", again), 0) << again;
    EXPECT_NE(again.find("\nGroup0.Members 7 8\n# the walk stopped: "), std::string::npos);
    EXPECT_NE(again.find("marker is wrong"), std::string::npos);
}
