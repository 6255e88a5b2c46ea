// A game loaded from a save goes on as the unsaved game does, turn by turn and unit by unit,
// once it is handed what the file leaves out on purpose: the random streams' positions (a load
// seeds them again), the weather's timers and target (a load picks a new target) and the map
// spawner's timers (a load starts them at its own time, which moves the wild creatures' reaction
// passes) and where each player's idle-peasant search stands in its round (a load starts it at
// the list's head, so a computer player takes another idle peasant). A unit word a load loses
// shows as the first turn, unit and image word that differ.
#include "game/SaveCarryOver.h"
#include "SkirmishFixture.h"

#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "buildings/MapSpawner.h"
#include "platform/UserData.h"
#include "units/UnitOrderSyncRecord.h"
#include "units/UnitSyncImage.h"
#include "world/GameGlobals.h"
#include "world/PathingGroup.h"
#include "world/Weather.h"

#include <cstring>
#include <map>
#include <sstream>

using namespace skirmish_test;

namespace {

// One turn of the game as the sync check sees it, unit by unit (by handle) and building by
// building, with the list orders the turn walks.
struct TurnImage {
    std::map<uint32_t, std::vector<uint8_t>> m_Units; // image bytes then order records' checksum
    std::vector<uint32_t> m_UnitOrder;
    std::map<uint32_t, std::string> m_Notes;
    uint32_t m_Buildings = 0;
    std::vector<uint32_t> m_Draws;
    std::vector<uint32_t> m_Groups; // the active groups by their first members
};

TurnImage CaptureTurn() {
    TurnImage t;
    UnitSyncImage image;
    UnitOrderSyncRecord record;
    for (K_List<Unit*>::Node* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        Unit& u = *p->m_Data;
        u.BuildSyncImage(image);
        std::vector<uint8_t> bytes(image.GetBytes(), image.GetBytes() + kUnitSyncImageBytes);
        uint32_t orders = 0;
        for (uint32_t i = 0; i < u.GetOrderCount(); ++i) {
            const OrderNode* pNode = u.m_OrderHandler.GetOrderByIndex(i);
            if (!pNode) break;
            record.Set(pNode->m_Order);
            orders = record.Checksum(orders);
        }
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(orders >> (8 * k)));
        const PathingGroup* pGroup = u.GetPathingGroup();
        // The group by its first member: pool places may differ, as free-list order is not saved.
        const uint32_t group = pGroup && pGroup->m_Members.GetHeadNode() ? pGroup->m_Members.GetHeadNode()->m_Data : 0u;
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(group >> (8 * k)));
        t.m_Units[u.GetHandle()] = bytes;
        {
            std::ostringstream n;
            n << "type " << u.m_Type << " player " << u.m_Player << " orders";
            for (uint32_t i = 0; i < u.GetOrderCount(); ++i) {
                const OrderNode* pNode = u.m_OrderHandler.GetOrderByIndex(i);
                if (pNode) {
                    n << " " << pNode->m_Order.m_Type << "(";
                    for (int k = 0; k < 4; ++k) n << pNode->m_Order.m_Params[k] << ",";
                    n << ")";
                }
            }
            n << " at " << u.m_Position.x << "," << u.m_Position.y << " group " << group << " party " << u.m_WarParty
              << " path " << (u.m_pPath ? 1 : 0);
            t.m_Notes[u.GetHandle()] = n.str();
        }
        t.m_UnitOrder.push_back(u.GetHandle());
    }
    t.m_Buildings = gBuildingManager.ComputeSyncChecksum(0);
    for (K_Random* r : {&gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                        &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand})
        t.m_Draws.push_back(r->GetDrawCount());
    for (auto* p = gPathingGroupManager.GetActiveGroups().GetHeadNode(); p; p = p->m_pNext)
        t.m_Groups.push_back(p->m_Data->m_Members.GetHeadNode() ? p->m_Data->m_Members.GetHeadNode()->m_Data : 0u);
    return t;
}

std::string Differ(const TurnImage& a, const TurnImage& b) {
    std::ostringstream out;
    for (const auto& [handle, bytes] : a.m_Units) {
        auto it = b.m_Units.find(handle);
        if (it == b.m_Units.end()) {
            out << "unit " << handle << " missing after load; ";
            continue;
        }
        if (bytes != it->second) out << "[" << a.m_Notes.at(handle) << " | " << b.m_Notes.at(handle) << "] ";
        for (size_t i = 0; i < bytes.size(); i += 4)
            if (std::memcmp(&bytes[i], &it->second[i], 4) != 0) {
                uint32_t x = 0, y = 0;
                std::memcpy(&x, &bytes[i], 4);
                std::memcpy(&y, &it->second[i], 4);
                out << "unit " << handle << " word " << (i / 4 + 1) << " " << std::hex << x << " vs " << y
                    << std::dec << "; ";
            }
    }
    for (const auto& [handle, bytes] : b.m_Units)
        if (!a.m_Units.count(handle)) out << "unit " << handle << " only after load; ";
    if (a.m_UnitOrder != b.m_UnitOrder) out << "unit list order; ";
    if (a.m_Buildings != b.m_Buildings) out << "buildings; ";
    for (size_t i = 0; i < a.m_Draws.size(); ++i)
        if (a.m_Draws[i] != b.m_Draws[i])
            out << "stream " << i << " draws " << a.m_Draws[i] << " vs " << b.m_Draws[i] << "; ";
    if (a.m_Groups != b.m_Groups) out << "group list; ";
    return out.str();
}

} // namespace

// (A peasant's harvest clock was such a word: turn 1001 showed the rice it carried.)
TEST_F(Skirmish, ALoadedGameGoesOnTurnByTurnAsTheUnsavedOne) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    const uint32_t saveTurn = 1000, span = 1000;
    StartSkirmish(0);
    std::vector<uint32_t> values = Play(saveTurn, {20});
    ASSERT_EQ(WriteSavedGame(K_String(u"Replay")), 1) << K_GetLastRefusal();
    const save_carry_over::CarryOver kept = save_carry_over::CarryOver::Take();
    std::vector<TurnImage> unsaved;
    for (uint32_t t = saveTurn + 1; t <= saveTurn + span && gInGameMarker.IsSet(); ++t) {
        values = Play(t, {20}, values);
        unsaved.push_back(CaptureTurn());
    }
    ASSERT_EQ(unsaved.size(), size_t(span)) << "the unsaved game ended early";
    if (gInGameMarker.IsSet()) EndGame();
    ASSERT_EQ(LoadSavedGame(K_String(u"Replay")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    kept.Give();
    std::vector<uint32_t> after(saveTurn, 0);
    for (size_t i = 0; i < unsaved.size(); ++i) {
        after = Play(saveTurn + 1 + uint32_t(i), {20}, after);
        const std::string d = Differ(unsaved[i], CaptureTurn());
        ASSERT_TRUE(d.empty()) << "turn " << saveTurn + 1 + i << ": " << d.substr(0, 3000);
    }
    if (gInGameMarker.IsSet()) EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}
