// What the local player does with the selection stays on this machine but for the commands it
// sends: a skirmish of 2,000 turns played with a busy interface (clicks with and without Shift
// and Ctrl on own and enemy units, boxes, hovers, control-group keys, whole-type selections,
// buildings selected and let go, sorting and pruning, and a while with another local player)
// and the same skirmish with no interface at all, given only the commands the first one sent at
// the same times, agree on every turn: the sync value, every player's replicated selection, the
// units' replicated groups and the alliance bits.
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "net/Turns.h"
#include "units/PlayerSelections.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/ObjectGridTree.h"
#include "world/WorldIndexes.h"

#include <random>
#include <vector>

namespace skirmish_local_selection_test {

using skirmish_test::Skirmish;

constexpr uint32_t kTurns = 2000;

struct Sent {
    uint32_t m_Turn;
    int32_t m_Id, m_Value;
};

// A fake interface: a ray picks the unit whose handle its origin's x names, a rectangle holds
// the units standing inside it on the map, the modifier keys are what the test holds down, and
// every command sent is kept with the turn after which it was sent.
class BusyInterface : public LocalSelectionSeam {
public:
    void SendCommand(int32_t id, int32_t value) override {
        m_Sent.push_back({m_Turn, id, value});
        LocalSelectionSeam::SendCommand(id, value);
    }
    int IsKeyPressed(int32_t key) override { return key == kShift ? m_Shift : m_Ctrl; }
    int HitTestModel(Unit* pUnit, const PickRay& ray) override {
        return uint32_t(pUnit->GetHandle()) == uint32_t(ray.m_Origin.x);
    }
    int IsInScreenRect(Unit* pUnit, const ScreenRect& r) override {
        const K_Vector3& p = pUnit->m_Position;
        return p.x >= r.m_X0 && p.x <= r.m_X1 && p.y >= r.m_Y0 && p.y <= r.m_Y1;
    }
    int GetBuildingOwner(uint32_t building) override {
        const Building* p = gBuildingManager.GetBuildingByHandle(building, 0);
        return p && !p->IsFree() ? p->GetOwner() : -1;
    }

    std::vector<Sent> m_Sent;
    uint32_t m_Turn = 0;
    int m_Shift = 0, m_Ctrl = 0;
};

// Every object in view, for the busy game's picking: the quiet game has none in view.
class WholeView : public GridTreeView {
public:
    void BeginVisibilityPass() override {}
    int TestSphereInView(const K_Vector3&, float, int* pWhollyInside) override {
        *pWhollyInside = 1;
        return 1;
    }
    int IsOnScreen(WorldObject*) override { return 1; }
    void MarkVisible(WorldObject*, uint32_t) override {}
};

// One turn as the game left it: the sync value, each player's replicated selection (handles),
// the units' replicated groups and the alliance bits.
struct TurnState {
    uint32_t m_Sync = 0;
    std::vector<uint32_t> m_Words;
    bool operator==(const TurnState& o) const { return m_Sync == o.m_Sync && m_Words == o.m_Words; }
};

TurnState Capture(uint32_t sync) {
    TurnState s;
    s.m_Sync = sync;
    PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
    for (int player = 0; player < int(kSelectionPlayerCount); ++player) {
        s.m_Words.push_back(0xFFFF0000u | uint32_t(player));
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = selections.GetFirstSelectedUnit(player, cursor); p; p = selections.GetNextSelectedUnit(player, cursor))
            s.m_Words.push_back(uint32_t(p->GetHandle()));
        s.m_Words.push_back(selections.GetPlayerSelectedBuilding(player));
        uint32_t allies = 0;
        if (const Player* pPlayer = gPlayerManager.GetPlayer(player))
            for (int other = 0; other < 10; ++other) allies |= uint32_t(pPlayer->IsAlly(other) != 0) << other;
        s.m_Words.push_back(allies);
    }
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const int group = selections.GetUnitGroup(n->m_Data);
        if (group >= 0) s.m_Words.push_back(uint32_t(n->m_Data->GetHandle()) << 8 | uint32_t(group));
    }
    return s;
}

