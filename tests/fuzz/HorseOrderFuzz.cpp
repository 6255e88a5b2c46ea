// Arbitrary bytes run as the riding, animal and small special orders of a few units: records of
// nine bytes, each an operation (set, push or queue an order of type 6, 7, 8, 13, 20, 47, 41, 42,
// 25, 31, 48, 49 or 50; mount at once; kill; claim; release; a wildlife reaction; followers left
// at a building; run a turn), a unit, a second unit or a raw handle, and three parameter words
// of any value (horse handles, states, phase words, spell ids). After every turn the links
// between riders, horses and claimers, and between tamers and their followers, must still name
// each other both ways and no freed slot; nothing may read or write out of bounds.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/Unit_Horse.h"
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

// The flat ground under the units, 50 cells of 2 a side. Its size has to agree with the 100 x 100
// given to the grid tree and the sweep index below.
class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return 0.0f; }
};

// Makes the rider's and the horse's model from one template. They share size and animations and
// differ in name and bone flags: the rider has one rider bone, the horse a mount bone on each side
// at x = 1 and x = -1.
UnitModelDefinition Model(const char* pName, int horse) {
    UnitModelDefinition d{};
    std::snprintf(d.m_Name, kUnitModelNameSize, "%s", pName);
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    // These states get one short variant with one event each, and only 10 and 39 loop; the other
    // states stay zeroed, with no variants.
    for (int state : {6, 7, 10, 16, 31, 32, 36, 39}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Looping = state == 10 || state == 39;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 0.3f, K_Vector3(0.0f, 1.0f, 0.0f), {}};
        d.m_Animations[state].m_Variants[0].m_Events[0] = UnitModelEvent{2, 0.5f};
    }
    d.m_BoneCount = 3;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.0f), horse ? 0u : kBoneFlagRider};
    d.m_Bones[1] = UnitModelBone{K_Vector3(1.0f, 0.0f, 0.0f), horse ? kBoneFlagFirstMount : 0u};
    d.m_Bones[2] = UnitModelBone{K_Vector3(-1.0f, 0.0f, 0.0f), horse ? kBoneFlagSecondMount : 0u};
    return d;
}

// Returns 1 once the data, models, indexes and managers are all ready, and 0 at the first refusal,
// on which the caller aborts. The terrain and scratch file are static, and the seam goes on
// pointing at the terrain after the return.
int SetUpOnce() {
    static FlatTerrain s_Terrain;
    static const FuzzScratchFile s_Data("horseorderfuzz");
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    gWorldSeams.m_pTerrain = &s_Terrain;

    std::vector<Data_Units> units;
    for (int32_t id : {1, 5, 54, 55, 79, 81, 82, 129}) {
        Data_Units r{};
        r.m_Id = id;
        // Ids 79, 81, 82 and 129 take the horse model; 1, 5, 54 and 55 take the rider's.
        r.m_Model = id >= 79 ? 2 : 1;
        r.m_MaxHealth = 100;
        r.m_StartHealthPercent = 100;
        r.m_StartStamina = r.m_MaxStamina = 50;
        r.m_SightRange = 12;
        r.m_DamageMultiplierKind0 = r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = 1.0f;
        r.m_DamageMultiplierKind3 = r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
        units.push_back(r);
    }
    std::vector<Data_Models> models(2);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("rider");
    models[1] = Data_Models{};
    models[1].m_Id = 2;
    models[1].m_Name.SetNarrow("horse");
    std::vector<Data_WorldVariables> world(1);
    world[0] = Data_WorldVariables{};
    world[0].m_Open2 = 1;
    world[0].m_Open3 = 1;
    world[0].m_Open23 = 1;
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_WorldVariables, world);
    const std::vector<uint8_t> bytes = writer.Build();
    s_Data.Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(s_Data.EnginePath())) return 0;
    if (!UnitModel::AddDefinition(Model("Rider", 0)) || !UnitModel::AddDefinition(Model("Horse", 1)))
        return 0;
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init()) return 0;
    Unit::RegisterHorseCallbacks();
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

