// What the mouse offers over each thing in the started demo skirmish, and what a right click
// then orders: for each case the cursor the hover shows and the bytes of the one command the
// click writes (the same bytes as the command writer gives for that target).
#include "SkirmishFixture.h"

#include "ai/EconomyManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "K_Rasterizer/Rasterizer.h"
#include "frame/WorldRenderWiring.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/TerrainRender.h"
#include "render/VisualBuilding.h"
#include "world/FOW.h"
#include "units/MagicObjectManager.h"
#include "units/SelectionManager.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/ObjectGridTree.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <functional>

namespace skirmish_test {

namespace hover_orders {

constexpr int32_t kPixelX = 400, kPixelY = 200;

// A view straight down on one world point: the pointer's ray meets the ground there.
class PointView : public InterfaceSeams {
public:
    K_Vector3 m_Target;
    int GetPickRay(int32_t, int32_t, PickRay* pRay) override {
        pRay->m_Origin = K_Vector3(m_Target.x, m_Target.y, 500.0f);
        pRay->m_Direction = K_Vector3(0.0f, 0.0f, -1.0f);
        return 1;
    }
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        *pWidth = 800;
        *pHeight = 600;
    }
};

// Every object is in view (the cameras' culling stands aside), so the picks see them all.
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

std::vector<uint8_t> Buffered() {
    uint32_t used = 0;
    const uint8_t* p = gNetCommands.GetContents(&used);
    return std::vector<uint8_t>(p, p + used);
}

// A point of the level's water near `from` (a water region under it), searched outwards.
int FindWater(const K_Vector3& from, K_Vector3* pOut, int32_t* pBody) {
    for (float r = 4.0f; r < 200.0f; r += 2.0f)
        for (int i = 0; i < 64; ++i) {
            const float a = float(i) * 6.2831853f / 64.0f;
            const K_Vector3 p(from.x + r * std::cos(a), from.y + r * std::sin(a), 0.0f);
            int32_t body = 0;
            if (GetTerrainSeam().GetWaterRegionAt(p.x, p.y, body) && body != 0) {
                *pOut = p;
                *pBody = body;
                return 1;
            }
        }
    return 0;
}

} // namespace hover_orders
using namespace hover_orders;

class HoverOrders : public Skirmish {
protected:
    // The buildings drawn (their images picked as the player sees them), or a headless game.
    virtual bool Drawn() const { return false; }
    void SetUp() override {
        Skirmish::SetUp();
        if (HasFatalFailure()) return;
        if (Drawn()) {
            ResetRasterizerForTest();
            DisplayModeSettings settings;
            settings.resolutionIndex = 1;
            settings.colorDepth = 32;
            ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
            ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
        }
        StartSkirmish(0);
        GiveHutAndPeasants(0, 2);
        m_Local = gPlayerManager.GetLocalPlayerId();
        ASSERT_EQ(m_Local, 0);
        m_Start = gPlayerManager.GetPlayer(0)->GetStartPosition();
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
            if (p->IsDeadOrDying() || p->IsCreature()) continue;
            if (p->IsPeasant()) m_Peasants.push_back(p);
            else if (!m_pSoldier) m_pSoldier = p;
        }
        for (int32_t player = 1; player < 10 && !m_pEnemy; ++player) {
            if (!gPlayerManager.AreEnemies(player, 0)) continue;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
                if (!p->IsDeadOrDying() && !p->IsCreature()) {
                    m_pEnemy = p;
                    break;
                }
        }
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
            if (b->IsPeasantHut(1)) m_pHut = b;
        ASSERT_GE(m_Peasants.size(), 2u);
        ASSERT_NE(m_pSoldier, nullptr);
        ASSERT_NE(m_pEnemy, nullptr);
        ASSERT_NE(m_pHut, nullptr);
        SetInterfaceSeams(&m_View);
        gObjectGridTree.SetView(&m_Whole);
        gInterfaceMouse.Start();
        gInterface2D.m_bConsoleActive = 1;
    }
    void TearDown() override {
        SetInterfaceSeams(nullptr);
        gObjectGridTree.SetView(nullptr);
        if (Drawn()) {
            EndGame();
            RemoveUnitDrawing();
            TerrainRender::Shutdown();
            ResetRasterizerForTest();
        }
        Skirmish::TearDown();
    }
    void Select(std::initializer_list<Unit*> units) {
        gSelectionManager.DeselectAllUnits();
        gSelectionManager.DeselectBuilding(1);
        for (Unit* p : units) gSelectionManager.SelectUnit(p);
    }
    // The pointer over the point: the hover cursor, then a right click's commands.
    int32_t Hover(const K_Vector3& at) {
        m_View.m_Target = at;
        gObjectGridTree.UpdateBounds();
        gObjectGridTree.FindVisible();
        gInterfaceMouse.m_PointerX = kPixelX;
        gInterfaceMouse.m_PointerY = kPixelY;
        gInterfaceMouse.m_HoverCursor = gInterfaceMouse.EvaluateHover(0);
        return gInterfaceMouse.m_HoverCursor;
    }
    std::vector<uint8_t> RightClick() {
        gNetCommands.Clear();
        gInterfaceMouse.OnRightDown(kPixelX, kPixelY, 0);
        gInterfaceMouse.OnRightUp(kPixelX, kPixelY, 0);
        std::vector<uint8_t> bytes = Buffered();
        gNetCommands.Clear();
        return bytes;
    }
    template <class Write> static std::vector<uint8_t> Expected(Write write) {
        gNetCommands.Clear();
        write();
        std::vector<uint8_t> bytes = Buffered();
        gNetCommands.Clear();
        return bytes;
    }
    K_Vector3 Near(float dx, float dy) const { return K_Vector3(m_Start.x + dx, m_Start.y + dy, 0.0f); }
    Object* MakeObject(int32_t type, const K_Vector3& at) {
        const float z = GetGameLevelMap().GetTerrain()->GetHeight(at.x, at.y);
        return gObjectManager.CreateObject(type, -1, K_Matrix(K_Vector3(at.x, at.y, z)), -1);
    }

    PointView m_View;
    WholeView m_Whole;
    int32_t m_Local = -1;
    K_Vector3 m_Start;
    std::vector<Unit*> m_Peasants;
    Unit* m_pSoldier = nullptr;
    Unit* m_pEnemy = nullptr;
    Building* m_pHut = nullptr;
};

