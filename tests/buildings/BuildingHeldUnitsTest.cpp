// Combining buildings: docked units taken over once the building is full, combined after the
// row's seconds into one unit, let out again by a cancel or the building's end; the type-52
// building's lightning draws from the building stream in a fixed order.
#include "BuildingTestWorld.h"

#include "buildings/DockingManager.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "units/Unit.h"

#include <vector>

namespace building_heldunits_test {
using namespace building_test_world;

// The docking manager's questions answered from the building manager, as the game wires them.
class Services : public DockingServices {
public:
    Building* Find(uint32_t h) { return gBuildingManager.GetBuildingByHandle(h, 0); }
    int BuildingExists(uint32_t h) override { return Find(h) != nullptr; }
    int32_t GetBuildingType(uint32_t h) override { return Find(h) ? Find(h)->GetType() : -1; }
    int32_t GetBuildingOwner(uint32_t h) override { return Find(h) ? Find(h)->GetOwner() : -1; }
    int IsBuildingDestroyed(uint32_t h) override { return !Find(h) || Find(h)->IsDestroyed(); }
    int IsHoldingDockedUnits(uint32_t h) override { return Find(h) && Find(h)->IsHoldingDockedUnits(); }
    int TakeDockedUnits(uint32_t h) override { return Find(h) ? Find(h)->TakeDockedUnits() : 0; }
    void GetControlGroups(Unit* p, int32_t& local, int32_t& replicated) override {
        local = p->m_Type * 10 + 1;
        replicated = p->m_Type * 10 + 2;
    }
    void SetControlGroups(Unit* p, int32_t local, int32_t replicated) override {
        m_Groups.push_back({p->m_Type, local, replicated});
    }
    struct Groups {
        int32_t type, local, replicated;
    };
    std::vector<Groups> m_Groups;
};

class Bolts : public RecordingPresentation {
public:
    void LightningBolt(Building*, const K_Vector3& to, uint32_t duration) override {
        m_Points.push_back(to);
        m_Durations.push_back(duration);
    }
    void PlaySoundAt(Building*, int32_t sound) override { m_Sounds.push_back(sound); }
    std::vector<K_Vector3> m_Points;
    std::vector<uint32_t> m_Durations;
    std::vector<int32_t> m_Sounds;
};

class BuildingHeldUnitsTest : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        Data_Buildings lightning = BuildingRow(52, 2, 100);
        lightning.m_DockingCapacity = 3;
        lightning.m_CombineSeconds = 2; // seconds to combine
        lightning.m_CombinedUnitType = 1; // makes a soldier
        lightning.m_DamageMultiplierKind1 = 1.0f;
        rows.push_back(lightning);
        rows[7].m_DockingCapacity = 2; // type 22: combines at once into type 39
        rows[7].m_CombineSeconds = 0;
        rows[7].m_CombinedUnitType = 39;
    }
    void ChangeUnits(std::vector<Data_Units>& units) override {
        units.push_back(unit_test_world::UnitRow(39, 10, 0, 100));
    }
    void SetUp() override {
        BuildingWorld::SetUp();
        m_PreviousServices = gDockingServices;
        gDockingServices = &m_Services;
        gDockingManager.Init();
        gBuildingSeams.m_pPresentation = &m_Bolts;
    }
    void TearDown() override {
        gDockingManager.Init();
        gDockingServices = m_PreviousServices;
        BuildingWorld::TearDown();
    }
    Unit* Make(int32_t type, int32_t health) {
        K_Quaternion identity;
        identity.SetIdentity();
        Unit* p = gUnitManager.CreateUnit(type, 0, K_Vector3(40.0f, 40.0f, 0.0f), identity, -1);
        if (p) p->m_Health = health, p->m_WarParty = health >> 16;
        return p;
    }
    // Docks n peasants (health 10, 20, ... in 16.16) and frees them, as docking does.
    void Dock(Building* b, int n) {
        for (int i = 0; i < n; ++i) {
            Unit* p = Make(5, (10 + 10 * i) << 16);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(gDockingManager.DockUnit(b->GetHandle(), p), 1);
            gUnitManager.FreeUnit(p);
        }
    }
    int32_t CountUnits(int32_t type) {
        int32_t n = 0;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, at); p; p = gUnitManager.GetNextPlayerUnit(0, at))
            n += p->m_Type == type && !p->IsDeadOrDying();
        return n;
    }
    Services m_Services;
    DockingServices* m_PreviousServices = nullptr;
    Bolts m_Bolts;
};