Unit* Make(int32_t type, float x) {
    K_Quaternion identity;
    identity.SetIdentity();
    return gUnitManager.CreateUnit(type, 0, K_Vector3(x, 50.0f, 0.0f), identity, -1);
}

// Walks the whole unit pool rather than this input's handles, so a bad link is found on whichever
// unit holds it. Each kind of link is tested from both ends, since a one-sided link looks right
// from the end that still has it.
void CheckLinks() {
    // A slot with type -1 is free, and a released unit counts as gone even while it still has a
    // type.
    const auto live = [](const Unit* p) { return p->m_Type != -1 && !p->m_Released; };
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(i);
        if (!p || p->m_Type == -1) continue;
        for (const Unit* q : {p->GetMount(), p->GetRider(), p->GetClaimer(), p->GetClaimedHorse()})
            if (q && !live(q)) std::abort();
        // Riding is the strictest link: rider and horse must name each other, both must be marked
        // as riding, and the horse must also be claimed by that same rider.
        if (Unit* m = p->GetMount())
            if (m->GetRider() != p || !p->m_Riding || !m->m_Riding || m->GetClaimer() != p ||
                p->GetClaimedHorse() != m)
                std::abort();
        // Catches the opposite case, a horse that still names a rider who has let go of it.
        if (p->GetRider() && p->GetRider()->GetMount() != p) std::abort();
        if (p->GetClaimedHorse() && p->GetClaimedHorse()->GetClaimer() != p) std::abort();
        // Only horses are held to this, because on other units the claimer is the leader they
        // follow, and that is checked against the follower list below.
        if (p->GetClaimer() && IsHorseType(p->m_Type) && p->GetClaimer()->GetClaimedHorse() != p)
            std::abort();
        // A follower is on its leader's list once, and everyone on a list follows that leader.
        for (auto* n = p->m_Followers.GetHeadNode(); n; n = n->m_pNext)
            if (!n->m_Data || !live(n->m_Data) || n->m_Data->GetClaimer() != p) std::abort();
        // Counts the entries instead of stopping at the first, so that 0 (missing from the list)
        // and 2 (listed twice) both fail.
        if (p->GetClaimer() && !IsHorseType(p->m_Type)) {
            int listed = 0;
            for (auto* n = p->GetClaimer()->m_Followers.GetHeadNode(); n; n = n->m_pNext) listed += n->m_Data == p;
            if (listed != 1) std::abort();
        }
    }
}