TEST_F(HoverOrders, EachThingUnderThePointerShowsItsCursorAndTheClickWritesItsCommand) {
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    Unit* pPeasant = m_Peasants[0];
    Object* pField = MakeObject(kObjectTypeRiceField, Near(-14.0f, 8.0f));
    Object* pBoulder = MakeObject(kObjectTypeBoulder41, Near(8.0f, 14.0f));
    Building* pWell = MakeCompleteBuilding(AIWellType(clan), 14.0f, -14.0f);
    ASSERT_NE(pField, nullptr);
    ASSERT_NE(pBoulder, nullptr);
    ASSERT_NE(pWell, nullptr);
    if (!pField->HasRiceAnyClaim() && pField->m_pTypeRecord) pField->m_Amount = IntToFixed(pField->m_pTypeRecord->m_MaxAmount);
    ASSERT_TRUE(pField->HasRiceAnyClaim()) << "the new field has no rice";
    // A horse to ride and a wild one to lead to a stable, nobody's.
    auto onGround = [](K_Vector3 p) {
        p.z = GetGameLevelMap().GetTerrain()->GetHeight(p.x, p.y);
        return p;
    };
    Unit* pHorse = gUnitManager.CreateUnit(79, 9, onGround(Near(-6.0f, 16.0f)), K_Quaternion(), -1);
    Unit* pWild = gUnitManager.CreateUnit(81, 9, onGround(Near(-18.0f, -6.0f)), K_Quaternion(), -1);
    ASSERT_NE(pHorse, nullptr);
    ASSERT_NE(pWild, nullptr);
    K_Vector3 water;
    int32_t body = 0;
    ASSERT_TRUE(FindWater(m_Start, &water, &body)) << "no water on the level";
    Play(2, {100});
    // Open ground: no object, building or water within a few units.
    K_Vector3 ground;
    int open = 0;
    for (int i = 0; i < 64 && !open; ++i) {
        ground = Near(float(i % 8) * 3.0f - 12.0f, float(i / 8) * 3.0f - 24.0f);
        int32_t wet = 0;
        open = !GetTerrainSeam().GetWaterRegionAt(ground.x, ground.y, wet);
        K_List<Object*>::Node* at = nullptr;
        for (Object* p = gObjectManager.FirstObject(at); p && open; p = gObjectManager.NextObject(at))
            open = std::fabs(p->m_Position.x - ground.x) + std::fabs(p->m_Position.y - ground.y) > 8.0f;
        for (Building* b : {m_pHut, pWell}) {
            K_Vector3 nearest;
            open = open && b->DistanceToFootprint(ground, nearest) > 3.0f;
        }
    }
    ASSERT_TRUE(open) << "no open ground near the start";
    const K_Vector3 hutAt = m_pHut->m_Position, wellAt = pWell->m_Position;

    const struct {
        const char* what;
        std::function<void()> prepare;
        K_Vector3 at;
        int32_t cursor;
        std::function<void()> expected; // writes the command the click should write
    } cases[] = {
        {"a peasant over open ground moves there", [&] { Select({pPeasant}); }, ground, 25,
         [&] { gNetCommands.WriteMoveCommand(0, ground.x, ground.y); }},
        {"a peasant over a rice field harvests it", [&] { Select({pPeasant}); }, pField->m_Position, 33,
         [&] { gNetCommands.WriteObjectTargetCommand(0, pField, 0); }},
        {"a peasant over water fetches water of that body", [&] { Select({pPeasant}); }, water, 52,
         [&] { gNetCommands.WriteFetchWaterCommand(0, uint16_t(body), water.x, water.y); }},
        {"a peasant over a well draws water there", [&] { Select({pPeasant}); }, wellAt, 52,
         [&] { gNetCommands.WriteBuildingTargetCommand(0, pWell, wellAt.x, wellAt.y, 0); }},
        {"a peasant carrying rice over the hut delivers it",
         [&] { Select({pPeasant}); pPeasant->m_CarriedRice = 1000; }, hutAt, 31,
         [&] { gNetCommands.WriteBuildingTargetCommand(0, m_pHut, hutAt.x, hutAt.y, 0); }},
        {"a peasant carrying water over the hut delivers it",
         [&] { Select({pPeasant}); pPeasant->m_CarriedRice = 0; pPeasant->m_CarriedWater = 1000; }, hutAt, 32,
         [&] { gNetCommands.WriteBuildingTargetCommand(0, m_pHut, hutAt.x, hutAt.y, 0); }},
        {"a peasant over a damaged hut repairs it",
         [&] { Select({pPeasant}); pPeasant->m_CarriedWater = 0; m_pHut->m_HitPoints -= IntToFixed(5); }, hutAt, 29,
         [&] { gNetCommands.WriteBuildingTargetCommand(0, m_pHut, hutAt.x, hutAt.y, 0); }},
        {"a soldier over a boulder at rest pushes it", [&] { Select({m_pSoldier}); }, pBoulder->m_Position, 28,
         [&] { gNetCommands.WriteObjectTargetCommand(0, pBoulder, 0); }},
        {"a soldier over the well walks to it", [&] { Select({m_pSoldier}); }, wellAt, 25,
         [&] { gNetCommands.WriteMoveCommand(0, wellAt.x, wellAt.y); }},
        {"a soldier over a horse mounts it", [&] { Select({m_pSoldier}); }, pHorse->m_Position, 34,
         [&] { gNetCommands.WriteUnitTargetCommand(0, pHorse); }},
        {"a peasant over a wild horse claims it", [&] { Select({pPeasant}); }, pWild->m_Position, 48,
         [&] { gNetCommands.WriteUnitTargetCommand(0, pWild); }},
        {"the hut over a rice field sends its peasants there",
         [&] { Select({}); gSelectionManager.SelectBuilding(m_pHut->GetHandle()); }, pField->m_Position, 33,
         [&] { gNetCommands.WriteObjectTargetCommand(0, pField, 0); }},
        {"the hut over water sends its peasants for water",
         [&] { Select({}); gSelectionManager.SelectBuilding(m_pHut->GetHandle()); }, water, 52,
         [&] { gNetCommands.WriteFetchWaterCommand(0, uint16_t(body), water.x, water.y); }},
    };
    for (const auto& c : cases) {
        c.prepare();
        EXPECT_EQ(Hover(c.at), c.cursor) << c.what;
        const std::vector<uint8_t> expected = Expected(c.expected);
        EXPECT_EQ(RightClick(), expected) << c.what;
    }
}

