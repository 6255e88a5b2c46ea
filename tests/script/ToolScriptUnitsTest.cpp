// The tool-script commands that act on a unit owner (heal spell, burst, thrown piece, battle
// gear) and those that show something at the owner (decal, footsteps, horse sound, effect at a
// bone), as rows over owners and argument words: each acts as its command says or does nothing.
#include "script/ScriptWorld.h"

#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Interface.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Matrix.h"
#include "script/ToolScript.h"
#include "support/TempDir.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using script_test_world::ScriptWorld;

namespace tool_script_units_test {

// Runs tool-script commands through ToolScript::Execute on units and buildings of the test world,
// then checks what they showed, threw or changed. The fixture opens a table of 54 commands,
// registers the handlers and puts its own terrain, map, spawn counter and presentation behind the
// global seams; the presentation turns each call into a line of text in m_Shown. Bytes packs the
// words lowest byte first and Exec sends them with an owner. The tests are tables of rows, and
// each row clears the log and, where pieces fly, the projectiles before it acts.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> record;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) record.push_back(uint8_t(w >> (8 * i)));
    return record;
}

// Word 0 is the command id and the rest are its arguments, so leaving out the last word is how the
// tests make a record too short for its handler.
int Exec(const std::vector<uint32_t>& words, WorldObject* pOwner) {
    const std::vector<uint8_t> record = Bytes(words);
    return ToolScript::Execute(record.data(), uint32_t(record.size()), pOwner);
}

// What the commands showed, one line each: "decal 7 at x,y", "effect 77 at x,y follow",
// "speech 17", "sound 607".
class RecordingPresentation : public ToolScriptPresentation {
public:
    // Row 3 of the matrix holds the translation. An identity matrix therefore logs as "0,0", which
    // is how the decal row for mode 2 is told from one at the owner.
    void CreateDecal(int32_t type, const K_Matrix& at) override {
        m_Lines.push_back("decal " + std::to_string(type) + " at " + Point(at.m[3][0], at.m[3][1]));
    }
    void CreateEffect(int32_t type, const K_Vector3& at, const K_Quaternion&, Unit* pFollow) override {
        m_Lines.push_back("effect " + std::to_string(type) + " at " + Point(at.x, at.y) +
                          (pFollow ? " follow" : ""));
    }
    void PlayUnitSpeech(Unit*, int32_t kind) override { m_Lines.push_back("speech " + std::to_string(kind)); }
    void PlaySoundAt(int32_t event, const K_Vector3&, int skipLooping) override {
        m_Lines.push_back("sound " + std::to_string(event) + (skipLooping ? " unless looping" : ""));
    }
    uint32_t GetMaturity() override { return m_Maturity; }
    // Positions are logged in rounded hundredths, so that rows can compare them as text: x 12 and
    // y 14.25 give "1200,1425".
    static std::string Point(float x, float y) {
        return std::to_string(int(std::lround(x * 100))) + "," + std::to_string(int(std::lround(y * 100)));
    }
    std::vector<std::string> m_Lines;
    uint32_t m_Maturity = 0;
};

class Ground : public MoveTerrainSeam {
public:
    // Water lies where x is above 60, and the ground type is y divided by 10 and cut to a whole
    // number, so a row picks its ground by where the unit stands: y 25 is type 2. Above y 60 the
    // type is 7, for which no footstep sound is expected.
    float GetWaterDepth(float x, float) override { return x > 60.0f ? 1.0f : 0.0f; }
    int32_t GetGroundType(float, float y) override { return y > 60.0f ? 7 : int32_t(y / 10.0f); }
};

class Map : public ProjectileWorldSeam {
public:
    float GetMapWidth() override { return 100.0f; }
    float GetMapHeight() override { return 100.0f; }
    float GetGroundHeight(float, float) override { return 0.0f; }
};

class Spawns : public SpecialManagerSeam {
public:
    // The same count is given for any unit; the heal test sets it for each row before the cast.
    int32_t GetSpawnCount(Unit*) override { return m_Count; }
    int32_t m_Count = 0;
};