class SkirmishLocalSelection : public Skirmish {
protected:
    // Every live unit, and player 0's buildings, in list order.
    static std::vector<Unit*> Units() {
        std::vector<Unit*> units;
        for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
            if (!n->m_Data->IsDeadOrDying()) units.push_back(n->m_Data);
        return units;
    }
    static std::vector<uint32_t> OwnBuildings() {
        std::vector<uint32_t> buildings;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(0, cursor); p; p = gBuildingManager.GetNextPlayerBuilding(0, cursor))
            buildings.push_back(uint32_t(p->GetHandle()));
        return buildings;
    }

    // The interface's doings after a turn, drawn from the test's own generator.
    static void Act(BusyInterface& ui, std::mt19937& rng, uint32_t t) {
        SelectionManager& s = gSelectionManager;
        const std::vector<Unit*> units = Units();
        if (units.empty()) return;
        auto any = [&]() { return units[rng() % units.size()]; };
        auto rayAt = [](const Unit* p) { return PickRay{K_Vector3(float(uint32_t(p->GetHandle())), 0.0f, 0.0f), K_Vector3(0.0f, 0.0f, -1.0f)}; };
        ui.m_Shift = ui.m_Ctrl = 0;
        gUnitManager.UpdateHoverAtCursor(rayAt(any()));
        if (t % 23 == 0) s.SetLocalPlayer(1); // another player sits down for a while
        if (t % 23 == 5) s.SetLocalPlayer(0);
        switch (rng() % 9) {
        case 0:
        case 1:
            ui.m_Shift = int(rng() % 3 == 0);
            ui.m_Ctrl = int(rng() % 4 == 0);
            gUnitManager.ClickSelect(rayAt(any()));
            break;
        case 2: {
            const float x = float(rng() % 140), y = float(rng() % 92);
            const ScreenRect box{x, y, x + float(rng() % 40), y + float(rng() % 30)};
            ui.m_Shift = int(rng() % 2);
            gUnitManager.UpdateHoverInRect(rayAt(any()), box);
            gUnitManager.BoxSelect(rayAt(any()), box, int(rng() % 2));
            break;
        }
        case 3: s.AssignGroup(int(rng() % 10)); break;
        case 4: s.AddToGroup(int(rng() % 10)); break;
        case 5: s.SelectGroup(int(rng() % 10)); break;
        case 6: gUnitManager.SelectAllLike(any()); break;
        case 7: {
            const std::vector<uint32_t> buildings = OwnBuildings();
            if (!buildings.empty() && rng() % 2) s.SelectBuilding(buildings[rng() % buildings.size()]);
            else s.DeselectBuilding(int(rng() % 2));
            break;
        }
        default:
            s.SortSelection();
            s.PruneHiddenSelection();
            if (rng() % 5 == 0) s.ClearHover();
            break;
        }
        ui.m_Shift = ui.m_Ctrl = 0;
    }

    // With an interface the commands it sends are kept; without one the kept commands are sent
    // again at the same turns, as the peer that had them from the network would run them.
    std::vector<TurnState> PlayOut(BusyInterface* pInterface, const std::vector<Sent>* pReplay) {
        std::vector<TurnState> turns;
        StartSkirmish();
        gTurns.SetEndChecksEnabled(0); // played out whoever wins
        LocalSelectionSeam* pPrevious = &gSelectionManager.GetSeam();
        if (pInterface) gSelectionManager.SetSeam(pInterface);
        std::mt19937 rng(2829);
        LocalSelectionSeam plain;
        size_t next = 0;
        std::vector<uint32_t> values;
        for (uint32_t t = 1; t <= kTurns && gInGameMarker.IsSet(); ++t) {
            values = Play(t, {100}, values);
            if (values.size() < t) break;
            turns.push_back(Capture(values[t - 1]));
            if (pInterface) {
                pInterface->m_Turn = t;
                GridTreeView* pView = gObjectGridTree.GetView();
                gObjectGridTree.SetView(&m_Whole);
                gObjectGridTree.UpdateBounds();
                gObjectGridTree.FindVisible();
                Act(*pInterface, rng, t);
                gObjectGridTree.SetView(pView);
            } else {
                for (; pReplay && next < pReplay->size() && (*pReplay)[next].m_Turn == t; ++next)
                    plain.SendCommand((*pReplay)[next].m_Id, (*pReplay)[next].m_Value);
            }
        }
        gSelectionManager.SetSeam(pPrevious);
        gSelectionManager.SetLocalPlayer(0);
        gTurns.SetEndChecksEnabled(1);
        EndGame();
        return turns;
    }

    WholeView m_Whole;
};

TEST_F(SkirmishLocalSelection, ABusyInterfaceChangesTheGameOnlyThroughItsCommands) {
    BusyInterface ui;
    const std::vector<TurnState> busy = PlayOut(&ui, nullptr);
    ASSERT_EQ(busy.size(), size_t(kTurns)) << "the game ended early";
    uint32_t kinds[24] = {};
    for (const Sent& s : ui.m_Sent)
        if (s.m_Id >= 0 && s.m_Id < 24) ++kinds[s.m_Id];
    for (int id : {0, 1, 2, 21, 22, 23}) EXPECT_GT(kinds[id], 0u) << "command " << id << " was never sent";
    const std::vector<TurnState> quiet = PlayOut(nullptr, &ui.m_Sent);
    ASSERT_EQ(quiet.size(), busy.size());
    for (size_t t = 0; t < busy.size(); ++t) {
        ASSERT_EQ(quiet[t].m_Sync, busy[t].m_Sync) << "turn " << t + 1;
        ASSERT_EQ(quiet[t].m_Words, busy[t].m_Words) << "the selections, groups or alliances of turn " << t + 1;
    }
    // The interface did change the replicated side: some turn holds a selection.
    size_t longest = 0;
    for (const TurnState& s : busy) longest = std::max(longest, s.m_Words.size());
    EXPECT_GT(longest, size_t(4 * kSelectionPlayerCount));
}

} // namespace skirmish_local_selection_test