// Copies the bytes because a word can start at an unaligned address in the input.
int32_t Word(const uint8_t* p) {
    int32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    // The clock is started once in the set-up, so the time carries on from one input to the next
    // instead of starting again at 0.
    static uint32_t s_Time = 0;
    if (!s_Ready) std::abort();
    // Types 1, 79 and 82 appear twice, so two units of one type can compete for the same partner.
    // They stand 2 apart, from x = 45 to 65.
    const int32_t types[] = {1, 1, 5, 79, 79, 81, 54, 82, 82, 129, 55};
    std::vector<uint32_t> handles;
    for (int i = 0; i < 11; ++i)
        if (Unit* p = Make(types[i], 45.0f + float(i) * 2.0f)) handles.push_back(uint32_t(p->GetHandle()));
    // Units are looked up by handle for each record because a kill or a turn may have removed one
    // since the last. The result can be null, which is why the operations below test it.
    const auto unit = [&handles](uint8_t b) { return GetUnitByHandle(handles[b % handles.size()], 0); };
    const int32_t orderTypes[] = {UnitOrders_Mount,     UnitOrders_Dismount,    UnitOrders_ForcedDismount,
                                  UnitOrders_HorseLife, UnitOrders_DieMounted,  UnitOrders_LeadHorse,
                                  UnitOrders_AnimalLife, UnitOrders_CreatureLife, UnitOrders_PushBoulder,
                                  UnitOrders_CastSpell, UnitOrders_Captive,     UnitOrders_FreeCaptive,
                                  UnitOrders_Freed};
    // Leftover bytes short of a full record are ignored: 20 bytes run two records and drop the
    // last 2.
    for (size_t at = 0; at + 9 <= size; at += 9) {
        const uint8_t op = data[at];
        Unit* pA = unit(data[at + 1]);
        Unit* pB = unit(data[at + 2]);
        // With the top bit of byte 2 set, the handle is the low 16 bits of the parameter word and
        // may name nothing at all; otherwise it is the second unit's handle, or 0xFFFF if that
        // unit is gone.
        const uint32_t raw = data[at + 2] & 0x80 ? uint32_t(Word(data + at + 3)) & 0xFFFF
                                                 : (pB ? uint32_t(pB->GetHandle()) : 0xFFFFu);
        UnitOrder order{};
        // The high four bits pick the type, so 13, 14 and 15 wrap round to the first three. The
        // same byte picks the operation modulo 12: 0x30 is 48, which sets (48 % 12 = 0) the type
        // at index 3, UnitOrders_HorseLife.
        order.m_Type = orderTypes[(op >> 4) % 13];
        order.m_Mode = kOrderModeNormal;
        order.m_Params[0] = int32_t(raw);
        order.m_Params[1] = Word(data + at + 3);
        order.m_Params[3] = int32_t(data[at + 7]) - 128;
        if (order.m_Type == UnitOrders_LeadHorse) order.m_Params[2] = 10 + data[at + 8] % 8; // 12..15 and strays
        // Byte 8 is split between two parameters: 0x0B gives 1 here and 5 in parameter 13.
        order.m_Params[4] = data[at + 8] & 1;
        order.m_Params[13] = data[at + 8] >> 1;
        if (order.m_Type == UnitOrders_CastSpell) order.m_Params[2] = data[at + 7] % 5;
        switch (op % 12) {
        case 0:
            if (pA) pA->SetOrder(&order);
            break;
        case 1:
            if (pA) pA->PushOrder(&order, op & 1);
            break;
        case 2:
            if (pA) pA->QueueOrder(&order);
            break;
        case 3:
            if (pA) pA->MountAtOnce(raw);
            break;
        case 4:
            if (pA) pA->Kill();
            break;
        case 5:
            // ClaimHorse is called only after the same tests of peasant and horse have passed,
            // while the mount and hand-over operations take the raw handle as it comes.
            if (pA && pB && pA->IsPeasant() && pA->CanLeadHorse(pB)) pA->ClaimHorse(pB);
            break;
        case 6:
            if (pA) pA->ReleaseHorse();
            break;
        case 7:
            // All four reactions run on the unit whatever its type, so each also meets units it
            // was not meant for.
            if (!pA) break;
            pA->HorseReact();
            pA->AnimalReact();
            pA->HunterAnimalReact();
            pA->CreatureReact();
            break;
        case 8:
            if (pA) pA->HandOverFollowers(raw);
            break;
        // Values 9, 10 and 11 all run a turn. The timer moves first because the units are updated
        // to its new game time, and the links are checked once the whole update is done.
        default:
            s_Time += GameTimer::kTurnStep;
            gGameTimer.AdvanceTurn(s_Time, GameTimer::kTurnStep);
            gUnitManager.UpdateAll(gGameTimer.GetGameTime());
            CheckLinks();
            break;
        }
    }
    // Handles are resolved once more, since units that went during the run must not be freed
    // twice.
    for (uint32_t h : handles)
        if (Unit* p = GetUnitByHandle(h, 0)) gUnitManager.FreeUnit(p);
    // Freeing a unit has to undo its links too; one left behind would show here, before the next
    // input reuses the slots.
    CheckLinks();
    return 0;
}