class ToolScriptUnits : public ScriptWorld {
protected:
    void ChangeUnits(std::vector<Data_Units>& rows) override {
        Data_Units keeper = rows[0];
        keeper.m_Id = 34;
        rows.push_back(keeper);
        // Two types for the mature burst: one with its own effect, one without.
        Data_Units gory = rows[0];
        gory.m_Id = 36;
        gory.m_HitEffectKind0 = 44;
        rows.push_back(gory);
        // Copied from the type above, so the two differ just in their id and in the effect, where
        // -1 means the type has none of its own.
        Data_Units plain = gory;
        plain.m_Id = 37;
        plain.m_HitEffectKind0 = -1;
        rows.push_back(plain);
    }
    void ChangeTables(DatWriter& writer) override {
        Data_Spells heal{};
        heal.m_Id = 4;
        heal.m_Range = 5.0f;
        heal.m_StaminaCost = 10; // stamina
        heal.m_Open4 = 77; // effect
        // Spell 5 has the same range, cost and effect as spell 4. When the heal test sees it
        // refused, the cause is the id and not a missing row or a different price.
        Data_Spells other = heal;
        other.m_Id = 5;
        m_Spells = {heal, other};
        m_HorseSounds = {{0, 300, 301}};
        writer.SetTableRows(kDat_Spells, m_Spells);
        writer.SetTableRows(kDat_HorseSound, m_HorseSounds);
    }
    void SetUp() override {
        ScriptWorld::SetUp();
        // ScriptWorld::SetUp leaves the object manager without a pool, so this has to come after
        // it.
        ASSERT_EQ(gObjectManager.Init(), 1);
        // The ids must run from 0 without a gap, or Open refuses the table.
        std::vector<Data_ScriptCommands> rows(54);
        for (uint32_t i = 0; i < 54; ++i) {
            rows[i].m_Id = int32_t(i);
            rows[i].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
        }
        DatWriter writer;
        writer.AddRows("Data_ScriptCommands", rows);
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native("Commands.dat")));
        K_String path;
        path.SetWide(m_Dir.Engine("Commands.dat").c_str());
        ASSERT_EQ(ToolScript::Open(path), 1);
        // Handlers go in after the table is open, since a handler for an id past the table is
        // ignored.
        ToolScript::RegisterHandlers();
        RegisterWorldToolScriptCommands();
        // This pointer and the three seams below refer to members of the fixture, so they must not
        // be used once the test object is gone.
        ToolScript::SetPresentation(&m_Shown);
        gMoveSeams.m_pTerrain = &m_Ground;
        gUnitSeams.m_pSpecialManagers = &m_Spawns;
        gProjectileSeams.m_pWorld = &m_Map;
        ASSERT_EQ(gProjectileManager.Init(), 1);
        // The flying speeds the tests expect, 18 and 8, come from the unit's motion and not from
        // this 10.
        m_Piece.m_Speed = 10.0f;
        ClearPieces();
    }
    // No projectile in flight; types 0..5 installed again (a reset reads them from the data).
    void ClearPieces() {
        gProjectileManager.Reset();
        // All six types share one description. Higher types are not installed here; the tests use
        // 40 and 120 as types without a row.
        for (int32_t type = 0; type < 6; ++type) gProjectileManager.SetType(type, &m_Piece);
    }
    // The projectile manager shuts down while its seams are still set, and the base world goes
    // last because the steps before it may still refer to it.
    void TearDown() override {
        gProjectileManager.Shutdown();
        ResetProjectileSeams();
        ToolScript::SetPresentation(nullptr);
        ToolScript::Release();
        ResetMoveSeams();
        ScriptWorld::TearDown();
    }
    std::vector<Data_Spells> m_Spells;
    std::vector<Data_HorseSound> m_HorseSounds;
    testing_support::TempDir m_Dir;
    RecordingPresentation m_Shown;
    Ground m_Ground;
    Map m_Map;
    Spawns m_Spawns;
    ProjectileType m_Piece;
};

