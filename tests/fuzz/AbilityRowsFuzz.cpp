// Arbitrary bytes read as the ability, battle-gear and projectile rows of a small data file, then
// a battle of a dozen units of two players and a neutral one carrying, placing and being hit by
// those abilities and shot at with those projectiles. Input: a byte of row counts (ability rows
// 1 + low nibble % 6, gear rows bits 4-5, projectile rows bits 6-7), then the rows field by field
// (a byte per field, read as a small signed value, or after 0x80 the field's four raw bytes: any
// id, NaN, huge factors), then records of four bytes: an operation and three arguments (create on
// a unit or at a point, switch on or off, fire, release, equip and switch gear, damage, kill,
// move, the triggers, the unit's ability queries, a shot, a turn). After every turn each
// ability's targets must name it back, each unit's ability lists may hold only live abilities and
// every live projectile must be counted in its player's list; nothing may read or write out of
// bounds, and no loop may run for ever. Projectile ids are 0..3, the rows in order; the ranged
// unit's bow (weapon 11) shoots projectile 0.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Fixed.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float x, float) override { return x / 10.0f; }
};

class Players : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player >= 0 && player < 10; }
    int AreAllied(int a, int b) override { return a == b; }
};

class PlayerUnits : public PlayerUnitSeam {
public:
    int GetPlayerClan(int player) override { return player == 1 ? 2 : 0; }
    int HasTechnique(int player, int technique) override { return player == 0 && technique < 3; }
};

// Effects that exist and sometimes stop playing, so that the retiring list is walked too.
class Effects : public AbilityPresentation {
public:
    uint32_t StartEffect(int32_t id, const K_Vector3&, WorldObject*) override {
        return id < 0 ? 0 : ++m_Next;
    }
    int HasParticles(uint32_t effect) override { return effect % 3 != 0; }
    int RunsOn(uint32_t effect) override { return effect % 2; }
    uint32_t m_Next = 0;
};

// Fills a row's fields from the input: a small signed value per byte, or after 0x80 the field's
// four raw bytes; zero once the input is used up.
class RowFiller : public DatVisitor<RowFiller> {
public:
    RowFiller(const uint8_t*& p, const uint8_t* pEnd) : m_p(p), m_pEnd(pEnd) {}
    void Int32(const char*, int32_t& value, int = -1) { value = Next(); }
    void UInt32(const char*, uint32_t& value, int = -1) { value = uint32_t(Next()); }
    void Fixed(const char*, int32_t& value, int = -1) { value = Next(); }
    void Byte(const char*, uint8_t& value, int = -1) { value = m_p < m_pEnd ? *m_p++ : 0; }
    void String(const char*, K_String& value, int = -1) { value.SetNarrow("x"); }
    void Float(const char*, float& value, int = -1) {
        int raw = 0;
        const int32_t word = Next(&raw);
        if (raw)
            std::memcpy(&value, &word, 4);
        else
            value = float(word) / 4.0f;
    }

private:
    int32_t Next(int* pRaw = nullptr) {
        if (m_p >= m_pEnd) return 0;
        const uint8_t b = *m_p++;
        if (b != 0x80) return int8_t(b);
        int32_t word = 0;
        if (m_pEnd - m_p >= 4) {
            std::memcpy(&word, m_p, 4);
            m_p += 4;
        }
        if (pRaw) *pRaw = 1;
        return word;
    }
    const uint8_t*& m_p;
    const uint8_t* m_pEnd;
};

// Ids the abilities' code treats apart, and a few plain ones.
const int32_t kAbilityIds[] = {0,   1,   2,   14,  15,  16,  43,  77,  123, 130,
                               145, 171, 198, 200, 201, 213, 216, 231, 233};
constexpr size_t kAbilityIdCount = sizeof(kAbilityIds) / sizeof(kAbilityIds[0]);
const int32_t kUnitTypes[] = {1, 1, 5, 30, 36, 79, 85, 82, 55, 1, 30, 1};