// A watchtower's occupant crosses to another empty tower of the player's: with the manned tower
// selected, the empty one under the pointer shows the enter cursor and the click targets it.
TEST_F(HoverOrders, AWatchtowersOccupantCrossesToAnEmptyTower) {
    Building* pManned = MakeCompleteBuilding(53, -16.0f, 16.0f);
    Building* pEmpty = MakeCompleteBuilding(53, 16.0f, 16.0f);
    ASSERT_NE(pManned, nullptr);
    ASSERT_NE(pEmpty, nullptr);
    pManned->SetOccupant(m_pSoldier->GetHandle());
    Select({});
    gSelectionManager.SelectBuilding(pManned->GetHandle());
    const K_Vector3 at = pEmpty->m_Position;
    EXPECT_EQ(Hover(at), 49);
    EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteBuildingTargetCommand(0, pEmpty, at.x, at.y, 0); }));
    // Over open ground the crossing is not offered.
    EXPECT_NE(Hover(Near(0.0f, 30.0f)), 49);

    // A third tower's occupant is sent across to the empty one by the same click: while it is on
    // its way the empty tower is busy, and no other crossing is offered there (the click is the
    // building's own, as over any other building).
    Building* pThird = MakeCompleteBuilding(53, 0.0f, 24.0f);
    ASSERT_NE(pThird, nullptr);
    Unit* pCrossing = m_Peasants[1];
    ASSERT_EQ(pCrossing->EnterTower(pThird->GetHandle()), 1);
    Select({});
    gSelectionManager.SelectBuilding(pThird->GetHandle());
    ASSERT_EQ(Hover(at), 49);
    gInterfaceMouse.OnRightDown(kPixelX, kPixelY, 0);
    gInterfaceMouse.OnRightUp(kPixelX, kPixelY, 0);
    Play(3, {100});
    ASSERT_EQ(pCrossing->GetCurrentOrderType(), UnitOrders_TeleportWatchtower);
    ASSERT_EQ(pEmpty->m_Occupant, uint32_t(kNoHandle)) << "still on its way";
    Select({});
    gSelectionManager.SelectBuilding(pManned->GetHandle());
    EXPECT_EQ(Hover(at), 17);
    EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteBuildingTargetCommand(0, pEmpty, at.x, at.y, 0); }));
    Play(20, {100});
    EXPECT_EQ(pEmpty->m_Occupant, uint32_t(pCrossing->GetHandle())) << "arrived";
    EXPECT_NE(Hover(at), 49) << "a manned tower is no crossing";
    pManned->SetOccupant(kNoHandle);
}