TEST_F(ToolScriptUnits, PresentationCommandsOverOwnersAndArguments) {
    enum OwnerKind { kNone, kSoldier, kHorse, kBuilding };
    struct Case {
        const char* name;
        std::vector<uint32_t> record;
        OwnerKind owner;
        std::vector<std::string> shown;
        // At y 14 the ground type is 1, so a row that leaves the position out stands on dry ground
        // of that type.
        float x = 12.0f, y = 14.0f; // where a unit owner stands
        int32_t coat = 0;
    };
    // A decal record is id, type, mode and bone: mode 0 uses the owner's place, 1 the bone and 2
    // the identity, while 3 shows nothing. All its words are needed even where the mode has no use
    // for the bone. A footstep takes its sound from the ground: types 0, 1, 2, 4 and 5 give 607,
    // 609, 611, 613 and 615, and water gives 617 in place of the ground's own. The building stands
    // at y 40, which is type 4 and so 613, without the speech a unit adds.
    const Case cases[] = {
        {"decal at the owner", {3, 7, 0, 0}, kSoldier, {"decal 7 at 1200,1400"}},
        {"decal at bone 1 (0.25 to the side)", {3, 7, 1, 1}, kSoldier, {"decal 7 at 1200,1425"}},
        {"decal at a bone the model lacks", {3, 7, 1, 5}, kSoldier, {}},
        {"decal with the identity", {3, 7, 2, 0}, kSoldier, {"decal 7 at 0,0"}},
        {"decal in mode 3", {3, 7, 3, 0}, kSoldier, {}},
        {"decal, bone word missing", {3, 7, 0}, kSoldier, {}},
        {"decal of a negative type", {3, 0xFFFFFFFF, 0, 0}, kSoldier, {}},
        {"decal without an owner", {3, 7, 0, 0}, kNone, {}},
        {"decal at a building", {3, 7, 0, 0}, kBuilding, {"decal 7 at 4000,4000"}},
        {"decal at a building's bone (no drawn model)", {3, 7, 1, 0}, kBuilding, {}},
        {"footstep on ground 1", {11}, kSoldier, {"speech 17", "sound 609"}},
        {"footstep on ground 2", {11}, kSoldier, {"speech 17", "sound 611"}, 12.0f, 25.0f},
        {"footstep on ground 4", {11}, kSoldier, {"speech 17", "sound 613"}, 12.0f, 45.0f},
        {"footstep on ground 5", {11}, kSoldier, {"speech 17", "sound 615"}, 12.0f, 55.0f},
        {"footstep on ground 0", {11}, kSoldier, {"speech 17", "sound 607"}, 12.0f, 5.0f},
        {"footstep on unknown ground", {11}, kSoldier, {"speech 17"}, 12.0f, 70.0f},
        {"footstep in water", {11}, kSoldier, {"speech 17", "sound 617"}, 70.0f, 5.0f},
        {"footstep of a building: the ground alone", {11}, kBuilding, {"sound 613"}},
        {"horse sound", {32, 0}, kHorse, {"sound 300 unless looping"}},
        {"shadow steed's horse sound", {32, 0}, kHorse, {"sound 301 unless looping"}, 12.0f, 14.0f, 10},
        {"horse sound of a soldier", {32, 0}, kSoldier, {}},
        {"horse sound of a row past the table", {32, 4}, kHorse, {}},
        {"horse sound, row missing", {32}, kHorse, {}},
        {"effect at bone 0", {38, 90, 1, 0}, kSoldier, {"effect 90 at 1200,1400"}},
        {"effect in mode 0", {38, 90, 0, 0}, kSoldier, {}},
        {"effect of type 638", {38, 638, 1, 0}, kSoldier, {}},
        {"effect at a bone the model lacks", {38, 90, 1, 2}, kSoldier, {}},
        {"effect without an owner", {38, 90, 1, 0}, kNone, {}},
    };
    for (const Case& c : cases) {
        m_Shown.m_Lines.clear();
        // Unit type 79 is the horse. Its sound comes from the row {0, 300, 301} of the fixture:
        // 300 as a rule and 301 with coat 10.
        Unit* u = MakeUnit(c.owner == kHorse ? 79 : 1, 1, c.x, c.y);
        ASSERT_NE(u, nullptr);
        u->m_Coat = c.coat;
        Building* b = Create(6, 1, kBuildingComplete, 40.0f, 40.0f);
        WorldObject* owner = c.owner == kBuilding ? static_cast<WorldObject*>(b)
                             : c.owner == kNone   ? nullptr
                                                  : static_cast<WorldObject*>(u);
        Exec(c.record, owner);
        EXPECT_EQ(m_Shown.m_Lines, c.shown) << c.name;
        // None of them changes the world, so a frame's particle systems may raise them too.
        EXPECT_FALSE(ToolScript::ChangesWorld(c.record[0])) << c.name;
    }
}