// 2 s at 6600/65536 s a turn: 330000 a turn (FixedDiv(FixedMul(100.0, 6600), 2.0)), so the
// twentieth turn reaches 100.0; the result takes the first entry's war-party mark.
TEST_F(BuildingHeldUnitsTest, AFullBuildingTakesItsDockedUnitsAndCombinesThemIntoOne) {
    Building* b = Create(52, 0, 1);
    ASSERT_NE(b, nullptr);
    Dock(b, 2);
    const uint32_t draws = gBuildingRand.GetDrawCount();
    EXPECT_EQ(b->TakeDockedUnits(), 0); // two of three: not full
    EXPECT_EQ(b->IsHoldingDockedUnits(), 0);
    Dock(b, 1);
    EXPECT_EQ(gDockingManager.CountDockedAt(b->GetHandle()), 3);
    // The docking manager's launch is what takes them over in the game.
    ASSERT_EQ(gDockingManager.Launch(b->GetHandle(), nullptr), 1);
    EXPECT_EQ(gBuildingRand.GetDrawCount(), draws + 1); // the first lightning interval
    EXPECT_EQ(b->IsHoldingDockedUnits(), 1);
    EXPECT_EQ(b->m_HeldUnits.GetCount(), 3u);
    EXPECT_EQ(gDockingManager.CountDockedAt(b->GetHandle()), 0);
    EXPECT_GE(b->m_LightningInterval, 1000);
    EXPECT_LE(b->m_LightningInterval, 5000);
    EXPECT_EQ(b->m_HeldUnits.GetHeadNode()->m_Data.m_Words[kHeldUnitType], 5);
    EXPECT_EQ(b->m_HeldUnits.GetHeadNode()->m_Data.m_Words[kHeldHealth], 10 << 16);

    const int32_t soldiers = CountUnits(1);
    const uint32_t trained = gPlayerManager.GetStat(0, kStatUnitsTrained);
    Turn();
    EXPECT_EQ(b->m_HeldUnits.GetHeadNode()->m_Data.m_Words[kHeldCombineProgress], 330000);
    EXPECT_EQ(b->GetProgress(), FixedMul(330000, 655));
    for (int t = 2; t < 20; ++t) Turn();
    EXPECT_EQ(b->IsHoldingDockedUnits(), 1);
    EXPECT_EQ(CountUnits(1), soldiers);
    Turn();
    EXPECT_EQ(b->IsHoldingDockedUnits(), 0);
    EXPECT_EQ(CountUnits(1), soldiers + 1);
    EXPECT_EQ(CountUnits(5), 0); // the three peasants went into it
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatUnitsTrained), trained + 1);
    EXPECT_EQ(b->m_HeldUnits.GetHeadNode()->m_Data.m_Words[kHeldUnitType], -1);
    EXPECT_EQ(b->CancelWork(), 0); // nothing held any more
    EXPECT_EQ(CountUnits(5), 0);

    // No seconds in the row: one turn. A type-39 result is heard.
    Building* fast = Create(22, 0, 1, 20.0f, 20.0f);
    Dock(fast, 2);
    ASSERT_EQ(fast->TakeDockedUnits(), 1);
    Turn();
    EXPECT_EQ(fast->IsHoldingDockedUnits(), 0);
    EXPECT_EQ(CountUnits(39), 1);
    EXPECT_EQ(m_Bolts.m_Sounds, std::vector<int32_t>{416});
}