// Peasants over a standing training building, the player's own or an ally's, are sent in to be
// trained; an unfinished one is built and an ally's damaged one mended instead (the repair
// cursor); each click targets the building.
TEST_F(HoverOrders, PeasantsOverATrainingBuildingAreSentInToTrain) {
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    int32_t type = -1;
    for (int32_t t = 0; t < 111 && type == -1; ++t) {
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(t);
        if (pRow && pRow->m_Clan == clan && pRow->m_TrainsUnits != 0) type = t;
    }
    ASSERT_NE(type, -1) << "the clan has a training building";
    Building* pOwn = MakeCompleteBuilding(type, -16.0f, -16.0f);
    Building* pAllied = MakeCompleteBuilding(type, 16.0f, -16.0f);
    Building* pSite = gBuildingManager.CreateBuilding(type, 0, -1, kBuildingUnderConstruction);
    ASSERT_TRUE(pOwn && pAllied && pSite);
    const K_Vector3 siteAt = Near(0.0f, -30.0f);
    pSite->SetPosition(siteAt.x, siteAt.y, GetGameLevelMap().GetTerrain()->GetHeight(siteAt.x, siteAt.y));
    const int32_t ally = m_pEnemy->m_Player;
    Player* pLocal = gPlayerManager.GetPlayer(0);
    Player* pAlly = gPlayerManager.GetPlayer(ally);
    pLocal->SetAlly(ally), pAlly->SetAlly(0);
    gBuildingManager.ChangeOwner(pAllied, ally);
    Play(1, {100});
    auto target = [](Building* b) {
        return [b] { gNetCommands.WriteBuildingTargetCommand(0, b, b->m_Position.x, b->m_Position.y, 0); };
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        Building* pBuilding;
        int32_t cursor;
    } cases[] = {
        {"the player's own", [] {}, pOwn, 11},
        {"an unfinished one of the player's", [] {}, pSite, 29},
        {"an ally's", [] {}, pAllied, 11},
        {"an ally's damaged one", [&] { pAllied->m_HitPoints -= IntToFixed(5); }, pAllied, 29},
    };
    for (const auto& c : cases) {
        c.prepare();
        Select({m_Peasants[0]});
        EXPECT_EQ(Hover(c.pBuilding->m_Position), c.cursor) << c.what;
        EXPECT_EQ(RightClick(), Expected(target(c.pBuilding))) << c.what;
    }
    Select({m_pSoldier});
    EXPECT_NE(Hover(pOwn->m_Position), 11) << "only peasants are sent in";
    pLocal->ClearAlly(ally), pAlly->ClearAlly(0);
}

// Choosing where a building's docked units go: a building other than type 3 takes ground within
// its owner's clan radius and not at the building itself; the click writes nothing for it (only
// type 3 sends its units) and ends the choice.
TEST_F(HoverOrders, ADockingTargetLiesWithinTheClansRadius) {
    ASSERT_FALSE(m_pHut->IsType3());
    const Data_Clans* pClan = gDatLoader.FindClansRecord(gPlayerManager.GetPlayer(0)->GetClan());
    ASSERT_NE(pClan, nullptr);
    const float r = pClan->m_DockingTargetRadius;
    ASSERT_GT(r, 4.0f) << "the demo clans give a docking radius";
    const K_Vector3 at = m_pHut->m_Position;
    const struct {
        const char* what;
        float dx;
        int32_t cursor;
    } cases[] = {
        {"at the building", 1.0f, 27},
        {"within the radius", r * 0.5f, 14},
        {"past the radius", r + 2.0f, 27},
    };
    for (const auto& c : cases) {
        Select({});
        gSelectionManager.SelectBuilding(m_pHut->GetHandle());
        gInterface2D.SetTargetMode(4, 1);
        EXPECT_EQ(Hover(K_Vector3(at.x + c.dx, at.y, 0.0f)), c.cursor) << c.what;
        EXPECT_TRUE(RightClick().empty()) << c.what;
    }
    gInterface2D.SetTargetMode(4, 0);
}

