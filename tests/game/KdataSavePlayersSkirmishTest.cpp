// `kdata save dump|build` on a real save of the demo skirmish with a computer player: the
// players', peasant manager's, computer-player profiles' and computer players' parts come out as
// named fields (no bytes), the text builds back to the save's bytes, a changed field lands in the
// rebuilt file where the game reads it, and a spoilt field is refused with its line.
#include "SkirmishFixture.h"

#include "platform/UserData.h"
#include "savegame/AIProfilesSavedPart.h"
#include "savegame/AISavedRecord.h"
#include "savegame/PeasantSavedPart.h"
#include "savegame/PlayersSavedPart.h"
#include "units/RiziruGear.h"

#include <algorithm>
#include <sstream>

using namespace skirmish_test;

namespace {

// The text with one field's line of a part given another value.
std::string WithField(const std::string& text, const std::string& part, const std::string& field,
                      const std::string& value) {
    const size_t from = text.find("\nPart " + part + " ");
    const size_t at = from == std::string::npos ? from : text.find("\n" + field + " ", from + 1);
    if (at == std::string::npos) return std::string();
    const size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + field + " " + value + text.substr(end);
}

// A part of a saved file read by the game's own reader (markers numbered as the walk found them).
template <class R> int ReadPart(const std::string& bytes, const SavedPartSpan& span, R& record) {
    TempDir dir;
    dir.WriteFile("part.bin",
                  bytes.substr(size_t(span.m_Start), size_t(span.m_End - span.m_Start)));
    K_File file;
    uint32_t counter = span.m_FirstMarker;
    return file.Open(dir.Engine("part.bin").c_str()) && record.Read(file, counter) &&
           file.Tell() == file.GetSize();
}

// The players' part of a dump rewritten in an older version of it: 101 drops the losses to each
// player, 100 the statistics block and, in its records (version 100 too), the two new words and,
// outside an expansion game, the expansion words.
std::string OlderPlayers(const std::string& text, int version, int expansion) {
    std::istringstream in(text);
    std::string out, line, part;
    while (std::getline(in, line)) {
        if (line.rfind("Part ", 0) == 0) part = line.substr(5, line.find(' ', 5) - 5);
        const std::string field = line.substr(0, line.find(' '));
        auto has = [&](const char* word) { return field.find(word) != std::string::npos; };
        if (part == "Players") {
            if (field == "Version") line = "Version " + std::to_string(version);
            if (has("LostTo")) continue;
            if (version == 100) {
                if (has("Statistics") || has("Counters") || has("Summons") || has("RiceWatered") ||
                    has("NewWords") || (!expansion && has("ExpansionWords")))
                    continue;
                if (has(".Version")) line = field + " 100";
            }
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

TEST_F(Skirmish, KdataSaveGivesThePlayersPeasantsAndComputerPartsAsFields) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    ASSERT_EQ(gRiziruGearManager.Init(), 1);
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    const int expansion = int(gGameSetup.m_bExpansion);
    Play(30, {20});
    ASSERT_EQ(WriteSavedGame(K_String(u"PlayerFields")), 1) << K_GetLastRefusal();
    EndGame();
    gRiziruGearManager.Shutdown();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);

    const std::string saved = s_pGame->ReadFile("Saved Games/PlayerFields.km1");
    std::string text;
    ASSERT_EQ(RunCommand(KdataCommand() + " save dump " +
                             Quote(s_pGame->Native("Saved Games/PlayerFields.km1")) + " " +
                             Quote(s_pGame->Native("Kaidomar.Dat")) + " 2>&1",
                         &text),
              0)
        << text.substr(0, 2000);

    // Each part as fields, a field of every kind of entry in it.
    struct Case {
        const char* m_Part;
        std::vector<const char*> m_Fields;
    };
    const Case cases[] = {
        {"PeasantManager", {"Version 100", "Players 10", "NextPeasantTime ", "LastPeasantTime "}},
        {"Players",
         {"Version 102", "LocalPlayer ", "Players ", "Player0.Version 102", "Player0.Name \"",
          "Player0.Rice ", "Player1.Learned", "Player1.Cameras ", "Statistics 10", "Counters9 ",
          "UnitsLostTo9 "}},
        {"AIPlayerProfileManager",
         {"Version 100", "Difficulty ", "Profiles ", "Profile0.Name \"",
          "Profile0.Aggressiveness "}},
        {"AI",
         {"Computers ", "RoundRobin ", "AI0.Version 100", "AI0.Sectors ", "AI0.Sector0.Threat ",
          "AI0.Economy.PlannedRice ", "AI0.Home.Owner ", "AI0.Party7.Mission "}},
    };
    for (const Case& c : cases) {
        const std::string part = DumpPartOf(text, c.m_Part);
        ASSERT_FALSE(part.empty()) << c.m_Part;
        EXPECT_EQ(part.find("\nBytes "), std::string::npos)
            << "the " << c.m_Part << " part as bytes:\n"
            << part.substr(0, 600);
        for (const char* field : c.m_Fields)
            EXPECT_NE(part.find(std::string("\n") + field), std::string::npos)
                << c.m_Part << ": " << field;
    }

    // Dump and build give the save's bytes.
    s_pGame->WriteFile("fields.txt", text);
    std::string out;
    ASSERT_EQ(RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("fields.txt")) + " " +
                             Quote(s_pGame->Native("fields.km1")) + " 2>&1",
                         &out),
              0)
        << out;
    EXPECT_TRUE(s_pGame->ReadFile("fields.km1") == saved)
        << "the text did not build back to the save";

