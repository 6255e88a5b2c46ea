// The console only reads the game: a skirmish driven through the console (a drag selecting the
// army, right clicks on the minimap at two moments) records every command where it was written;
// the same skirmish with no interface and those commands written at the same game time gives
// the same sync value and the same draws of every game stream on every turn, with the frames as
// recorded and split in two.
#include "InterfaceReplayFixture.h"

#include "K_Rasterizer/DisplayModes.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_TextTable.h"
#include "render/MiniMap.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControlSet.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <vector>

namespace interface_replay_test {

TEST_F(InterfaceReplay, TheConsolesGameReplaysWithoutItTurnForTurn) {
    constexpr uint32_t kTurns = 40;
    // The console's layouts come from the interface archive, its controls from the UI engine.
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    StartSkirmish();
    PlayTo(2);
    ASSERT_NE(Console::GetScreen(), nullptr);
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<Unit*> army;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature() && !p->IsPeasant()) army.push_back(p);
    ASSERT_FALSE(army.empty());
    K_Vector3 centre;
    for (Unit* p : army) centre = centre + p->m_Position * (1.0f / float(army.size()));
    gGameCamera.SetTarget(centre.x, centre.y);
    gGameCamera.ForceViewChanged();
    for (int i = 0; i < 3; ++i) Step(20);
    gInterfaceMouse.Start();
    int32_t right = 0, middle = 0;
    DragSelect(army, &right, &middle);
    ASSERT_EQ(m_Written.size(), 1u);
    Step(20);
    ASSERT_NE(Console::GetState().m_Page, Console::kPageNone);

    // A right click on the minimap sends the army off; at turn 10 a second one sends it elsewhere.
    ScreenControl* pMap = Console::GetControl(161);
    ASSERT_NE(pMap, nullptr);
    const float points[2][2] = {{0.3f, 0.6f}, {0.7f, 0.2f}};
    for (const float* at : points) {
        const int32_t mx = int32_t((pMap->m_X + at[0] * pMap->m_Width) * 800.0f);
        const int32_t my = int32_t((pMap->m_Y + at[1] * pMap->m_Height) * 600.0f);
        platform::ScriptMouseMotion(mx, my);
        Step(20);
        platform::ScriptMouseButton(2, 1, 1, mx, my);
        platform::ScriptMouseButton(2, 0, 1, mx, my);
        Act();
        PlayTo(10);
    }
    ASSERT_EQ(m_Written.size(), 3u);
    PlayTo(kTurns);
    const std::vector<TurnRecord> driven(m_Turns.begin(), m_Turns.begin() + kTurns);
    const std::vector<Written> written = m_Written;
    Console::Reset();
    SetScreenControlTypes(pPreviousTypes);
    K_ArchiveRegistry::Release(pInterface);

    // The game again with no console: the commands at the same game time, with the frames as
    // recorded and split in two; and once without them, which must play apart.
    for (uint32_t split : {1u, 2u, 0u}) {
        SCOPED_TRACE(split == 1 ? "frames 20 ms apart" : split == 2 ? "frames 10 ms apart" : "no commands");
        EndGame();
        m_Turns.clear();
        m_Draws.clear();
        m_Pass = 0;
        StartSkirmish();
        ASSERT_EQ(Console::GetScreen(), nullptr);
        size_t next = 0;
        for (uint32_t pass = 0; pass < 20000 && m_Turns.size() < kTurns; ++pass) {
            while (split && next < written.size() && written[next].m_Pass == pass) WriteAgain(written[next++].m_Bytes);
            for (uint32_t i = 0; i < (split ? split : 1); ++i) Step(split ? 20 / split : 20);
        }
        ASSERT_GE(m_Turns.size(), kTurns);
        const std::vector<TurnRecord> replayed(m_Turns.begin(), m_Turns.begin() + kTurns);
        if (!split) {
            EXPECT_NE(replayed, driven) << "the console's commands changed nothing";
            continue;
        }
        EXPECT_EQ(next, written.size());
        for (uint32_t turn = 0; turn < kTurns; ++turn) {
            EXPECT_EQ(replayed[turn].m_Sync, driven[turn].m_Sync) << "turn " << turn + 1;
            EXPECT_EQ(replayed[turn].m_Draws, driven[turn].m_Draws) << "turn " << turn + 1;
        }
    }
    ClearFontSets(); // the font sets the console's and the loading screen's layouts loaded
}

// The console's names come from its text tables, read at its set-up: a game whose set-up could
// not read them (their archive not open) leaves the next game's console reading them again, not
// showing empty names for the rest of the process.
TEST_F(InterfaceReplay, AConsoleReadsItsNamesAgainAfterAGameThatCouldNotReadThem) {
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E'); // the demo's texts, as its INI file chooses
    K_ReleaseAllTextTables();     // whatever an earlier test of the process read
    K_ArchiveNode* pTexts = nullptr;
    for (int named : {0, 1}) {
        SCOPED_TRACE(named ? "with the texts' archive" : "without the texts' archive");
        if (named) {
            pTexts = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface_Text.V2E").c_str(), 1, 0);
            ASSERT_NE(pTexts, nullptr);
        }
        StartSkirmish();
        PlayTo(2);
        ASSERT_NE(Console::GetScreen(), nullptr);
        const int32_t local = gPlayerManager.GetLocalPlayerId();
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* pUnit = gUnitManager.GetFirstPlayerUnit(local, cursor);
        ASSERT_NE(pUnit, nullptr);
        const Data_Units* pRow = gDatLoader.FindUnitsRecord(pUnit->m_Type);
        ASSERT_NE(pRow, nullptr);
        K_String name;
        EXPECT_EQ(Console::GetTooltipText(pRow->m_ToolTip, name), named);
        EXPECT_EQ(name.IsEmpty(), !named);
        EndGame();
    }
    K_SetTextTableLanguage(language);
    Console::Reset();
    ClearFontSets(); // the font sets the console's and the loading screen's layouts loaded
    SetScreenControlTypes(pPreviousTypes);
    if (pTexts) K_ArchiveRegistry::Release(pTexts);
    K_ArchiveRegistry::Release(pInterface);
}

} // namespace interface_replay_test