// Stables: a peasant that claimed a horse brings it into a stable with room; one without a horse
// takes one out of a stable that holds some; each click targets the stable.
TEST_F(HoverOrders, PeasantsBringHorsesToStablesAndTakeThemOut) {
    Building* pStable = MakeCompleteBuilding(68, -16.0f, 16.0f);
    ASSERT_NE(pStable, nullptr);
    ASSERT_TRUE(pStable->IsStableEmpty());
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, Near(-8.0f, 20.0f), K_Quaternion(), -1);
    ASSERT_NE(pHorse, nullptr);
    Unit* pLeading = m_Peasants[0];
    Unit* pWalking = m_Peasants[1];
    pLeading->ClaimHorse(pHorse);
    const K_Vector3 at = pStable->m_Position;
    auto target = [&] { gNetCommands.WriteBuildingTargetCommand(0, pStable, at.x, at.y, 0); };

    Select({pLeading});
    EXPECT_EQ(Hover(at), 46) << "a horse brought in";
    EXPECT_EQ(RightClick(), Expected(target));
    Select({pWalking});
    EXPECT_NE(Hover(at), 34) << "nothing to take out of an empty stable";

    ASSERT_EQ(pStable->AddHorse(pHorse), 1);
    EXPECT_EQ(Hover(at), 34) << "a horse taken out";
    EXPECT_EQ(RightClick(), Expected(target));
}

// A unit of the healing kind heals a wounded ally; one of the kind that tends the dead goes to a
// fallen unit. (No demo unit type is of either kind: the soldier's type is made one for the test.)
TEST_F(HoverOrders, HealersHealWoundedAlliesAndTheDeadAreTended) {
    Data_Units* pRow = const_cast<Data_Units*>(m_pSoldier->GetTypeRecord());
    ASSERT_NE(pRow, nullptr);
    const Data_Units saved = *pRow;
    struct Restore {
        Data_Units* pRow;
        Data_Units saved;
        ~Restore() { *pRow = saved; }
    } restore{pRow, saved};
    Unit* pWounded = m_Peasants[1];
    pWounded->m_Health = IntToFixed(pWounded->GetMaxHealth(pWounded) / 2);
    const struct {
        const char* what;
        int32_t kind, ability;
        int32_t cursor;
        std::function<void()> expected;
    } cases[] = {
        {"a healer over a wounded ally heals it", 1, 4, 20, [&] { gNetCommands.WriteAbilityOnUnitCommand(0, pWounded); }},
        {"a soldier over a wounded ally walks there", saved.m_AICategory, saved.m_SpecialCommand[0], 25,
         [&] { gNetCommands.WriteMoveCommand(0, pWounded->m_Position.x, pWounded->m_Position.y); }},
    };
    for (const auto& c : cases) {
        pRow->m_AICategory = c.kind;
        pRow->m_SpecialCommand[0] = c.ability;
        Select({m_pSoldier});
        EXPECT_EQ(Hover(pWounded->m_Position), c.cursor) << c.what;
        EXPECT_EQ(RightClick(), Expected(c.expected)) << c.what;
    }

    pWounded->Kill();
    Play(1, {100});
    ASSERT_TRUE(pWounded->IsDeadOrDying());
    // Over the fallen: the kind that tends the dead, and in expansion games the raiser (type 130;
    // the soldier is made one), each goes to it; anyone else walks there.
    const int32_t type = m_pSoldier->m_Type;
    const struct {
        const char* what;
        int32_t kind, type, expansion;
        int32_t cursor;
        std::function<void()> expected;
    } dead[] = {
        {"one that tends the dead", 19, type, 0, 23, [&] { gNetCommands.WriteUnitTargetCommand(0, pWounded); }},
        {"a raiser", saved.m_AICategory, 130, 1, 54, [&] { gNetCommands.WriteUnitTargetCommand(0, pWounded); }},
        {"a raiser outside the expansion", saved.m_AICategory, 130, 0, 25,
         [&] { gNetCommands.WriteMoveCommand(0, pWounded->m_Position.x, pWounded->m_Position.y); }},
    };
    for (const auto& c : dead) {
        pRow->m_AICategory = c.kind;
        Select({m_pSoldier});
        m_pSoldier->m_Type = c.type;
        gInterface2D.m_bExpansion = c.expansion;
        EXPECT_EQ(Hover(pWounded->m_Position), c.cursor) << c.what;
        EXPECT_EQ(RightClick(), Expected(c.expected)) << c.what;
        m_pSoldier->m_Type = type;
    }
    gInterface2D.m_bExpansion = 0;
}

