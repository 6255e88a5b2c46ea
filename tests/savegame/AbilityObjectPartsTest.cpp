// The world objects', ability objects' and magic objects' parts: a small game with an aura on a
// unit, a summoner, a magic object with its own ability, a dying caster and a world object comes
// back into emptied pools under its saved handles, saves the same bytes again and runs on turn for
// turn as the saved game did; bad parts are refused with every pool still free.
#include "buildings/GameSetup.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartFile.h"
#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/UnitTestWorld.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using saved_part_file::PartFile;
using saved_part_file::WithWord;

constexpr int32_t kAura = 50;     // allies in radius 5 walk faster; an effect and target effects
constexpr int32_t kSummoner = 60; // keeps the units it summoned
constexpr int32_t kHeld = 70;     // the magic object's own ability, stays on

using testing_support::QuietAbilityRow;

class CountedEffects : public AbilityPresentation {
public:
    uint32_t StartEffect(int32_t, const K_Vector3&, WorldObject*) override { return ++m_Started; }
    uint32_t m_Started = 0;
};

class AbilityObjectParts : public unit_test_world::UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>&) override {
        Data_Abilities aura = QuietAbilityRow(kAura);
        aura.m_GathersTargets = 1;
        aura.m_Radius = 5;
        aura.m_AffectsUnits = 1;
        aura.m_AffectsAllies = 1;
        aura.m_SpeedFlag = 1;
        aura.m_SpeedFactor = 1.5f;
        aura.m_StaysOn = 1;
        aura.m_Effect = 3;
        aura.m_TargetEffect = 7;
        Data_Abilities summoner = QuietAbilityRow(kSummoner);
        summoner.m_AbilityKind = 2;
        summoner.m_SummonLimit = 3;
        Data_Abilities held = QuietAbilityRow(kHeld);
        held.m_AbilityKind = 2;
        held.m_StaysOn = 1;
        std::vector<Data_Abilities> abilities{aura, summoner, held};
        writer.SetTableRows(kDat_Abilities, abilities);
        Data_MagicObjects magic{};
        magic.m_Id = 0;
        magic.m_Model = -1;
        magic.m_SightRadius = 8; // sight
        magic.m_HitPoints = 10;
        magic.m_Targetable = 1;
        magic.m_DamageMultiplierKind0 = magic.m_DamageMultiplierKind1 = magic.m_DamageMultiplierKind2 = 1.0f;
        magic.m_DamageMultiplierKind3 = magic.m_DamageMultiplierKind4 = magic.m_DamageMultiplierKind5 = 1.0f;
        magic.m_MainAbility = kHeld;
        magic.m_SecondAbility = -1;
        magic.m_Effect = -1;
        magic.m_DeathAbility = -1;
        std::vector<Data_MagicObjects> magics{magic};
        writer.SetTableRows(kDat_MagicObjects, magics);
        Data_Objects prop{};
        prop.m_Id = 10;
        prop.m_Model = -1;
        prop.m_MaxAmount = 100;
        std::vector<Data_Objects> objects{prop};
        writer.SetTableRows(kDat_Objects, objects);
    }
    void SetUp() override {
        UnitWorld::SetUp();
        ASSERT_EQ(gSweepIndexes[kSweepMagicObjects].Init(100.0f, 100.0f, 8.0f, kMagicObjectPoolSize,
                                                          kMagicObjectPoolSize), 1);
        ASSERT_EQ(gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, kMaxObjects, kMaxObjects), 1);
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
        magic_object_globals::BuildMagicObjectManager();
        ASSERT_EQ(gMagicObjectManager.Init(), 1);
        magic_ability_globals::BuildMagicAbilityManager();
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        object_manager_globals::BuildObjectManager();
        ASSERT_EQ(gObjectManager.Init(), 1);
        gpAbilityPresentation = &m_Effects;
    }
    void TearDown() override {
        EmptyPools();
        gObjectManager.Shutdown();
        object_manager_globals::DestroyObjectManager();
        gMagicAbilityManager.Shutdown();
        magic_ability_globals::DestroyMagicAbilityManager();
        gMagicObjectManager.Shutdown();
        magic_object_globals::DestroyMagicObjectManager();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        ResetAbilitySeams();
        UnitWorld::TearDown();
    }
    // The end of a game, in the game's order.
    static void EmptyPools() {
        gMagicObjectManager.Reset();
        gMagicAbilityManager.Reset();
        gUnitManager.Reset();
        gRiziruGearManager.Reset();
        gObjectManager.Reset();
    }
    static void ExpectFreePools() {
        EXPECT_EQ(gMagicAbilityManager.GetFreeCount(), kMagicAbilityPoolSize);
        EXPECT_EQ(gMagicAbilityManager.GetActiveList().GetCount(), 0u);
        EXPECT_EQ(gMagicObjectManager.GetFreeList().GetCount(), kMagicObjectPoolSize);
        EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 0u);
        EXPECT_EQ(gObjectManager.GetObjectCount(), 0u);
        EXPECT_EQ(gObjectManager.m_FreeList.GetCount(), kMaxObjects);
    }

    // The game: an aura on a soldier among an ally and an enemy, a summoner with one summon, a
    // magic object of player 0 with its ability, a dying caster with an aura, a prop whose slot
    // was used before (its handle is of the slot's second generation).
    void Game() {
        Unit* pOwner = Create(1, 0, 50.0f, 50.0f);
        Create(1, 0, 53.0f, 50.0f);
        Create(1, 1, 52.0f, 50.0f);
        MagicAbility* pAura = gMagicAbilityManager.CreateOnUnit(kAura, 0, pOwner, -1);
        ASSERT_NE(pAura, nullptr);
        pOwner->m_CarriedAbilities.AddTail(pAura);
        ASSERT_EQ(pAura->SetActive(1), 1);
        K_Quaternion identity;
        identity.SetIdentity();
        ASSERT_NE(gMagicObjectManager.CreateMagicObject(0, 0, identity, K_Vector3(30.0f, 30.0f, 0.0f), -1), nullptr);
        MagicAbility* pSummoner = gMagicAbilityManager.CreateAtPosition(kSummoner, 1, K_Vector3(20.0f, 20.0f, 0.0f), -1);
        ASSERT_NE(pSummoner, nullptr);
        Unit* pSummoned = Create(1, 1, 20.0f, 22.0f);
        pSummoner->m_SummonedUnits.AddTail(int32_t(pSummoned->GetHandle()));
        gMagicAbilityManager.AddSummoned(1, pSummoned);
        Unit* pDoomed = Create(1, 1, 80.0f, 80.0f);
        // Not in its carried list: the ability outlives the unit's death.
        ASSERT_NE(gMagicAbilityManager.CreateOnUnit(kAura, 1, pDoomed, -1), nullptr);
        m_pDoomed = pDoomed;
        Object* pFirst = gObjectManager.CreateObject(10, 1, K_Matrix(K_Vector3(40.0f, 40.0f, 0.0f)), 12);
        ASSERT_NE(pFirst, nullptr);
        gObjectManager.DestroyObject(pFirst);
        m_Prop = gObjectManager.CreateObject(10, 1, K_Matrix(K_Vector3(41.0f, 40.0f, 0.0f)), 12);
        ASSERT_NE(m_Prop, nullptr);
        m_PropHandle = m_Prop->GetHandle();
        ASSERT_GT(m_PropHandle >> 14, 1u);
    }
    void AbilityTurn() {
        Turn();
        const uint32_t now = gGameTimer.GetGameTime();
        gObjectManager.Update(now);
        gMagicAbilityManager.UpdateTurn(now);
        gMagicObjectManager.UpdateAll(now);
    }
    // The four parts as saved now.
    std::string SaveAll() {
        std::string all;
        for (int step : {kStepUnits, kStepObjects, kStepMagicAbilities, kStepMagicObjects}) {
            const std::string part = m_Part.Save(step, uint32_t(step) * 10);
            EXPECT_FALSE(part.empty()) << "step " << step;
            all += part;
            m_Parts[step] = part;
        }
        return all;
    }
    int LoadAll() {
        for (int step : {kStepUnits, kStepObjects, kStepMagicAbilities, kStepMagicObjects})
            if (m_Part.Load(step, m_Parts[step], uint32_t(step) * 10) != 1 || m_Part.m_Left != 0) return 0;
        return 1;
    }
    // Each turn's unit sync value and the bytes of the ability and magic object parts.
    std::vector<std::string> Run(int turns) {
        std::vector<std::string> states;
        for (int i = 0; i < turns; ++i) {
            AbilityTurn();
            const uint32_t sync = gUnitManager.ComputeSyncValue(0);
            states.push_back(std::string(reinterpret_cast<const char*>(&sync), 4) +
                             m_Part.Save(kStepMagicAbilities) + m_Part.Save(kStepMagicObjects) +
                             m_Part.Save(kStepObjects));
        }
        return states;
    }
    void Keep() {
        for (int s = 0; s < kRandomStreamCount; ++s) m_Streams[s] = *Stream(s);
        K_File clock;
        ASSERT_TRUE(clock.Create(m_Part.m_Dir.Engine("clock").c_str()));
        ASSERT_TRUE(gGameTimer.SaveState(clock));
        m_KeptNow = m_Now;
    }
    void Restore() {
        for (int s = 0; s < kRandomStreamCount; ++s) *Stream(s) = m_Streams[s];
        K_File clock;
        ASSERT_TRUE(clock.Open(m_Part.m_Dir.Engine("clock").c_str()));
        ASSERT_TRUE(gGameTimer.LoadState(clock));
        m_Now = m_KeptNow;
    }
    static K_Random* Stream(int s) {
        K_Random* streams[kRandomStreamCount] = {
            &gRand,      &gInitRand,   &gAIRand,          &gBuildingRand, &gMiscRand,
            &gHorseRand, &gObjectRand, &gProjectileRand,  &gUnitRand,     &gWeatherRand,
            &gMagicRand, &gModelRand,  &gModelDisplayRand};
        return streams[s];
    }

    CountedEffects m_Effects;
    PartFile m_Part;
    std::string m_Parts[kSavedGameStepCount + 1];
    K_Random m_Streams[kRandomStreamCount];
    uint32_t m_KeptNow = 0;
    Object* m_Prop = nullptr;
    uint32_t m_PropHandle = 0;
    Unit* m_pDoomed = nullptr;
};