TEST_F(ToolScriptUnits, TheHealSpellRestoresTheCastersTargetForItsPrice) {
    struct Case {
        const char* name;
        int32_t casterType, spell, stamina, targetHealth, spawns;
        bool castOrder;
        int healed;
        int32_t staminaAfter;
    };
    // The price is 10 stamina: 50 leaves 40, exactly 10 leaves 0, and 9 is too little and stays 9.
    // The crypt keeper, type 34, pays no stamina: it heals with 0 as long as it has a creature,
    // and without one it fails even with 50. A cast that fails takes nothing.
    const Case cases[] = {
        {"heal for stamina", 1, 4, 50, 40, 0, true, 1, 40},
        {"target already full", 1, 4, 50, 100, 0, true, 0, 50},
        {"stamina short", 1, 4, 9, 40, 0, true, 0, 9},
        {"stamina exactly the cost", 1, 4, 10, 40, 0, true, 1, 0},
        {"not a healing spell", 1, 5, 50, 40, 0, true, 0, 50},
        {"a healing spell without its row", 1, 11, 50, 40, 0, true, 0, 50},
        {"no cast order", 1, 4, 50, 40, 0, false, 0, 50},
        {"crypt keeper with a creature", 34, 4, 0, 40, 1, true, 1, 0},
        {"crypt keeper without creatures", 34, 4, 50, 40, 0, true, 0, 50},
    };
    for (const Case& c : cases) {
        m_Shown.m_Lines.clear();
        m_Spawns.m_Count = c.spawns;
        Unit* caster = MakeUnit(c.casterType, 1, 10.0f, 10.0f);
        // Two units from the caster, inside the spell's range of 5. The effect is expected at this
        // place, not at the caster's.
        Unit* target = MakeUnit(1, 1, 12.0f, 10.0f);
        ASSERT_TRUE(caster && target) << c.name;
        caster->m_Stamina = IntToFixed(c.stamina);
        target->m_Health = IntToFixed(c.targetHealth);
        // Leftover burn damage shows the second result of a heal: it drops to 0 together with the
        // return to full health, and stays at 3 when the cast fails.
        target->m_BurnDamageLeft = IntToFixed(3);
        if (c.castOrder) {
            // The record carries just the spell. The target comes from the caster's current order,
            // as the handle in its second parameter, so without a cast order there is nobody to
            // heal.
            UnitOrder cast{};
            cast.m_Type = UnitOrders_CastSpell;
            cast.m_Params[0] = c.spell;
            cast.m_Params[1] = int32_t(target->GetHandle());
            cast.m_Params[2] = 0;
            ASSERT_TRUE(caster->SetOrder(&cast)) << c.name;
        }
        Exec({2, uint32_t(c.spell)}, caster);
        EXPECT_EQ(target->m_Health, IntToFixed(c.healed ? 100 : c.targetHealth)) << c.name;
        EXPECT_EQ(caster->m_Stamina, IntToFixed(c.staminaAfter)) << c.name;
        EXPECT_EQ(target->m_BurnDamageLeft, c.healed ? 0 : IntToFixed(3)) << c.name;
        const std::vector<std::string> shown =
            c.healed ? std::vector<std::string>{"effect 77 at 1200,1000 follow"} : std::vector<std::string>{};
        EXPECT_EQ(m_Shown.m_Lines, shown) << c.name;
    }
    // Spell word missing, or cast by a building: nothing.
    Building* b = Create(6, 1, kBuildingComplete, 40.0f, 40.0f);
    EXPECT_EQ(Exec({2}, nullptr), 0);
    EXPECT_EQ(Exec({2, 4}, b), 0);
}