// Unit orders that hang on the types' flags: a type that takes units in over an own unit of a
// type that may be taken in (kind 2 only while its type offers the gear it would gain); a bearer
// over an ally of its own player with room for a bound unit (expansion games); a type that leads
// horses out over a herd stable that holds some; an enemy inside a building is no target. The
// demo's types have none of these flags: the soldier's and the peasant's rows are given them.
TEST_F(HoverOrders, TypeFlagsTakeUnitsInHandBoundUnitsOverAndLeadTheHerdOut) {
    Unit* pPeasant = m_Peasants[0];
    Data_Units* pRow = const_cast<Data_Units*>(m_pSoldier->GetTypeRecord());
    Data_Units* pPeasantRow = const_cast<Data_Units*>(pPeasant->GetTypeRecord());
    ASSERT_NE(pRow, nullptr);
    ASSERT_NE(pPeasantRow, nullptr);
    ASSERT_NE(pRow, pPeasantRow);
    struct Restore {
        Data_Units *pA, *pB;
        Data_Units a, b;
        int32_t type;
        Unit* pUnit;
        ~Restore() {
            *pA = a, *pB = b;
            pUnit->m_Type = type;
            gInterface2D.m_bExpansion = 0;
        }
    } restore{pRow, pPeasantRow, *pRow, *pPeasantRow, m_pSoldier->m_Type, m_pSoldier};
    Building* pStable = MakeCompleteBuilding(68, -16.0f, 16.0f);
    ASSERT_NE(pStable, nullptr);
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, Near(-8.0f, 20.0f), K_Quaternion(), -1);
    ASSERT_NE(pHorse, nullptr);
    ASSERT_EQ(pStable->AddHorse(pHorse), 1);
    Unit* pBound = gUnitManager.CreateUnit(82, 0, Near(4.0f, -20.0f), K_Quaternion(), -1);
    ASSERT_NE(pBound, nullptr);
    Play(1, {100});
    const K_Vector3 at = pPeasant->m_Position, stableAt = pStable->m_Position;
    auto moveThere = [&] { gNetCommands.WriteMoveCommand(0, at.x, at.y); };
    auto target = [&] { gNetCommands.WriteUnitTargetCommand(0, pPeasant); };
    const struct {
        const char* what;
        std::function<void()> prepare;
        K_Vector3 at;
        int32_t cursor;
        std::function<void()> expected;
    } cases[] = {
        {"a taking-in type over an own unit that may be taken in",
         [&] { pRow->m_ActionFlag = 1, pRow->m_AICategory = 0, pPeasantRow->m_ActionTargetFlag = 1; }, at, 10, target},
        {"a unit whose type may not be taken in is walked to",
         [&] { pPeasantRow->m_ActionTargetFlag = 0; }, at, 25, moveThere},
        {"kind 2 without the gear that taking in gives",
         [&] {
             pPeasantRow->m_ActionTargetFlag = 1, pRow->m_AICategory = 2;
             ASSERT_EQ(m_pSoldier->FindRiziruGearOfKind(6), nullptr);
         },
         at, 25, moveThere},
        {"a bearer with a bound unit over an ally of kind 5 with room",
         [&] {
             *pRow = restore.a, pPeasantRow->m_ActionTargetFlag = 0;
             pPeasantRow->m_AICategory = 5, pPeasantRow->m_FollowerCapacity = 1;
             m_pSoldier->m_Type = 142;
             m_pSoldier->m_Followers.AddTail(pBound);
             gInterface2D.m_bExpansion = 1;
         },
         at, 56, [&] { gNetCommands.WriteTransferFollower(pPeasant); }},
        {"a bearer over an ally that has no room", [&] { pPeasantRow->m_FollowerCapacity = 0; }, at, 25, moveThere},
        {"a bearer outside the expansion", [&] { pPeasantRow->m_FollowerCapacity = 1, gInterface2D.m_bExpansion = 0; }, at, 25,
         moveThere},
        {"a type that leads horses out over a herd stable",
         [&] {
             m_pSoldier->m_Followers.RemoveAll();
             m_pSoldier->m_Type = restore.type;
             *pPeasantRow = restore.b;
             pRow->m_FollowerCapacity = 2;
         },
         stableAt, 18, [&] { gNetCommands.WriteBuildingTargetCommand(0, pStable, stableAt.x, stableAt.y, 0); }},
    };
    for (const auto& c : cases) {
        c.prepare();
        Select({m_pSoldier});
        EXPECT_EQ(Hover(c.at), c.cursor) << c.what;
        EXPECT_EQ(RightClick(), Expected(c.expected)) << c.what;
    }
    pRow->m_FollowerCapacity = 0;
    EXPECT_NE(Hover(stableAt), 18) << "a type that leads no horses out";
    EXPECT_NE(Hover(stableAt), 34) << "riders take no horse from a herd stable";

    // An enemy inside a building: no attack on the unit itself.
    const K_Vector3 enemyAt = m_pEnemy->m_Position;
    m_pEnemy->m_Garrisoned = 1;
    const int32_t inside = Hover(enemyAt);
    m_pEnemy->m_Garrisoned = 0;
    EXPECT_FALSE(inside >= 1 && inside <= 8) << inside;
    const int32_t outside = Hover(enemyAt);
    EXPECT_TRUE(outside >= 1 && outside <= 8) << outside;
}

