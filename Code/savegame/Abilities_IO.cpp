// The ability objects' part of a saved game: version 101 (100 read), a marker, the count, then per
// ability object its handle and its record. Written are the running abilities of the active list
// (a type, not ended) whose caster is none or still in the game (alive, or dying: an ability of a
// dying caster goes on until the unit is gone), in active-list order.
//
// The record is laid out in AbilitySavedRecord.h.
//
// The part is read whole and checked first (slots in the pool, free and named once, types with a
// row, players 0..9, counts against their pools and the bytes left, finite values); then each
// ability goes back into its slot under its saved handle, its effects are shown again, and lists
// of the units and their gear that name an ability which did not come back drop it.
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Refusal.h"
#include "savegame/AbilitySavedRecord.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/GameGlobals.h"
#include "world/WorldObject.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace abilities_io {

int IsLiveUnit(const Unit* pUnit) {
    return pUnit && !pUnit->IsDeadOrDying();
}

// The handle of the unit, -1 when it is none, dead or dying.
int32_t AbilityUnitWord(const Unit* pUnit) {
    return IsLiveUnit(pUnit) ? int32_t(pUnit->GetHandle()) : kAbilityRefNone;
}

int32_t HolderWord(const WorldObject* pHolder) {
    if (!pHolder || pHolder->IsFree() || pHolder->GetKind() != kObjectKindMagicObject) return kAbilityRefNone;
    const MagicObject* pObject = static_cast<const MagicObject*>(pHolder);
    return pObject->IsDestroyed() ? kAbilityRefNone : int32_t(pObject->GetHandle());
}

// A dying unit still in the game: its abilities go on (an aura keeps what it holds) until the
// unit is gone.
int IsDyingUnitInGame(const Unit* pUnit) {
    return pUnit && pUnit->IsDeadOrDying() && pUnit->m_Type != -1 &&
           GetUnitByHandle(uint32_t(pUnit->GetHandle()), 0) == pUnit;
}

// The caster's handle, also of a dying caster still in the game; -1 for none or a gone one.
int32_t CasterWord(const Unit* pUnit) {
    return IsLiveUnit(pUnit) || IsDyingUnitInGame(pUnit) ? int32_t(pUnit->GetHandle()) : kAbilityRefNone;
}

int IsWritten(const MagicAbility* p) {
    return p->GetAbilityId() != -1 && !p->m_Freed && !p->IsFree() &&
           (!p->m_pOwner || CasterWord(p->m_pOwner) != kAbilityRefNone);
}

void CopyList(const K_List<int32_t>& list, std::vector<int32_t>& out) {
    for (const K_List<int32_t>::Node* p = list.GetHeadNode(); p; p = p->m_pNext) out.push_back(p->m_Data);
}

// The ability as this build saves it.
void CaptureRecord(MagicAbility& a, AbilitySavedRecord& r) {
    r.m_Handle = uint32_t(a.GetHandle());
    r.m_Base.Capture(a);
    r.m_Type = a.m_AbilityId;
    r.m_Player = int32_t(a.m_Player);
    r.m_Active = a.m_Active;
    r.m_Caster = CasterWord(a.m_pOwner);
    r.m_OwnerDead = a.m_OwnerDead;
    r.m_Holder = HolderWord(a.m_pHolder);
    const int32_t words[6] = {a.m_Charges, int32_t(a.m_StartTime), a.m_TrackedProjectile, a.m_Started, 0, 0};
    std::copy(words, words + 6, r.m_Words);
    const K_List<int32_t>* lists[kAbilityListCount] = {&a.m_AffectedUnits, &a.m_AffectedObjects,
                                                       &a.m_AffectedStaticObjects, &a.m_AffectedBuildings};
    for (int k = 0; k < kAbilityListCount; ++k) CopyList(*lists[k], r.m_Lists[k]);
    for (const K_List<int32_t>::Node* p = a.m_CreatedMagicObjects.GetHeadNode(); p; p = p->m_pNext)
        r.m_Made.push_back(GetLiveMagicObject(uint32_t(p->m_Data), 0) ? p->m_Data : kAbilityRefNone);
    for (const K_List<int32_t>::Node* p = a.m_SummonedUnits.GetHeadNode(); p; p = p->m_pNext)
        r.m_Summoned.push_back(AbilityUnitWord(GetUnitByHandle(uint32_t(p->m_Data), 0)));
}

// The live unit a stored handle names, or null.
Unit* LiveUnitOf(int32_t handle, int current) {
    if (IsNoneRef(handle) || uint32_t(handle) > 0xFFFF) return nullptr;
    Unit* pUnit = GetUnitByHandle(uint32_t(handle), current);
    return IsLiveUnit(pUnit) ? pUnit : nullptr;
}

// The caster a stored handle names: a unit of the game, living or dying, or null.
Unit* CasterOf(int32_t handle) {
    if (IsNoneRef(handle) || uint32_t(handle) > 0xFFFF) return nullptr;
    Unit* pUnit = GetUnitByHandle(uint32_t(handle), 1);
    return pUnit && pUnit->m_Type != -1 ? pUnit : nullptr;
}

} // namespace abilities_io

using namespace abilities_io;