TEST_F(ToolScriptUnits, AMovingUnitBurstsIntoPiecesFromItsBones) {
    const uint32_t bones[6] = {0, 1, 0, 1, 0, 1};
    struct Case {
        const char* name;
        std::vector<uint32_t> record;
        float motion; // along y, per second
        uint32_t pieces;
        bool removed;
        int effect;
    };
    // Words 1 to 6 are the types of the pieces and words 7 to 12 their bones, so piece n has its
    // type in word 1 + n and its bone in word 7 + n.
    std::vector<uint32_t> burst = {17, 0, 1, 2, 3, 4, 5};
    burst.insert(burst.end(), bones, bones + 6);
    std::vector<uint32_t> short11(burst.begin(), burst.end() - 1);
    std::vector<uint32_t> missingBones = burst;
    missingBones[8] = 9;  // piece 1's bone
    // Word 12 is the bone of piece 5; the value is -1 when read as signed.
    missingBones[12] = 0xFFFFFFFF;
    std::vector<uint32_t> unknownType = burst;
    unknownType[3] = 120; // piece 2: no such type
    // A bad bone or type costs its own piece and no other: two bad bones leave 4 of 6, one unknown
    // type leaves 5. A missing word stops the whole command, effect included. Without motion the
    // effect still shows, but no piece flies and the unit stays.
    const Case cases[] = {
        {"all six pieces", burst, 3.0f, 6, true, 1},
        {"eleven words", short11, 3.0f, 0, false, 0},
        {"no motion: the effect only", burst, 0.0f, 0, false, 1},
        {"two bones missing", missingBones, 3.0f, 4, true, 1},
        {"a type without a row", unknownType, 3.0f, 5, true, 1},
    };
    for (const Case& c : cases) {
        ClearPieces();
        m_Shown.m_Lines.clear();
        // Each row needs a fresh unit, because a burst one is given the remove order.
        Unit* u = MakeUnit(1, 1, 20.0f, 20.0f);
        u->m_Motion = K_Vector3(0.0f, c.motion, 0.0f);
        Exec(c.record, u);
        EXPECT_EQ(gProjectileManager.GetActiveCount(), c.pieces) << c.name;
        EXPECT_EQ(u->GetCurrentOrderType() == UnitOrders_Remove, c.removed) << c.name;
        // Just the number of effects is checked here; the test after this one checks which effect
        // it is.
        EXPECT_EQ(m_Shown.m_Lines.size(), size_t(c.effect)) << c.name;
        // Pieces fly at six times the unit's speed (18 here), upward at least 0.75 of it.
        for (uint32_t i = 0; i < gProjectileManager.GetActiveCount(); ++i) {
            // With a motion of 3 the pieces fly at 18, so z is expected at 13.5, and x may be
            // anything up to 18 either way.
            const Projectile* p = gProjectileManager.GetActive(i);
            EXPECT_EQ(p->GetPlayer(), 1) << c.name;
            EXPECT_NEAR(p->m_Motion.z, 18.0f * 0.75f, 1e-3f) << c.name;
            EXPECT_LE(std::fabs(p->m_Motion.x), 18.0f) << c.name;
        }
    }
    // A building or no owner: nothing.
    ClearPieces();
    Exec(burst, Create(6, 1, kBuildingComplete, 40.0f, 40.0f));
    Exec(burst, nullptr);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u);
}

// The burst's effect: the plain one, or with the maturity option on the type's own (the mature
// default for a type that has none). The option changes nothing but the effect.
TEST_F(ToolScriptUnits, TheMaturityOptionChoosesTheBurstsEffect) {
    struct Case {
        const char* name;
        uint32_t maturity;
        int32_t type;
        const char* effect;
    };
    // Type 36 has effect 44 of its own, yet with the option off it shows the plain 188. Type 37
    // has -1 there and falls back to 155.
    const Case cases[] = {
        {"option off", 0, 36, "effect 188 at 2000,2000"},
        {"option on, the type's own", 1, 36, "effect 44 at 2000,2000"},
        {"option on, a type without one", 1, 37, "effect 155 at 2000,2000"},
    };
    std::vector<uint32_t> burst = {17, 0, 1, 2, 3, 4, 5, 0, 1, 0, 1, 0, 1};
    for (const Case& c : cases) {
        ClearPieces();
        m_Shown.m_Lines.clear();
        m_Shown.m_Maturity = c.maturity;
        Unit* u = MakeUnit(c.type, 1, 20.0f, 20.0f);
        ASSERT_NE(u, nullptr) << c.name;
        u->m_Motion = K_Vector3(0.0f, 3.0f, 0.0f);
        Exec(burst, u);
        EXPECT_EQ(m_Shown.m_Lines, std::vector<std::string>{c.effect}) << c.name;
        EXPECT_EQ(gProjectileManager.GetActiveCount(), 6u) << c.name;
    }
}