TEST_F(AbilityObjectParts, AGameComesBackUnderItsHandlesAndRunsOnAsBefore) {
    Game();
    for (int i = 0; i < 3; ++i) AbilityTurn();
    m_pDoomed->Kill();
    ASSERT_TRUE(m_pDoomed->IsDeadOrDying());
    const uint32_t abilities = gMagicAbilityManager.GetActiveList().GetCount();
    ASSERT_EQ(abilities, 4u); // the aura, the held ability, the summoner, the dying caster's aura
    const std::string saved = SaveAll();
    Keep();
    const std::vector<std::string> before = Run(20);

    Restore();
    EmptyPools();
    ExpectFreePools();
    const uint32_t effectsBefore = m_Effects.m_Started;
    ASSERT_EQ(LoadAll(), 1) << K_GetLastRefusal();
    // The dying caster's aura comes back too, still its unit's: it goes on until the unit is gone.
    EXPECT_EQ(gMagicAbilityManager.GetActiveList().GetCount(), abilities);
    int dyingCastersAuras = 0;
    for (K_List<MagicAbility*>::Node* p = gMagicAbilityManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        dyingCastersAuras += p->m_Data->m_pOwner == m_pDoomed && p->m_Data->GetAbilityId() == kAura;
    EXPECT_EQ(dyingCastersAuras, 1);
    EXPECT_EQ(gMagicAbilityManager.GetActiveList().GetCount() + gMagicAbilityManager.GetFreeCount(),
              kMagicAbilityPoolSize);
    for (K_List<Unit*>::Node* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        for (K_List<MagicAbility*>* pList : {&n->m_Data->m_CarriedAbilities, &n->m_Data->m_TargetingAbilities})
            for (K_List<MagicAbility*>::Node* p = pList->GetHeadNode(); p; p = p->m_pNext)
                EXPECT_FALSE(p->m_Data->IsFree());
    // The aura's effect and one per affected unit are shown again.
    EXPECT_GE(m_Effects.m_Started, effectsBefore + 3);
    EXPECT_EQ(gMagicAbilityManager.GetSummonedCount(1), 1u);
    ASSERT_NE(GetObjectByHandle(m_PropHandle, 0), nullptr);
    MagicObject* pMagic = gMagicObjectManager.GetActiveList().GetHeadNode()->m_Data;
    EXPECT_EQ(pMagic->GetPlayer(), 0);
    EXPECT_EQ(gMagicObjectManager.GetPlayerCount(0), 1u);
    EXPECT_EQ(pMagic->m_SightRadius, 8.0f);
    ASSERT_NE(pMagic->m_pMainAbility, nullptr);
    EXPECT_EQ(pMagic->m_pMainAbility->m_pHolder, pMagic);

    EXPECT_TRUE(SaveAll() == saved);
    EXPECT_EQ(Run(20), before);
}

// The parts of one ability at a point and one magic object, laid out for the tables below.
class OnePart : public AbilityObjectParts {
protected:
    void OneOfEach() {
        gMagicAbilityManager.CreateAtPosition(kSummoner, 2, K_Vector3(20.0f, 20.0f, 0.0f), -1);
        K_Quaternion identity;
        identity.SetIdentity();
        // Its held ability goes too: the magic object is saved alone, naming it.
        ASSERT_NE(gMagicObjectManager.CreateMagicObject(0, 3, identity, K_Vector3(30.0f, 30.0f, 0.0f), -1), nullptr);
        m_Object = gObjectManager.CreateObject(10, 1, K_Matrix(K_Vector3(40.0f, 40.0f, 0.0f)), -1);
        ASSERT_NE(m_Object, nullptr);
        m_Objects = m_Part.Save(kStepObjects);
        m_Magic = m_Part.Save(kStepMagicObjects);
        gMagicObjectManager.Reset();
        m_Abilities = m_Part.Save(kStepMagicAbilities);
        ASSERT_EQ(m_Abilities.size(), 186u);
        ASSERT_EQ(m_Magic.size(), 147u);
        ASSERT_EQ(m_Objects.size(), 8u + 12u + kObjectRecordSize);
        EmptyPools();
    }
    struct Case {
        const char* m_What;
        std::string m_Bytes;
        const char* m_Refusal;
    };
    void ExpectRefused(int step, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            K_ClearLastRefusal();
            EXPECT_EQ(m_Part.Load(step, c.m_Bytes), 0) << c.m_What;
            EXPECT_NE(K_GetLastRefusal().find(c.m_Refusal), std::string::npos)
                << c.m_What << ": " << K_GetLastRefusal();
            ExpectFreePools();
        }
    }
    // Two copies of the one entry (from byte 13), the second's markers numbered on.
    static std::string Twice(const std::string& part, std::vector<size_t> markers) {
        std::string second = part.substr(13);
        for (size_t at : markers) second[at - 13 + 4] = char(second[at - 13 + 4] + char(markers.size()));
        return WithWord(part, 9, 2) + second;
    }
    static std::string WithFloat(const std::string& bytes, size_t at, float v) {
        int32_t w = 0;
        std::memcpy(&w, &v, 4);
        return WithWord(bytes, at, w);
    }
    std::string m_Abilities, m_Magic, m_Objects;
    Object* m_Object = nullptr;
};

TEST_F(OnePart, BadAbilityPartsAreRefusedWithThePoolFree) {
    OneOfEach();
    const std::string& a = m_Abilities;
    // The layout, field by field (the object base record as its own writer lays it).
    saved_part_file::PartBytes laid;
    laid.I32(101).Marker(0).I32(1).I32(0x4000).I32(102).Marker(1).Marker(2).Raw(&a[31], 68);
    laid.I32(kSummoner).I32(2).I32(0).I32(-1).I32(0).I32(-1);     // type, player, off, no caster, no holder
    laid.I32(0).I32(0).I32(-1).I32(0).I32(0).I32(0).Marker(3);    // charges, start, projectile, started
    laid.I32(0).I32(0).I32(0).I32(0).Marker(4).I32(0).I32(0).Marker(5);
    EXPECT_TRUE(laid.b == a);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ExpectRefused(kStepMagicAbilities,
                  {{"version", WithWord(a, 0, 99), "bad version number"},
                   {"part marker", WithWord(a, 4, 0), "marker is wrong"},
                   {"count above the pool", WithWord(a, 9, 4001), "count above the pool"},
                   {"count above the bytes", WithWord(a, 9, 2), "count above the pool or the bytes left"},
                   {"handle 0", WithWord(a, 13, 0), "handle outside the pool"},
                   {"slot past the pool", WithWord(a, 13, 4000), "handle outside the pool"},
                   {"slot twice", Twice(a, {21, 26, 147, 168, 181}), "named twice"},
                   {"record version", WithWord(a, 17, 103), "MagicAbility load failed"},
                   {"position", WithFloat(a, 51, nan), "not finite"},
                   {"type", WithWord(a, 99, 999), "Data_Abilities row"},
                   {"player", WithWord(a, 103, 10), "player outside 0..9"},
                   {"active flag", WithWord(a, 107, 2), "active flag"},
                   {"magic object", WithWord(a, 119, 800), "magic object outside the pool"},
                   {"list count", WithWord(a, 152, 2001), "affected unit count"},
                   {"end marker", a.substr(0, a.size() - 1), "marker is wrong"}});
    // Versions 100 and 101 of the record (100 without the caster word) still load.
    std::string v100 = WithWord(a, 17, 100);
    v100.erase(115, 4);
    ASSERT_EQ(m_Part.Load(kStepMagicAbilities, v100), 1) << K_GetLastRefusal();
    EXPECT_EQ(m_Part.m_Left, 0);
    gMagicAbilityManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepMagicAbilities, WithWord(WithWord(a, 0, 100), 17, 101)), 1);
    EXPECT_EQ(gMagicAbilityManager.GetActiveList().GetHeadNode()->m_Data->GetPlayer(), 2);
    gMagicAbilityManager.Reset();
    // A top bit on the version marks an expansion game's file.
    gGameSetup.m_bExpansion = 0;
    ASSERT_EQ(m_Part.Load(kStepMagicAbilities, WithWord(a, 0, int32_t(0x80000000u | 101u))), 1);
    EXPECT_EQ(gGameSetup.m_bExpansion, 1);
    gGameSetup.m_bExpansion = 0;
}