UnitModelDefinition Model() {
    UnitModelDefinition d{};
    std::snprintf(d.m_Name, kUnitModelNameSize, "%s", "Soldier");
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    for (int state = 0; state < 72; ++state) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Looping = state == 10 || state == 28 || state == 39;
        d.m_Animations[state].m_Variants[0] =
            UnitModelVariant{1, 0.5f, K_Vector3(0.0f, 1.0f, 0.0f), {}};
        d.m_Animations[state].m_Variants[0].m_Events[0] = UnitModelEvent{7, 0.5f};
    }
    d.m_BoneCount = 2;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.0f), kBoneFlagPelvis};
    d.m_Bones[1] = UnitModelBone{K_Vector3(0.0f, 0.25f, 1.5f), kBoneFlagRider | 1};
    d.m_HitBoxCount = 1;
    d.m_HitBoxes[0] = AttachBox{K_Vector3(0.0f, 0.0f, 1.0f), K_Vector3(0.4f, 0.4f, 1.0f)};
    return d;
}

// The data file of one input: the fixed unit types, models and techniques and the input's rows.
int LoadData(const FuzzScratchFile& file, std::vector<Data_Abilities>& abilities,
             std::vector<Data_RiziruGear>& gear, std::vector<Data_Projectiles> projectiles) {
    std::vector<Data_Units> units;
    for (int32_t id : {1, 5, 30, 36, 55, 79, 82, 85}) {
        Data_Units r{};
        r.m_Id = id;
        r.m_Model = 1;
        r.m_Clan = id == 30 ? 2 : 0;
        r.m_MaxHealth = 100;
        r.m_StartHealthPercent = 100;
        r.m_StartStamina = 50;
        r.m_MaxStamina = 80;
        r.m_SightRange = 12;
        r.m_FightsAtRange = id == 30;
        r.m_DamageMultiplierKind0 = r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = 1.0f;
        r.m_DamageMultiplierKind3 = r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
        if (id == 1 || id == 30)
            for (int g = 0; g < 3; ++g) r.m_RiziruGear[g] = g + 1;
        r.m_RangedWeapon = id == 30 ? 11 : -1;
        units.push_back(r);
    }
    std::vector<Data_Weapons> weapons(1);
    weapons[0] = Data_Weapons{};
    weapons[0].m_Id = 11;
    weapons[0].m_Damage = 4.0f;
    weapons[0].m_MaxRange = 20.0f;
    weapons[0].m_Projectile = 0;
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    std::vector<Data_Clans> clans;
    for (int32_t id : {0, 2, 3, 5}) {
        Data_Clans c{};
        c.m_Id = id;
        clans.push_back(c);
    }
    // Techniques 0..2 of clan 0 scale the first rows' duration, radius, stamina and charges.
    std::vector<Data_Techniques> techniques(3);
    for (int32_t t = 0; t < 3; ++t) {
        Data_Techniques& r = techniques[size_t(t)];
        r = Data_Techniques{};
        r.m_Id = t;
        r.m_Clan = -1;
        r.m_Building = -1;
        for (int32_t& u : r.m_UnitType) u = -1;
        r.m_Ability = abilities[size_t(t) % abilities.size()].m_Id;
        r.m_EffectKind2 = 6 + t;
        r.m_EffectValue2 = 1.5f;
        r.m_EffectKind3 = 9;
        r.m_EffectValue3 = 0.5f;
    }
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Abilities, abilities);
    writer.SetTableRows(kDat_RiziruGear, gear);
    writer.SetTableRows(kDat_Projectiles, projectiles);
    writer.SetTableRows(kDat_Weapons, weapons);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Clans, clans);
    writer.SetTableRows(kDat_Techniques, techniques);
    const std::vector<uint8_t> bytes = writer.Build();
    file.Write(bytes.data(), bytes.size());
    return gDatLoader.Load(file.EnginePath());
}