TEST_F(ToolScriptUnits, APieceIsThrownOnlyWhileTheUnitMoves) {
    struct Case {
        const char* name;
        std::vector<uint32_t> record;
        float motion;
        bool building;
        uint32_t pieces;
    };
    // The record is id, piece type, mode and bone. Mode 1 throws from the bone and mode 0 throws
    // nothing; each of the other refused rows changes one thing about the first.
    const Case cases[] = {
        {"thrown off bone 1", {25, 2, 1, 1}, 2.0f, false, 1},
        {"standing still", {25, 2, 1, 1}, 0.0f, false, 0},
        {"mode 0", {25, 2, 0, 1}, 2.0f, false, 0},
        {"a bone the model lacks", {25, 2, 1, 3}, 2.0f, false, 0},
        {"a type without a row", {25, 40, 1, 1}, 2.0f, false, 0},
        {"bone word missing", {25, 2, 1}, 2.0f, false, 0},
        {"a building", {25, 2, 1, 1}, 0.0f, true, 0},
    };
    for (const Case& c : cases) {
        ClearPieces();
        Unit* u = MakeUnit(1, 1, 20.0f, 20.0f);
        u->m_Motion = K_Vector3(0.0f, c.motion, 0.0f);
        WorldObject* owner = c.building ? static_cast<WorldObject*>(Create(6, 1, kBuildingComplete, 40.0f, 40.0f))
                                        : static_cast<WorldObject*>(u);
        Exec(c.record, owner);
        // An assertion rather than an expectation, since the lines below read the first active
        // projectile and need it to exist.
        ASSERT_EQ(gProjectileManager.GetActiveCount(), c.pieces) << c.name;
        if (!c.pieces) continue;
        // Along the motion turned at most 30 degrees, at four times the speed.
        const Projectile* p = gProjectileManager.GetActive(0);
        // The upward part is left out: the motion of 2 times four gives 8 along the ground.
        const float speed = std::sqrt(p->m_Motion.x * p->m_Motion.x + p->m_Motion.y * p->m_Motion.y);
        EXPECT_NEAR(speed, 8.0f, 1e-3f) << c.name;
        // A turn of at most 30 degrees leaves at least 8 times cos 30, about 6.93, along y. The
        // small margin covers float rounding.
        EXPECT_GE(p->m_Motion.y, 8.0f * std::cos(30.0f * 3.14159265f / 180.0f) - 1e-3f) << c.name;
    }
}

TEST_F(ToolScriptUnits, BattleGearCommandsNeedALivingUnitAndTheirWords) {
    Unit* u = MakeUnit(1, 1, 20.0f, 20.0f);
    Building* b = Create(6, 1, kBuildingComplete, 40.0f, 40.0f);
    EXPECT_EQ(Exec({33, 5}, u), 1); // handed to the unit's abilities (it has none)
    EXPECT_EQ(Exec({33}, u), 0);
    EXPECT_EQ(Exec({33, 5}, b), 0);
    EXPECT_EQ(Exec({34, 5, 1}, u), 0); // no ability of id 5 on the unit
    EXPECT_EQ(Exec({34, 236, 1}, u), 0);
    EXPECT_EQ(Exec({34, 5}, u), 0);
    EXPECT_EQ(Exec({34, 5, 1}, b), 0);
    EXPECT_EQ(Exec({14, 0, 1}, u), 0); // no drawn model, no gear
    // Each of them changes the game: a frame's particle systems may not raise them.
    for (uint32_t id : {2u, 17u, 25u, 33u, 34u}) EXPECT_TRUE(ToolScript::ChangesWorld(id)) << id;
}

} // namespace tool_script_units_test