TEST_F(OnePart, BadMagicObjectPartsAreRefusedWithThePoolFree) {
    OneOfEach();
    const std::string& m = m_Magic;
    saved_part_file::PartBytes laid;
    laid.I32(100).Marker(0).I32(1).I32(0x4000).I32(100).Marker(1).Marker(2).Raw(&m[31], 68);
    laid.I32(0).I32(0).I32(0).I32(3).Raw(&m[115], 4).I32(0).F32(1.0f).I32(0).I32(1).I32(10 << 16);
    laid.I32(0x4001).I32(0); // its held ability, made after the summoner
    EXPECT_TRUE(laid.b == m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ExpectRefused(kStepMagicObjects,
                  {{"version", WithWord(m, 0, 101), "bad version number"},
                   {"part marker", WithWord(m, 4, 0), "marker is wrong"},
                   {"count above the pool", WithWord(m, 9, 801), "count above the pool"},
                   {"count above the bytes", WithWord(m, 9, 2), "bytes left"},
                   {"handle 0", WithWord(m, 13, 0), "handle outside the pool"},
                   {"slot past the pool", WithWord(m, 13, 800), "handle outside the pool"},
                   {"slot twice", Twice(m, {21, 26}), "named twice"},
                   {"record version", WithWord(m, 17, 101), "MagicObject load failed"},
                   {"position", WithFloat(m, 51, nan), "not finite"},
                   {"type", WithWord(m, 103, 5), "Data_MagicObjects row"},
                   {"player", WithWord(m, 111, -1), "player outside 0..9"},
                   {"alpha", WithFloat(m, 123, nan), "alpha not finite"},
                   {"ability past the pool", WithWord(m, 139, 4000), "outside the pool"},
                   {"truncated", m.substr(0, m.size() - 1), "bytes left"}});
    // The type is stored twice and the second copy holds; the held ability was not loaded, so
    // the object comes back without it.
    ASSERT_EQ(m_Part.Load(kStepMagicObjects, WithWord(m, 99, 7)), 1) << K_GetLastRefusal();
    MagicObject* p = gMagicObjectManager.GetActiveList().GetHeadNode()->m_Data;
    EXPECT_EQ(p->GetType(), 0);
    EXPECT_EQ(p->GetPlayer(), 3);
    EXPECT_EQ(p->m_pMainAbility, nullptr);
    EXPECT_EQ(p->m_HitPoints, 10 << 16);
}

TEST_F(OnePart, BadWorldObjectPartsAreRefusedWithThePoolFree) {
    OneOfEach();
    const std::string& o = m_Objects;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t handle = 0x4000u | 12u;
    std::string twice = WithWord(o, 4, 2) + o.substr(8);
    ExpectRefused(kStepObjects, {{"version", WithWord(o, 0, 101), "bad version number"},
                                 {"count above the pool", WithWord(o, 4, 4001), "count above the pool"},
                                 {"count above the bytes", WithWord(o, 4, 2), "bytes left"},
                                 {"type", WithWord(o, 8, 11), "no Data_Objects row"},
                                 {"handle 0", WithWord(o, 16, 0), "handle outside the pool"},
                                 {"slot past the pool", WithWord(o, 16, 4000), "handle outside the pool"},
                                 {"slot twice", twice, "named twice"},
                                 {"record version", WithWord(o, 20, 101), "version is not 100"},
                                 {"record type", WithWord(o, 24, 11), "no Data_Objects row"},
                                 {"position", WithFloat(o, 52, nan), "not finite"},
                                 {"truncated", o.substr(0, o.size() - 1), "bytes left"}});
    // The object comes back under the saved handle, whatever the slot's generation now.
    ASSERT_EQ(m_Part.Load(kStepObjects, WithWord(o, 16, int32_t(handle))), 1) << K_GetLastRefusal();
    EXPECT_EQ(m_Part.m_Left, 0);
    Object* p = GetObjectByHandle(handle, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Position.x, 40.0f);
    // An object saved while being taken out of the world keeps its removed flag.
    gObjectManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepObjects, WithWord(WithWord(o, 16, int32_t(handle)), 100, 1)), 1);
    EXPECT_EQ(gObjectManager.GetObjectBySlot(12)->m_Removed, 1);
    EXPECT_EQ(GetObjectByHandle(handle, 0), nullptr);
    // An empty part is eight bytes.
    gObjectManager.Reset();
    EXPECT_EQ(m_Part.Save(kStepObjects).size(), 8u);
}

} // namespace