int SetUpOnce(const FuzzScratchFile& file) {
    static FlatTerrain s_Terrain;
    static Players s_Players;
    static PlayerUnits s_PlayerUnits;
    static Effects s_Effects;
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    magic_ability_globals::BuildMagicAbilityManager();
    riziru_gear_globals::BuildRiziruGearManager();
    gWorldSeams.m_pTerrain = &s_Terrain;
    gWorldSeams.m_pPlayers = &s_Players;
    gUnitSeams.m_pPlayers = &s_PlayerUnits;
    gpAbilityPresentation = &s_Effects;
    std::vector<Data_Abilities> abilities(1);
    abilities[0] = Data_Abilities{};
    std::vector<Data_RiziruGear> gear;
    if (!LoadData(file, abilities, gear, {})) return 0;
    if (!UnitModel::AddDefinition(Model())) return 0;
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize))
        return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init()) return 0;
    if (!gMagicAbilityManager.Init() || !gRiziruGearManager.Init()) return 0;
    if (!gProjectileManager.Init()) return 0;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

int Holds(const K_List<MagicAbility*>& list, const MagicAbility* pAbility) {
    for (auto* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data == pAbility) return 1;
    return 0;
}

int IsLive(const MagicAbility* pAbility) {
    return pAbility && GetLiveMagicAbility(uint32_t(pAbility->GetHandle())) == pAbility &&
           !pAbility->m_Freed;
}

// Every live projectile is counted in its player's list, and the lists add up to the live ones.
void CheckProjectiles() {
    uint32_t counted[kProjectilePlayers] = {};
    for (uint32_t i = 0; i < gProjectileManager.GetActiveCount(); ++i) {
        const Projectile* p = gProjectileManager.GetActive(i);
        if (!p || p->GetPlayer() < 0 || p->GetPlayer() >= kProjectilePlayers) std::abort();
        ++counted[p->GetPlayer()];
    }
    for (int player = 0; player < kProjectilePlayers; ++player)
        if (counted[player] != gProjectileManager.GetPlayerCount(player)) std::abort();
}

void CheckLinks() {
    for (auto* pNode = gMagicAbilityManager.GetActiveList().GetHeadNode(); pNode;
         pNode = pNode->m_pNext) {
        MagicAbility* pAbility = pNode->m_Data;
        if (!IsLive(pAbility)) std::abort();
        for (auto* pTarget = pAbility->m_AffectedUnits.GetHeadNode(); pTarget;
             pTarget = pTarget->m_pNext)
            if (Unit* pUnit = GetUnitByHandle(uint32_t(pTarget->m_Data), 0))
                if (!Holds(pUnit->m_TargetingAbilities, pAbility)) std::abort();
    }
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit* pUnit = gUnitManager.GetUnitByIndex(i);
        if (!pUnit || pUnit->m_Type == -1) continue;
        for (const K_List<MagicAbility*>* pList :
             {&pUnit->m_TargetingAbilities, &pUnit->m_CarriedAbilities})
            for (auto* pNode = pList->GetHeadNode(); pNode; pNode = pNode->m_pNext)
                if (!IsLive(pNode->m_Data)) std::abort();
    }
}

