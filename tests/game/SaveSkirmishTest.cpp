// Saved games of the demo skirmish as a player meets them: a save loaded by a second program goes
// on turn by turn as the same save loaded here, a level script comes back with its globals and
// events, a two-computer scripted game saves and loads whole at any turn, and the data tool gives
// the units' and buildings' parts of a save as fields a modder can edit.
#include "SavedGameChecks.h"
#include "ScriptedSkirmish.h"
#include "SkirmishFixture.h"

#include "net/Turns.h"
#include "platform/UserData.h"
#include "script/ScriptEvent.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace skirmish_test;

// The second program's half of the next test: loads the save the environment names and writes
// the sync value of each turn after it, one a line. Disabled: only that test runs it.
TEST_F(Skirmish, DISABLED_LoadsTheSaveAFirstProgramNames) {
    const char* folder = std::getenv("KAIDOMAR_TEST_SAVE_FOLDER");
    const char* out = std::getenv("KAIDOMAR_TEST_SAVE_OUT");
    const char* turns = std::getenv("KAIDOMAR_TEST_SAVE_TURNS");
    const char* saved = std::getenv("KAIDOMAR_TEST_SAVE_TURN");
    if (!folder || !out || !turns || !saved) FAIL() << "only run by ASaveLoadedByAnotherProgramGoesOnAsHere";
    const std::string previousFolder = platform::SetUserDataFolder(folder);
    gAIPlayerProfileManager.Load();
    ASSERT_EQ(LoadSavedGame(K_String(u"Fresh")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    const uint32_t from = uint32_t(std::atoi(saved));
    const uint32_t until = from + uint32_t(std::atoi(turns));
    const std::vector<uint32_t> values = Play(until, {20}, std::vector<uint32_t>(from, 0));
    std::ofstream file(out);
    for (size_t t = from; t < values.size(); ++t) file << values[t] << "\n";
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// A save loaded by a freshly started program (nothing of this one's memory) plays the same sync
// values turn by turn as the same save loaded here, twice.
TEST_F(Skirmish, ASaveLoadedByAnotherProgramGoesOnAsHere) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    OrderAttack();
    Play(90, {20});
    ASSERT_EQ(WriteSavedGame(K_String(u"Fresh")), 1) << K_GetLastRefusal();
    EndGame();
    constexpr uint32_t kTurns = 150;
    auto loadHere = [&] {
        EXPECT_EQ(LoadSavedGame(K_String(u"Fresh")), 1) << K_GetLastRefusal();
        EXPECT_EQ(StartGame(), 1) << K_GetLastRefusal();
        const std::vector<uint32_t> all = Play(90 + kTurns, {20}, std::vector<uint32_t>(90, 0));
        EndGame();
        return std::vector<uint32_t>(all.begin() + 90, all.end());
    };
    const std::vector<uint32_t> here = loadHere();
    ASSERT_EQ(here.size(), size_t(kTurns));
    EXPECT_EQ(loadHere(), here) << "a second load here went on otherwise";

    const std::string out = s_pGame->Native("fresh-sync.txt");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    std::string output;
    const int code =
        RunCommand("KAIDOMAR_TEST_SAVE_FOLDER=" + Quote(s_pGame->Path()) +
                       " KAIDOMAR_TEST_SAVE_OUT=" + Quote(out) +
                       " KAIDOMAR_TEST_SAVE_TURNS=" + std::to_string(kTurns) +
                       " KAIDOMAR_TEST_SAVE_TURN=90 " + testing_support::kOneTestOfItsOwn +
                       Quote(self) + " --gtest_also_run_disabled_tests --gtest_filter=Skirmish.DISABLED_LoadsTheSaveAFirstProgramNames 2>&1",
                   &output);
    ASSERT_EQ(code, 0) << output;
    std::vector<uint32_t> there;
    std::ifstream file(out);
    for (uint32_t value; file >> value;) there.push_back(value);
    ASSERT_EQ(there.size(), size_t(kTurns)) << output;
    for (size_t t = 0; t < there.size(); ++t)
        ASSERT_EQ(there[t], here[t]) << "the other program's turn " << 91 + t << " differs";
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// The kinds of the first script's event records, in list order.
static std::vector<uint32_t> ScriptEventKinds() {
    std::vector<uint32_t> kinds;
    const RiziruScriptInterface* s = gRiziruScriptManager.GetFirstScript();
    if (s && s->GetEvents())
        for (auto* p = s->GetEvents()->GetHeadNode(); p; p = p->m_pNext) kinds.push_back(p->m_Data->m_Kind);
    return kinds;
}

// Saved at turn 60 (Setup has ended: the scout walks, the timer and the end-of-game event are
// registered, no call is parked): the script comes back from its library with its globals and
// events, the save is written again to the same bytes, and two loads go on alike turn by turn
// and as the game that was not saved: at turn 260 the timer has fired in each (the scout sent on
// towards 80, 72 and awaited there) and the scout stands where it stands in the unsaved game.
TEST_F(ScriptedSkirmish, ALevelScriptComesBackWithItsGlobalsAndEvents) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    StartScripted();
    Play(60, {20});
    ASSERT_NE(Scout(), nullptr);
    const uint32_t scout = Scout()->GetHandle();
    const uint32_t events = Script()->GetEventCount();
    EXPECT_EQ(events, 2u);
    EXPECT_EQ(ScriptEventKinds(), (std::vector<uint32_t>{BSE_COUNTDOWN_GAME_TIMER, BSE_ALL_UNITS_DEAD}));
    ASSERT_EQ(WriteSavedGame(K_String(u"Scripted")), 1) << K_GetLastRefusal();
    const std::string saved = s_pGame->ReadFile("Saved Games/Scripted.km1");
    // The game that was not saved, on to turn 260.
    const std::vector<uint32_t> unsaved = Play(260, {20}, std::vector<uint32_t>(60, 0));
    ASSERT_EQ(unsaved.size(), 260u);
    ASSERT_NE(Scout(), nullptr);
    const K_Vector3 scoutAt = Scout()->m_Position;
    const std::vector<uint32_t> kindsAt260 = ScriptEventKinds();
    EXPECT_EQ(kindsAt260, (std::vector<uint32_t>{BSE_ALL_UNITS_DEAD, BSE_UNIT_ARRIVED}))
        << "the ten-second timer did not fire";
    EndGame();

    auto loadAndPlay = [&](int saveAgain) {
        EXPECT_EQ(LoadSavedGame(K_String(u"Scripted")), 1) << K_GetLastRefusal();
        EXPECT_EQ(StartGame(), 1) << K_GetLastRefusal();
        EXPECT_EQ(gRiziruScriptManager.GetScriptCount(), 1u) << gRiziruScriptManager.GetLastFault();
        if (!Script()) return std::vector<uint32_t>();
        EXPECT_EQ(Script()->PeekScriptGlobal(0), scout);
        EXPECT_EQ(Script()->GetEventCount(), events);
        EXPECT_NE(Scout(), nullptr);
        if (saveAgain) {
            EXPECT_EQ(WriteSavedGame(K_String(u"ScriptedAgain")), 1) << K_GetLastRefusal();
            std::string again = s_pGame->ReadFile("Saved Games/ScriptedAgain.km1");
            if (again.size() == saved.size()) again.replace(kSetupFlagAt, 4, saved, kSetupFlagAt, 4);
            EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, again), "") << "saving right after the load wrote other bytes";
        }
        const std::vector<uint32_t> all = Play(260, {20}, std::vector<uint32_t>(60, 0));
        // The timer has fired: the scout was sent on and the script waits for it to arrive.
        EXPECT_EQ(ScriptEventKinds(), kindsAt260) << "the loaded script's timer did not fire";
        if (Unit* pScout = Scout()) {
            EXPECT_EQ(pScout->m_Position.x, scoutAt.x) << "the scout went elsewhere after the load";
            EXPECT_EQ(pScout->m_Position.y, scoutAt.y) << "the scout went elsewhere after the load";
        } else {
            ADD_FAILURE() << "the scout is gone";
        }
        EndGame();
        return std::vector<uint32_t>(all.begin() + 60, all.end());
    };
    const std::vector<uint32_t> once = loadAndPlay(1);
    const std::vector<uint32_t> twice = loadAndPlay(0);
    ASSERT_EQ(once.size(), 200u);
    EXPECT_EQ(twice, once) << "two loads of one save went on otherwise";
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// Saved at turn 5, while Setup waits: the save is written (a parked call is not saved, only an
// Event call that stays parked refuses a save), the game goes on unchanged, and the loaded game
// has the script without the rest of its Setup.
TEST_F(ScriptedSkirmish, ASaveWhileSetupWaitsIsWrittenAndTheGameGoesOn) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    StartScripted();
    Play(5, {20});
    ASSERT_EQ(Scout(), nullptr);
    ASSERT_EQ(WriteSavedGame(K_String(u"Waiting")), 1) << K_GetLastRefusal();
    Play(60, {20}, std::vector<uint32_t>(5, 0));
    EXPECT_NE(Scout(), nullptr) << "the saving stopped the script's Setup";
    EndGame();
    ASSERT_EQ(LoadSavedGame(K_String(u"Waiting")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    EXPECT_EQ(gRiziruScriptManager.GetScriptCount(), 1u);
    Play(60, {20}, std::vector<uint32_t>(5, 0));
    EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), 60u);
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// The human side's units selected and given one command: 0 guard the map's middle, 1 guard
// home, 2 hold.
void OrderHumanSide(int command) {
    gNetCommands.WriteClearUnitSelection();
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        gNetCommands.WriteSelectUnit(p->GetHandle());
    const K_Vector3 home = gPlayerManager.GetPlayer(0)->GetStartPosition();
    if (command == 0) gNetCommands.WriteGuardPositionCommand(0, 64.0f, 64.0f);
    else if (command == 1) gNetCommands.WriteGuardPositionCommand(0, home.x, home.y);
    else gNetCommands.WriteHoldCommand();
}

// The whole game the saved-game file serves: the demo level's script with its events, two
// computer players and a stream of the human side's commands (its army guards the map's middle
// at turn 30, goes home at turn 300 and holds at turn 700). Saved at turns 1, 2 (the script's Setup still
// waits), 100, 1,000 and two turns drawn once (fixed here so a failure repeats). Each save loads,
// saves again at once to its own bytes, keeps every pool whole and plays 40 turns, and a second
// load of it plays the same 40 sync values; the last plays on until the game is decided (at about
// turn 3,500) or to turn 5,000, whichever comes first.
TEST_F(ScriptedSkirmish, ATwoComputerScriptedGameSavesAndLoadsWholeAtAnyTurn) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    StartScripted(2);
    ASSERT_NE(gAIManager.GetAI(2), nullptr) << "no second computer player";
    const std::vector<uint32_t> saveTurns = {1, 2, 100, 419, 866, 1000};
    const std::vector<uint32_t> orderTurns = {30, 300, 700};
    std::vector<uint32_t> values;
    size_t nextOrder = 0;
    for (uint32_t t : saveTurns) {
        while (nextOrder < orderTurns.size() && orderTurns[nextOrder] <= t) {
            values = Play(orderTurns[nextOrder], {20}, values);
            OrderHumanSide(int(nextOrder));
            ++nextOrder;
        }
        values = Play(t, {20}, values);
        ASSERT_EQ(gSyncChecksumRing.GetLastTurn(), t) << "the game ended before turn " << t;
        ASSERT_EQ(WriteSavedGame(K_String("Whole%u", t)), 1) << t << K_GetLastRefusal();
        ExpectEveryPoolWhole("saving at turn " + std::to_string(t));
    }
    EndGame();
    for (uint32_t t : saveTurns) {
        const std::string name = "Whole" + std::to_string(t);
        const std::string saved = s_pGame->ReadFile("Saved Games/" + name + ".km1");
        const uint32_t until = t == saveTurns.back() ? 5000 : t + 40;
        std::vector<uint32_t> first;
        for (int load = 0; load < 2; ++load) {
            ASSERT_EQ(LoadSavedGame(K_String("%s", name.c_str())), 1) << name << ": " << K_GetLastRefusal();
            ASSERT_EQ(StartGame(), 1) << name << ": " << K_GetLastRefusal();
            ExpectEveryPoolWhole("right after loading " + name);
            if (load == 0) {
                ASSERT_EQ(WriteSavedGame(K_String(u"WholeAgain")), 1) << K_GetLastRefusal();
                std::string again = s_pGame->ReadFile("Saved Games/WholeAgain.km1");
                if (again.size() == saved.size()) again.replace(kSetupFlagAt, 4, saved, kSetupFlagAt, 4);
                EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, again), "") << "saving right after loading " << name << " wrote other bytes";
            }
            const uint32_t playTo = load == 0 ? until : t + 40;
            std::vector<uint32_t> after = Play(playTo, {20}, std::vector<uint32_t>(t, 0));
            if (playTo == 5000 && after.size() < playTo) {
                // Only a decided game may stop early: its end turn was set by the end checks or
                // by the script's end of the game.
                EXPECT_NE(gTurns.GetEndTurn(), 0u) << "the game loaded from " << name << " stopped undecided";
                EXPECT_GT(after.size(), size_t(t + 40)) << "the game loaded from " << name << " ended at once";
            } else {
                EXPECT_EQ(after.size(), size_t(playTo)) << "the game loaded from " << name << " stopped";
                ExpectEveryPoolWhole("at turn " + std::to_string(playTo) + " after loading " + name);
            }
            after.resize(std::min<size_t>(after.size(), t + 40));
            if (load == 0) first = after;
            else
                for (size_t i = t; i < after.size() && i < first.size(); ++i)
                    ASSERT_EQ(after[i], first[i]) << name << ": a second load differs at turn " << i + 1;
            EndGame();
        }
    }
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// The units' and the buildings' parts of a real save come out as fields a modder can edit: a
// changed field builds into the file and dumps back as written, a record of an older version (its
// fields by its version) builds and dumps alike, and a spoilt line is refused with its field.
TEST_F(Skirmish, TheUnitsAndBuildingsPartsAreFieldsAModderCanEdit) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    // A game as the base game and as the expansion saves it (the records' longer layout).
    for (uint32_t expansion : {0u, 1u}) {
        SCOPED_TRACE(expansion ? "expansion" : "base game");
        StartSkirmish(0);
        gGameSetup.m_bExpansion = expansion;
        GiveHutAndPeasants(0, 2);
        Play(30, {20});
        ASSERT_EQ(WriteSavedGame(K_String(u"Parts")), 1) << K_GetLastRefusal();
        EndGame();
        gGameSetup.m_bExpansion = 0;
        const std::string text = FieldLines(*s_pGame, "Saved Games/Parts.km1");
        ASSERT_FALSE(text.empty());
        for (const char* field : {"\nUnreachableTeleporting ", "\nBuilding0.Transforming ",
                                  "\nBuilding0.SavedBattleGear "})
            EXPECT_EQ(text.find(field) != std::string::npos, expansion != 0) << field;

        // The text with one field's line replaced by lines (none: the line goes).
        auto edit = [](const std::string& from, const std::string& field, const std::string& lines) {
            const size_t at = from.find("\n" + field + " ");
            if (at == std::string::npos) return from;
            return from.substr(0, at + 1) + lines + from.substr(from.find('\n', at + 1) + 1);
        };
        // The text built into a file and dumped again; empty with the tool's words in out when refused.
        auto rebuilt = [&](const std::string& source, std::string& out) {
            s_pGame->WriteFile("edited.txt", source);
            if (RunCommand(KdataCommand() + " save build " +
                               Quote(s_pGame->Native("edited.txt")) + " " + Quote(s_pGame->Native("Saved Games/Edited.km1")) +
                               " 2>&1",
                           &out) != 0)
                return std::string();
            return FieldLines(*s_pGame, "Saved Games/Edited.km1");
        };
        struct Case {
            const char* m_Part;
            std::string m_Field, m_Value;
            std::vector<std::pair<std::string, std::string>> m_Older; // field, its lines in the older record
            std::string m_OlderField;                                  // a field only the older record has
        };
        const Case cases[] = {
            {"Units", "Unit0.Health", "77",
             {{"Unit0.Version", "Unit0.Version 100\n"},
              {"Unit0.BuildingWord", ""},
              {"Unit0.ModelAnimation", ""},
              {"Unit0.ModelVariant", ""},
              {"Unit0.ModelPosition", ""}},
             ""},
            {"Buildings", "Building0.HitPoints", "55",
             {{"Building0.Version", "Building0.Version 101\n"},
              {"Building0.FireSpreadTime", "Building0.FireSpreadTime 9\nBuilding0.Dropped0 7\nBuilding0.Dropped1 -8\n"},
              {"Building0.Invulnerable", ""},
              {"Building0.Transforming", ""}, // the older layout, even in the expansion
              {"Building0.SavedBattleGear", ""},
              {"Building0.SavedBattleGearValue", ""},
              {"Building0.Animation", ""},
              {"Building0.AnimationPosition", ""}},
             "Building0.Dropped1 -8\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.m_Part);
            const size_t from = text.find(std::string("\nPart ") + c.m_Part + " ");
            ASSERT_NE(from, std::string::npos);
            const std::string part = text.substr(from, text.find("\nPart ", from + 1) - from);
            EXPECT_EQ(part.find("\nBytes "), std::string::npos) << "the part is given as bytes";
            ASSERT_NE(part.find("\n" + c.m_Field + " "), std::string::npos);

            std::string out;
            const std::string changed = edit(text, c.m_Field, c.m_Field + " " + c.m_Value + "\n");
            EXPECT_EQ(rebuilt(changed, out), changed) << out;

            std::string older = text;
            for (const auto& [field, lines] : c.m_Older) older = edit(older, field, lines);
            const std::string back = rebuilt(older, out);
            EXPECT_NE(back.find("\n" + c.m_Older[0].second), std::string::npos) << out << back.substr(0, 400);
            EXPECT_EQ(back.find("\n" + c.m_Older.back().first + " "), std::string::npos);
            if (!c.m_OlderField.empty()) {
                EXPECT_NE(back.find("\n" + c.m_OlderField), std::string::npos);
            }
            EXPECT_EQ(rebuilt(back, out), back) << out;

            EXPECT_EQ(rebuilt(edit(text, c.m_Field, c.m_Field + " many\n"), out), "");
            EXPECT_NE(out.find("field " + c.m_Field + ": bad value \"many\""), std::string::npos) << out;
        }
    }
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}