    // A changed field of each part is what the game's reader finds in the rebuilt file.
    std::string changed = WithField(text, "Players", "Player0.Rice", "4321");
    changed = WithField(changed, "PeasantManager", "PeasantCap", "7 7 7 7 7 7 7 7 7 7");
    changed = WithField(changed, "AIPlayerProfileManager", "Profile0.Memory", "12.5");
    changed = WithField(changed, "AI", "AI0.Party3.Mission", "5");
    ASSERT_FALSE(changed.empty());
    s_pGame->WriteFile("changed.txt", changed);
    ASSERT_EQ(RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("changed.txt")) + " " +
                             Quote(s_pGame->Native("changed.km1")) + " 2>&1",
                         &out),
              0)
        << out;
    const std::string rebuilt = s_pGame->ReadFile("changed.km1");
    ASSERT_EQ(rebuilt.size(), saved.size());
    std::vector<SavedPartSpan> spans;
    {
        K_File file;
        const K_String path(s_pGame->Engine("changed.km1").c_str());
        SavedGameHead head;
        GameSetupHeader header;
        uint32_t counter = 0;
        GameSetup trial;
        trial.Reset();
        ASSERT_TRUE(file.OpenInMemory(path.GetWide(), nullptr, 0) &&
                    WalkSavedGameHead(file, head, header, counter) &&
                    ApplyGameSetupHeader(header, head.m_Version, path, trial));
        ASSERT_EQ(
            WalkSavedGameParts(file, head.m_Version, int(trial.m_bExpansion), counter, &spans), 1)
            << K_GetLastRefusal();
    }
    auto span = [&](int step) {
        for (const SavedPartSpan& s : spans)
            if (s.m_Step == step) return s;
        return SavedPartSpan();
    };
    PlayersSavedPart players;
    ASSERT_TRUE(ReadPart(rebuilt, span(kStepPlayers), players)) << K_GetLastRefusal();
    EXPECT_EQ(players.m_Records[0].m_Rice, 4321u);
    PeasantSavedPart peasants;
    ASSERT_TRUE(ReadPart(rebuilt, span(kStepPeasantManager), peasants)) << K_GetLastRefusal();
    EXPECT_EQ(peasants.m_Entries[9][2], 7u);
    AIProfilesSavedPart profiles;
    ASSERT_TRUE(ReadPart(rebuilt, span(kStepAIPlayerProfileManager), profiles))
        << K_GetLastRefusal();
    EXPECT_EQ(profiles.m_Profiles.at(0).m_Values[kAIMemory], 12.5f);
    ai_io::AIManagerRecord ai;
    ASSERT_TRUE(ReadPart(rebuilt, span(kStepAI), ai)) << K_GetLastRefusal();
    EXPECT_EQ(ai.m_AIs.at(0).m_Parties[3].m_Mission, 5);

    // The players' part of the older versions builds, dumps as fields and builds again alike (a
    // part of version 100 has two markers fewer: the walk stops at the next part's marker, and
    // the rest of the file is given as bytes).
    for (int version : {100, 101}) {
        s_pGame->WriteFile("older.txt", OlderPlayers(text, version, expansion));
        ASSERT_EQ(RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("older.txt")) + " " +
                                 Quote(s_pGame->Native("older.km1")) + " 2>&1",
                             &out),
                  0)
            << out;
        std::string again;
        ASSERT_EQ(RunCommand(KdataCommand() + " save dump " + Quote(s_pGame->Native("older.km1")) + " " +
                                 Quote(s_pGame->Native("Kaidomar.Dat")) + " 2>&1",
                             &again),
                  0)
            << again.substr(0, 2000);
        const std::string part = DumpPartOf(again, "Players");
        EXPECT_EQ(part.find("\nBytes "), std::string::npos) << version << ":\n"
                                                            << part.substr(0, 600);
        EXPECT_NE(part.find("\nVersion " + std::to_string(version) + "\n"), std::string::npos)
            << version;
        EXPECT_EQ(part.find("\nStatistics 10\n") != std::string::npos, version == 101) << version;
        EXPECT_EQ(part.find("LostTo"), std::string::npos) << version;
        s_pGame->WriteFile("again.txt", again);
        ASSERT_EQ(RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("again.txt")) + " " +
                                 Quote(s_pGame->Native("again.km1")) + " 2>&1",
                             &out),
                  0)
            << out;
        EXPECT_TRUE(s_pGame->ReadFile("again.km1") == s_pGame->ReadFile("older.km1")) << version;
    }

    // A spoilt field of each part is refused with its line.
    const char* const spoilts[][3] = {{"PeasantManager", "Players", "11"},
                                      {"Players", "Player1.Version", "101"},
                                      {"AIPlayerProfileManager", "Profiles", "many"},
                                      {"AI", "AI0.Expansion", "2"},
                                      {"AI", "RoundRobin", "8"}};
    for (const auto& s : spoilts) {
        const std::string field = s[1];
        const std::string spoilt = WithField(text, s[0], field, s[2]);
        ASSERT_FALSE(spoilt.empty()) << field;
        s_pGame->WriteFile("spoilt.txt", spoilt);
        EXPECT_NE(RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("spoilt.txt")) + " " +
                                 Quote(s_pGame->Native("spoilt.km1")) + " 2>&1",
                             &out),
                  0)
            << field;
        EXPECT_NE(out.find("field " + field + ": bad value \"" + s[2] + "\""), std::string::npos)
            << out;
        EXPECT_NE(out.find(": line "), std::string::npos) << out;
    }
}