volatile int64_t g_Sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_File("abilityrowsfuzz");
    static const int s_Ready = SetUpOnce(s_File);
    static uint32_t s_Time = 0;
    if (!s_Ready) std::abort();
    if (size < 1) return 0;
    const uint8_t* p = data;
    const uint8_t* pEnd = data + size;
    const size_t abilityCount = 1 + (*p & 0x0F) % 6;
    const size_t gearCount = (*p >> 4) % 4;
    const size_t projectileCount = *p++ >> 6;

    std::vector<Data_Abilities> abilities(abilityCount);
    std::vector<int32_t> ids;
    for (Data_Abilities& row : abilities) {
        row = Data_Abilities{};
        RowFiller filler(p, pEnd);
        row.VisitFields(filler);
        // Distinct ids from the list, so that every row can be looked up.
        size_t pick = size_t(uint32_t(row.m_Id)) % kAbilityIdCount;
        for (size_t tries = 0; tries < kAbilityIdCount; ++tries) {
            int used = 0;
            for (const int32_t taken : ids) used |= taken == kAbilityIds[pick];
            if (!used) break;
            pick = (pick + 1) % kAbilityIdCount;
        }
        row.m_Id = kAbilityIds[pick];
        ids.push_back(row.m_Id);
    }
    std::vector<Data_RiziruGear> gear(gearCount);
    for (size_t g = 0; g < gearCount; ++g) {
        Data_RiziruGear& row = gear[g];
        row = Data_RiziruGear{};
        RowFiller filler(p, pEnd);
        row.VisitFields(filler);
        row.m_Id = int32_t(g) + 1;
        // Mostly one of the rows above; a value outside 0..63 stays as read.
        if (row.m_Ability >= 0 && row.m_Ability < 64)
            row.m_Ability = ids[size_t(row.m_Ability) % ids.size()];
    }
    std::vector<Data_Projectiles> projectiles(projectileCount);
    for (size_t i = 0; i < projectileCount; ++i) {
        Data_Projectiles& row = projectiles[i];
        row = Data_Projectiles{};
        RowFiller filler(p, pEnd);
        row.VisitFields(filler);
        row.m_Id = int32_t(i);
    }
    if (!LoadData(s_File, abilities, gear, projectiles)) return 0;
    gProjectileManager.Reset(); // reads the new rows

    K_Quaternion identity;
    identity.SetIdentity();
    std::vector<uint32_t> units;
    for (size_t i = 0; i < sizeof(kUnitTypes) / sizeof(kUnitTypes[0]); ++i) {
        const int32_t player = i % 4 == 3 ? 9 : int32_t(i % 2);
        const K_Vector3 at(44.0f + float(i % 4) * 3.0f, 44.0f + float(i / 4) * 3.0f, 0.0f);
        if (Unit* pUnit = gUnitManager.CreateUnit(kUnitTypes[i], player, at, identity, -1))
            units.push_back(uint32_t(pUnit->GetHandle()));
    }
    if (units.empty()) std::abort();
    std::vector<uint32_t> placed;
    const auto unit = [&units](uint8_t b) { return GetUnitByHandle(units[b % units.size()], 0); };
    const auto ability = [&placed](uint8_t b) {
        return placed.empty() ? nullptr : GetLiveMagicAbility(placed[b % placed.size()]);
    };
    const auto id = [&ids](uint8_t b) {
        return b >= 0xF0 ? int32_t(b) - 0xF8 : ids[b % ids.size()];
    };

    for (; pEnd - p >= 4; p += 4) {
        const uint8_t op = p[0], a = p[1], b = p[2], c = p[3];
        Unit* pA = unit(a);
        Unit* pB = unit(b);
        switch (op % 16) {
        case 0:
            if (pA)
                if (MagicAbility* pNew =
                        gMagicAbilityManager.CreateOnUnit(id(b), pA->m_Player, pA, -1)) {
                    pA->m_CarriedAbilities.AddTail(pNew);
                    placed.push_back(uint32_t(pNew->GetHandle()));
                }
            break;
        case 1: {
            const K_Vector3 at(35.0f + float(c % 32), 35.0f + float(c / 8), 0.0f);
            if (MagicAbility* pNew =
                    gMagicAbilityManager.CreateAtPosition(id(a), b % 11 == 10 ? 9 : b % 11, at, -1))
                placed.push_back(uint32_t(pNew->GetHandle()));
            break;
        }
        case 2:
        case 3:
            if (MagicAbility* pAbility = ability(a)) pAbility->SetActive(op % 16 == 2);
            break;
        case 4:
            if (MagicAbility* pAbility = ability(a)) {
                if (b & 1)
                    pAbility->Fire();
                else
                    pAbility->Stop();
            }
            break;
        case 5:
            if (MagicAbility* pAbility = ability(a)) gMagicAbilityManager.Release(pAbility);
            break;
        case 6:
            if (pA) {
                if (c & 1)
                    pA->ReplaceRiziruGear(1 + b % 4);
                else if (c & 2)
                    pA->EquipRiziruGearFromBuilding(int32_t(b) - 8);
                else
                    pA->EquipRiziruGear(1 + b % 4);
            }
            break;
        case 7:
            if (pA) {
                switch (b % 5) {
                case 0:
                    pA->SwitchRiziruGearOn(c & 1);
                    break;
                case 1:
                    pA->SwitchRiziruGearOff(c & 1);
                    break;
                case 2:
                    pA->ToggleRiziruGear(c & 1);
                    break;
                case 3:
                    if (RiziruGear* pGear = pA->GetRiziruGear(c & 1)) {
                        pGear->Activate();
                        pA->SetRiziruGearOn(1);
                    }
                    break;
                default:
                    pA->CancelGearTargeting();
                    break;
                }
            }
            break;
        case 8:
            if (pA)
                pA->TakeDamage(pB ? pB->m_Player : -1, pB, IntToFixed(c % 40), IntToFixed(c % 7),
                               b % 6, pA->m_Position, K_Vector3(1.0f, 0.0f, 0.0f), 0, 0, c & 1);
            break;
        case 9:
            if (pA && (b & 3) == 0) pA->Kill();
            break;
        case 10:
            if (pA) pA->SetPosition(30.0f + float(b % 40), 30.0f + float(c % 40), 0.0f);
            break;
        case 11:
            if (pA) {
                switch (c % 3) {
                case 0:
                    if (pB) pA->TriggerOnStrike(pB);
                    break;
                case 1:
                    pA->TriggerByEvent(id(b));
                    break;
                default:
                    pA->TriggerOnDamage(pB, b & 1);
                    break;
                }
            }
            break;
        case 12:
            if (pA) {
                int64_t sink = 0;
                sink += pA->IsAbilityBusy() + pA->IsAbilityBusyAt(b % 4) + pA->IsMeleeAttacker();
                sink += pA->IsAttackLockedByAbility() + pA->GetSightRange(pA) +
                        pA->CountAbilities(id(b));
                sink += int64_t(pA->GetDefense(pA, b % 6) + pA->GetDamageTakenFactor(pA));
                sink += int64_t(pA->GetWeaponDamage(c & 1, pA)) + pA->CanToggleRiziruGear();
                sink += pA->GetGearValue552() + pA->GetGearValue556() + pA->GetGearTargetKind();
                sink += pA->GetGearAbilityCharges() + pA->IsGearAwaitingTarget();
                g_Sink = sink; // the answers are read, not judged: they must only be safe to ask
            }
            break;
        case 13:
            if (pA) pA->StopBusyAbilities();
            break;
        case 14:
            // A shot of type c % 4 from unit a; (c / 4) % 3 picks the aim: unit b, a point near
            // it, or the point from the ground.
            if (pA) {
                Projectile* pShot = gProjectileManager.CreateProjectile(
                    int32_t(c % 4), pA->m_Player, uint32_t(pA->GetHandle()), kObjectKindUnit, 0.0f);
                if (!pShot) break;
                pA->OnProjectileLaunched(uint32_t(pShot->GetHandle()));
                const int aim = c / 4 % 3;
                const K_Vector3 point(30.0f + float(b % 40), 30.0f + float(c / 12), 0.0f);
                if (aim == 0 && pB)
                    pShot->SetTarget(pB, pB->m_Position);
                else
                    pShot->SetTargetPosition(point);
                if (aim == 2)
                    pShot->LaunchFromGroundPoint(pA->m_Position.x, pA->m_Position.y, 1.0f);
                else
                    pShot->LaunchAtTarget(pA->m_Position + K_Vector3(0.0f, 0.0f, 1.0f));
            }
            break;
        default:
            s_Time += GameTimer::kTurnStep;
            gGameTimer.AdvanceTurn(s_Time, GameTimer::kTurnStep);
            gUnitManager.UpdateAll(gGameTimer.GetGameTime());
            gMagicAbilityManager.UpdateTurn(gGameTimer.GetGameTime());
            gRiziruGearManager.UpdateTurn(gGameTimer.GetGameTime());
            gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
            CheckLinks();
            CheckProjectiles();
            break;
        }
    }
    CheckLinks();
    CheckProjectiles();
    // The end of the battle: the units take their gear and abilities with them, then what was
    // placed and what still flies goes; no row of this input may be borrowed once the next one
    // loads.
    gProjectileManager.Reset();
    if (gProjectileManager.GetActiveCount() != 0) std::abort();
    gUnitManager.Reset();
    gRiziruGearManager.Reset();
    gMagicAbilityManager.Reset();
    if (gMagicAbilityManager.GetFreeCount() != kMagicAbilityPoolSize) std::abort();
    if (gMagicAbilityManager.GetFreeLinkCount() != kAbilityLinkCount) std::abort();
    return 0;
}