// Cancel and destruction let every held unit out with its health, stamina, war-party mark and
// control groups; a docking building that holds units takes no more.
TEST_F(BuildingHeldUnitsTest, CancelAndDestructionLetTheHeldUnitsOut) {
    for (int destroy : {0, 1}) {
        Building* b = Create(52, 0, 1, destroy ? 70.0f : 30.0f, 50.0f);
        Dock(b, 3);
        ASSERT_EQ(b->TakeDockedUnits(), 1);
        EXPECT_EQ(gDockingManager.DockUnit(b->GetHandle(), Make(5, 1 << 16)), 0) << "holding";
        Turn();
        m_Services.m_Groups.clear();
        if (destroy) {
            b->ChangeHitPoints(IntToFixed(b->GetMaxHitPoints()));
            K_Quaternion identity;
            identity.SetIdentity();
            Unit* pAttacker = gUnitManager.CreateUnit(5, 1, K_Vector3(60.0f, 60.0f, 0.0f), identity, -1);
            b->TakeDamage(1, pAttacker, 1000 << 16, 0.0f, 1, 0);
            ASSERT_EQ(b->GetState(), kBuildingDestroyed);
        } else {
            EXPECT_EQ(b->CancelWork(), 0xFFFF);
        }
        EXPECT_EQ(b->IsHoldingDockedUnits(), 0) << destroy;
        EXPECT_EQ(b->m_HeldUnits.GetCount(), 0u) << destroy;
        std::vector<int32_t> healths;
        std::vector<Unit*> out;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, at); p; p = gUnitManager.GetNextPlayerUnit(0, at))
            if (p->m_Type == 5 && p->m_Health != (1 << 16)) {
                healths.push_back(p->m_Health >> 16);
                EXPECT_EQ(p->m_WarParty, p->m_Health >> 16);
                out.push_back(p);
            }
        for (Unit* p : out) gUnitManager.FreeUnit(p);
        EXPECT_EQ(healths, (std::vector<int32_t>{10, 20, 30})) << destroy;
        ASSERT_EQ(m_Services.m_Groups.size(), 3u);
        EXPECT_EQ(m_Services.m_Groups[0].local, 51);
        EXPECT_EQ(m_Services.m_Groups[0].replicated, 52);
    }
}

// While it combines, type 52 throws a bolt whenever its interval has passed: dx, dy and the
// duration, then the next interval, all from the building stream; the point stays on the map.
TEST_F(BuildingHeldUnitsTest, TheLightningBuildingDrawsItsBoltsInOrder) {
    Building* b = Create(52, 0, 1, 3.0f, 50.0f);
    Dock(b, 3);
    ASSERT_EQ(b->TakeDockedUnits(), 1);
    b->m_HeldUnits.GetHeadNode()->m_Data.m_Words[kHeldCombineProgress] = -(2000 << 16); // a long one
    const uint32_t draws = gBuildingRand.GetDrawCount(), start = gGameTimer.GetGameTime();
    for (int t = 0; t < 300; ++t) Turn();
    const size_t bolts = m_Bolts.m_Points.size();
    EXPECT_GE(bolts, (gGameTimer.GetGameTime() - start) / 5100); // at most 5 s apart
    EXPECT_EQ(gBuildingRand.GetDrawCount(), draws + 4 * bolts);
    for (size_t i = 0; i < bolts; ++i) {
        const K_Vector3& p = m_Bolts.m_Points[i];
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 13.0f);
        EXPECT_GE(p.y, 40.0f);
        EXPECT_LE(p.y, 60.0f);
        EXPECT_EQ(p.z, 30.0f);
        EXPECT_GE(m_Bolts.m_Durations[i], 250u);
        EXPECT_LE(m_Bolts.m_Durations[i], 500u);
    }
    // The same draws from the same seed: the first bolt's numbers by hand.
    EXPECT_EQ(b->CancelWork(), 0xFFFF);
    SeedRandomStreams(5);
    K_Random check = gBuildingRand;
    m_Bolts.m_Points.clear();
    m_Bolts.m_Durations.clear();
    Building* c = Create(52, 0, 1, 50.0f, 50.0f);
    Dock(c, 3);
    ASSERT_EQ(c->TakeDockedUnits(), 1);
    c->m_HeldUnits.GetHeadNode()->m_Data.m_Words[kHeldCombineProgress] = -(2000 << 16);
    const int32_t interval = int32_t((check.NextFloat(-2.0f, 2.0f) + 3.0f) * 1000.0f);
    EXPECT_EQ(c->m_LightningInterval, interval);
    while (m_Bolts.m_Points.empty()) Turn();
    const float dx = check.NextFloat(-10.0f, 10.0f), dy = check.NextFloat(-10.0f, 10.0f);
    EXPECT_EQ(m_Bolts.m_Points[0].x, 50.0f + dx);
    EXPECT_EQ(m_Bolts.m_Points[0].y, 50.0f + dy);
    EXPECT_EQ(m_Bolts.m_Durations[0], uint32_t(check.NextInRange(250, 500)));
}

} // namespace building_heldunits_test