struct AbilityLoad : AbilitiesSavedPart {
    static int Save(K_File& file, uint32_t& counter) {
        AbilitiesSavedPart part;
        for (K_List<MagicAbility*>::Node* p = gMagicAbilityManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
            if (IsWritten(p->m_Data)) {
                std::unique_ptr<AbilitySavedRecord> r(new AbilitySavedRecord());
                CaptureRecord(*p->m_Data, *r);
                part.m_Records.push_back(std::move(r));
            }
        return part.Write(file, counter);
    }

    int Read(K_File& file, uint32_t& counter) {
        // A game without these pools reads only an empty part. The load's walk looks at no pool
        // and no level: it bounds the static objects by the most a level holds.
        const int walk = IsSavedGameWalk();
        auto counted = [walk](SavedPartReader& in, int32_t count) {
            if (!walk && count && (!gMagicAbilityManager.IsInitialised() || !gMagicObjectManager.IsInitialised()))
                return in.Refuse("ability and magic object pools not ready");
            return 1;
        };
        std::vector<uint8_t> seen(kMagicAbilityPoolSize, 0);
        int expansion = 0;
        auto check = [&](const AbilitySavedRecord& r) {
            const uint32_t slot = GetHandleSlot(r.m_Handle);
            if (seen[slot] || (!walk && !gMagicAbilityManager.GetSlot(slot)->IsFree())) {
                K_ReportRefusal(file, "ability object slot in use or named twice", r.m_HandleAt);
                return 0;
            }
            seen[slot] = 1;
            if (!gDatLoader.FindAbilitiesRecord(r.m_Type)) {
                K_ReportRefusal(file, "ability object type without a Data_Abilities row", r.m_TypeAt);
                return 0;
            }
            if (r.m_Expansion) expansion = 1;
            return 1;
        };
        const uint32_t statics = walk ? uint32_t(kMaxStaticObjects) : uint32_t(gStaticObjectManager.GetCapacity());
        if (!AbilitiesSavedPart::Read(file, counter, statics, counted, check)) return 0;
        if (expansion || m_Expansion) gGameSetup.m_bExpansion = 1;
        return 1;
    }

    void Apply() {
        MagicAbilityManager& m = gMagicAbilityManager;
        if (!m.IsInitialised()) return; // an empty part: nothing to put back
        std::vector<MagicAbility*> loaded;
        for (const std::unique_ptr<AbilitySavedRecord>& r : m_Records) {
            MagicAbility* a = m.CreateAtPosition(r->m_Type, r->m_Player, r->m_Base.Position(), int32_t(r->m_Handle));
            if (!a) continue; // checked above: a free slot, a row and a player
            a->m_Id = (r->m_Handle << 16) | kObjectKindAbilityObject;
            a->m_Orientation = r->m_Base.Orientation();
            a->m_Motion = r->m_Base.Motion();
            a->m_HalfExtents = r->m_Base.HalfExtents();
            a->m_BaseHalfExtents = r->m_Base.BaseHalfExtents();
            a->m_Active = r->m_Active;
            // A caster that is gone loads as none.
            a->m_pOwner = CasterOf(r->m_Caster);
            a->m_OwnerDead = r->m_OwnerDead ? 1 : 0;
            a->m_pHolder = IsNoneRef(r->m_Holder)
                               ? nullptr
                               : gMagicObjectManager.GetMagicObjectByIndex(GetHandleSlot(uint32_t(r->m_Holder)));
            a->m_Charges = r->m_Words[0];
            a->m_StartTime = uint32_t(r->m_Words[1]);
            a->m_TrackedProjectile = r->m_Words[2];
            a->m_Started = r->m_Words[3];
            K_List<int32_t>* lists[kAbilityListCount] = {&a->m_AffectedUnits, &a->m_AffectedObjects,
                                                         &a->m_AffectedStaticObjects, &a->m_AffectedBuildings};
            for (int k = 0; k < kAbilityListCount; ++k)
                for (int32_t h : r->m_Lists[k]) lists[k]->AddTail(h);
            for (int32_t h : r->m_Made)
                if (!IsNoneRef(h)) a->m_CreatedMagicObjects.AddTail(h);
            for (int32_t h : r->m_Summoned) {
                Unit* pUnit = LiveUnitOf(h, 0);
                if (!pUnit) continue;
                a->m_SummonedUnits.AddTail(int32_t(pUnit->GetHandle()));
                if (!m.IsSummonedBy(r->m_Player, pUnit)) m.AddSummoned(r->m_Player, pUnit);
            }
            loaded.push_back(a);
        }
        for (MagicAbility* a : loaded) a->RestoreEffects();
        DropFreeAbilities();
    }

    // The units' and the gear's references to abilities that were not saved (their caster was
    // gone) or that the file left out.
    static void DropFreeAbilities() {
        uint32_t dropped = 0;
        for (K_List<Unit*>::Node* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
            Unit& u = *n->m_Data;
            for (K_List<MagicAbility*>* pList : {&u.m_CarriedAbilities, &u.m_TargetingAbilities})
                for (K_List<MagicAbility*>::Node* p = pList->GetHeadNode(); p;) {
                    K_List<MagicAbility*>::Node* pNext = p->m_pNext;
                    if (!p->m_Data || p->m_Data->IsFree()) {
                        pList->Remove(p);
                        ++dropped;
                    }
                    p = pNext;
                }
        }
        for (K_List<RiziruGear*>::Node* n = gRiziruGearManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
            if (n->m_Data->m_pAbility && n->m_Data->m_pAbility->IsFree()) {
                n->m_Data->m_pAbility = nullptr;
                ++dropped;
            }
        if (dropped)
            K_ReportRefusalFormat(K_String("saved game"), -1,
                                  "%u references to ability objects not in the file dropped", dropped);
    }
};

int SaveMagicAbilitiesPart(K_File& file) {
    return AbilityLoad::Save(file, gSavedGame.m_MarkerCounter);
}

int LoadMagicAbilitiesPart(K_File& file) {
    return LoadWholePart<AbilityLoad>(file, gSavedGame.m_MarkerCounter);
}