// A foe's magic object that takes damage is attacked: the attack cursor over it, the click writes
// the magic-object target command, also with the console's attack order pending; an ally's is
// walked to.
TEST_F(HoverOrders, AFoesMagicObjectIsAttacked) {
    const K_Vector3 at = Near(-12.0f, -20.0f);
    MagicObject* pShrine = gMagicObjectManager.CreateMagicObject(1, m_pEnemy->m_Player, K_Quaternion(), at, -1);
    ASSERT_NE(pShrine, nullptr);
    ASSERT_TRUE(pShrine->IsTargetable()) << "demo magic object type 1 takes damage";
    Play(1, {100});
    Select({m_pSoldier});
    const int32_t cursor = Hover(pShrine->m_Position);
    EXPECT_TRUE(cursor >= 1 && cursor <= 8) << cursor;
    auto attack = [&] { gNetCommands.WriteMagicObjectTargetCommand(0, pShrine); };
    EXPECT_EQ(RightClick(), Expected(attack));
    gInterfaceMouse.m_bAttackPending = 1;
    EXPECT_EQ(RightClick(), Expected(attack)) << "with the attack order pending";
    EXPECT_EQ(gInterfaceMouse.m_bAttackPending, 0);

    MagicObject* pOwn = gMagicObjectManager.CreateMagicObject(1, 0, K_Quaternion(), Near(12.0f, -20.0f), -1);
    ASSERT_NE(pOwn, nullptr);
    const K_Vector3 ownAt = pOwn->m_Position;
    EXPECT_EQ(Hover(ownAt), 25);
    EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteMoveCommand(0, ownAt.x, ownAt.y); }));
}

// An enemy under the pointer is attacked; with the console's attack order pending, a boulder
// under the pointer is attacked as an object and a tree that can be felled as a static object.
TEST_F(HoverOrders, EnemiesAreAttackedAndAPendingAttackStrikesAnObject) {
    Object* pBoulder = MakeObject(kObjectTypeBoulder41, Near(8.0f, 14.0f));
    ASSERT_NE(pBoulder, nullptr);
    Play(1, {100});
    Select({m_pSoldier});
    const int32_t cursor = Hover(m_pEnemy->m_Position);
    EXPECT_GE(cursor, 1);
    EXPECT_LE(cursor, 8);
    EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteUnitTargetCommand(0, m_pEnemy); }));

    Hover(pBoulder->m_Position);
    gInterfaceMouse.m_bAttackPending = 1;
    EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteAttackObjectCommand(0, pBoulder); }));
    EXPECT_EQ(gInterfaceMouse.m_bAttackPending, 0);

    StaticObject* pTree = nullptr;
    K_List<StaticObject*>::Node* at = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(at); p && !pTree; p = gStaticObjectManager.NextObject(at))
        if (p->IsDestructible() && !p->IsDead() && gStaticObjectManager.FindStaticObjectAt(p->m_Position.x, p->m_Position.y) == p)
            pTree = p;
    ASSERT_NE(pTree, nullptr) << "the level has nothing to fell";
    gInterfaceMouse.m_bAttackPending = 1;
    const int32_t felling = Hover(pTree->m_Position);
    EXPECT_TRUE(felling == 8 || (felling >= 1 && felling <= 7) || felling == 57 || felling == 58) << felling;
    EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteAttackStaticObjectCommand(0, pTree); }));
}

// With a training building selected, another standing building of the player's where the units
// it turns out have a use shows the enter cursor: one that trains them further, or one that fits
// them with battle gear their type takes up. Elsewhere the building's own move. The click is the
// building's own on the other (its units go in there from the rally point). No demo building
// does either for another: the rows are given the pairs and the gear for the test.
TEST_F(HoverOrders, ABuildingsUnitsHaveAUseInAnotherBuilding) {
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    const Data_Buildings* pTrainerRow = nullptr;
    for (int32_t t = 0; t < 111 && !pTrainerRow; ++t) {
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(t);
        if (pRow && pRow->m_Clan == clan && pRow->m_TrainsUnits != 0 && pRow->m_Training[0].m_UnitOut >= 0) pTrainerRow = pRow;
    }
    ASSERT_NE(pTrainerRow, nullptr);
    const int32_t trained = pTrainerRow->m_Training[0].m_UnitOut;
    constexpr int32_t kGearShop = 30, kShopGear = 3; // the shop's gear kind 12: the demo's gear 3
    ASSERT_EQ(gDatLoader.FindRiziruGearRecord(kShopGear)->m_GearKind, 12);
    Building* pTrainer = MakeCompleteBuilding(pTrainerRow->m_Id, -16.0f, -16.0f);
    Building* pShop = MakeCompleteBuilding(kGearShop, 16.0f, -16.0f);
    ASSERT_TRUE(pTrainer && pShop);
    Data_Buildings* pShopRow = const_cast<Data_Buildings*>(gDatLoader.FindBuildingsRecord(kGearShop));
    Data_Units* pUnitRow = const_cast<Data_Units*>(gDatLoader.FindUnitsRecord(trained));
    ASSERT_TRUE(pShopRow && pUnitRow);
    struct Restore {
        Data_Buildings* pShop;
        Data_Units* pUnit;
        Data_Buildings shop;
        Data_Units unit;
        ~Restore() { *pShop = shop, *pUnit = unit; }
    } restore{pShopRow, pUnitRow, *pShopRow, *pUnitRow};
    for (auto& pair : pShopRow->m_Training) pair.m_UnitIn = -1;
    const K_Vector3 at = pShop->m_Position;
    const struct {
        const char* what;
        std::function<void()> prepare;
        int32_t cursor;
    } cases[] = {
        {"a building with no use for them", [] {}, 17},
        {"one that trains them further", [&] { pShopRow->m_Training[0].m_UnitIn = trained; }, 49},
        {"one that fits them with gear their type takes up",
         [&] { pShopRow->m_Training[0].m_UnitIn = -1, pUnitRow->m_RiziruGear[2] = kShopGear; }, 49},
        {"gear of another kind", [&] { pUnitRow->m_RiziruGear[2] = 1; }, 17},
    };
    for (const auto& c : cases) {
        c.prepare();
        Select({});
        gSelectionManager.SelectBuilding(pTrainer->GetHandle());
        EXPECT_EQ(Hover(at), c.cursor) << c.what;
        EXPECT_EQ(RightClick(), Expected([&] { gNetCommands.WriteBuildingTargetCommand(0, pShop, at.x, at.y, 0); }))
            << c.what;
    }
}

class HoverOrdersDrawn : public HoverOrders {
protected:
    bool Drawn() const override { return true; }
};

// A peasant sent to lay a building where its player sees nothing leaves that player the planned
// building's image. Once the plan is dropped, a peasant over the image is sent to lay it again
// (the repair cursor; the click places the same building at the same place, as it was planned);
// a soldier over it walks there.
TEST_F(HoverOrdersDrawn, APlannedBuildingUnderTheFogIsLaidAgain) {
    ASSERT_TRUE(gVisualBuildingManager.IsReady());
    Unit* pPeasant = m_Peasants[0];
    const int32_t type = AIHutType(gPlayerManager.GetPlayer(0)->GetClan());
    float width = 0.0f, depth = 0.0f;
    ASSERT_EQ(Building::GetPlacementFootprint(type, width, depth), 1);
    // A spot the player sees nothing of, on dry ground the peasant can walk to.
    auto fogged = [&](const K_Vector3& p) {
        int32_t wet = 0;
        for (float dx : {-width, width})
            for (float dy : {-depth, depth})
                if (gFOW.IsPointVisible(0, p.x + dx, p.y + dy) || GetTerrainSeam().GetWaterRegionAt(p.x + dx, p.y + dy, wet))
                    return false;
        return gInterfaceMouse.UnitReaches(pPeasant, p) != 0;
    };
    K_Vector3 site;
    int found = 0;
    for (float r = 40.0f; r < 160.0f && !found; r += 8.0f)
        for (int i = 0; i < 16 && !found; ++i) {
            const float a = float(i) * 6.2831853f / 16.0f;
            site = Near(r * std::cos(a), r * std::sin(a));
            found = fogged(site);
        }
    ASSERT_TRUE(found) << "no fogged ground within reach";
    site.z = GetGameLevelMap().GetTerrain()->GetHeight(site.x, site.y);
    const uint32_t images = gVisualBuildingManager.GetActiveCount();
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WritePlaceBuilding(uint16_t(type), site, width * 0.5f, depth * 0.5f, K_Quaternion(), 0, 0);
    Play(3, {100});
    ASSERT_EQ(gVisualBuildingManager.GetActiveCount(), images + 1) << "the plan shows its image";
    // The plan is dropped: the peasant is stopped where it stands.
    gNetCommands.WriteStopCommand();
    Play(2, {100});

    const struct {
        const char* what;
        Unit* pUnit;
        int32_t cursor;
        std::function<void()> expected;
    } cases[] = {
        {"a peasant lays it again", pPeasant, 29,
         [&] { gNetCommands.WritePlaceBuilding(uint16_t(type), site, width * 0.5f, depth * 0.5f, K_Quaternion(), 0, 0); }},
        {"a soldier walks there", m_pSoldier, 25, [&] { gNetCommands.WriteMoveCommand(0, site.x, site.y); }},
    };
    for (const auto& c : cases) {
        Select({c.pUnit});
        EXPECT_EQ(Hover(site), c.cursor) << c.what;
        EXPECT_EQ(RightClick(), Expected(c.expected)) << c.what;
    }
}

} // namespace skirmish_test
