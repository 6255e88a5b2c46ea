// The ability objects' part of a saved game: version 101 (100 read), a marker, the count, then per
// ability object its handle and its record. Written are the running abilities of the active list
// (a type, not ended) whose caster is none or alive, in active-list order.
//
// The record (version 102; 100 and 101 read, 100 without the caster word, both with 0 for none):
// two markers, the object base record, type, player, active flag, caster handle, the caster's
// dead flag, the magic object it belongs to, six words (charges, start time, tracked projectile,
// started flag, two kept 0), a marker, four lists of handles (affected units, objects, static
// objects, buildings), a marker, the magic objects it made, the units it summoned, an end marker.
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

#include <cstdint>
#include <memory>
#include <vector>

namespace abilities_io {

constexpr int32_t kAbilityPartVersion = 101;
constexpr int32_t kAbilityRecordVersion = 102;
constexpr int32_t kAbilityRefNone = -1;
// The smallest record (version 100): version, two markers, base, five words, six words, two
// markers, six counts, the end marker; with the entry's handle.
constexpr uint32_t kSmallestAbilityEntry = 4 + 4 + 10 + 68 + 20 + 24 + 10 + 24 + 5;

int IsNone(int32_t handle) {
    return handle == 0 || handle == kAbilityRefNone;
}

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

int IsWritten(const MagicAbility* p) {
    return p->GetAbilityId() != -1 && !p->m_Freed && !p->IsFree() &&
           (!p->m_pOwner || !p->m_pOwner->IsDeadOrDying());
}

int WriteList(SavedPartWriter& out, const K_List<int32_t>& list) {
    if (!out.Word(int32_t(list.GetCount()))) return 0;
    for (const K_List<int32_t>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (!out.Word(p->m_Data)) return 0;
    return 1;
}

int WriteRecord(MagicAbility& a, SavedPartWriter& out, K_File& file) {
    const int32_t words[6] = {a.m_Charges, int32_t(a.m_StartTime), a.m_TrackedProjectile, a.m_Started, 0, 0};
    if (!out.Word(kAbilityRecordVersion) || !out.Marker() || !out.Marker() || !a.WorldObject::Save(file) ||
        !out.Word(a.m_AbilityId) || !out.Word(int32_t(a.m_Player)) || !out.Word(a.m_Active) ||
        !out.Word(AbilityUnitWord(a.m_pOwner)) || !out.Word(a.m_OwnerDead) || !out.Word(HolderWord(a.m_pHolder)) ||
        !out.Words(words, 6) || !out.Marker() || !WriteList(out, a.m_AffectedUnits) ||
        !WriteList(out, a.m_AffectedObjects) || !WriteList(out, a.m_AffectedStaticObjects) ||
        !WriteList(out, a.m_AffectedBuildings) || !out.Marker())
        return 0;
    std::vector<int32_t> made, summoned;
    for (const K_List<int32_t>::Node* p = a.m_CreatedMagicObjects.GetHeadNode(); p; p = p->m_pNext)
        made.push_back(GetLiveMagicObject(uint32_t(p->m_Data), 0) ? p->m_Data : kAbilityRefNone);
    for (const K_List<int32_t>::Node* p = a.m_SummonedUnits.GetHeadNode(); p; p = p->m_pNext)
        summoned.push_back(AbilityUnitWord(GetUnitByHandle(uint32_t(p->m_Data), 0)));
    if (!out.Word(int32_t(made.size())) || (!made.empty() && !out.Words(made.data(), uint32_t(made.size()))) ||
        !out.Word(int32_t(summoned.size())) ||
        (!summoned.empty() && !out.Words(summoned.data(), uint32_t(summoned.size()))))
        return 0;
    return out.Marker();
}

} // namespace abilities_io

using namespace abilities_io;

// One ability object as read and checked.
struct AbilitySavedRecord {
    uint32_t m_Handle = 0;
    WorldObject m_Base;
    int32_t m_Type = -1, m_Player = -1, m_Active = 0, m_OwnerDead = 0;
    Unit* m_pOwner = nullptr;
    int32_t m_Holder = kAbilityRefNone;
    int32_t m_Words[6] = {};
    std::vector<int32_t> m_Lists[4];
    std::vector<int32_t> m_MagicObjects;
    std::vector<Unit*> m_Summoned;
};

struct AbilitySavedPart {
    std::vector<std::unique_ptr<AbilitySavedRecord>> m_Records;

    static int Write(K_File& file, uint32_t& counter) {
        SavedPartWriter out(file, counter);
        std::vector<MagicAbility*> written;
        for (K_List<MagicAbility*>::Node* p = gMagicAbilityManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
            if (IsWritten(p->m_Data)) written.push_back(p->m_Data);
        if (!out.Word(kAbilityPartVersion) || !out.Marker() || !out.Word(int32_t(written.size()))) return 0;
        for (MagicAbility* a : written)
            if (!out.Word(int32_t(a->GetHandle())) || !WriteRecord(*a, out, file)) return 0;
        return 1;
    }

    static int ReadList(SavedPartReader& in, std::vector<int32_t>& list, uint32_t pool, const char* check) {
        int32_t n = 0;
        if (!in.Count(n, int32_t(pool), 4, check)) return 0;
        list.resize(size_t(n));
        return n == 0 || in.Words(list.data(), uint32_t(n));
    }

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "ability objects part truncated");
        in.SetMarkerText("ability objects marker is wrong");
        int expansion = 0;
        uint32_t version = 0;
        int32_t count = 0;
        if (!in.Version(version, expansion)) return 0;
        if (version != 100 && version != uint32_t(kAbilityPartVersion))
            return in.Refuse("MagicAbilityManager load failed: bad version number");
        if (!in.Marker()) return 0;
        if (!in.Count(count, int32_t(kMagicAbilityPoolSize), kSmallestAbilityEntry,
                      "ability object count above the pool or the bytes left"))
            return 0;
        // A game without these pools reads only an empty part. The load's walk looks at no pool
        // and no level: it bounds the static objects by the most a level holds.
        const int walk = IsSavedGameWalk();
        if (!walk && count && (!gMagicAbilityManager.IsInitialised() || !gMagicObjectManager.IsInitialised()))
            return in.Refuse("ability and magic object pools not ready");
        std::vector<uint8_t> seen(kMagicAbilityPoolSize, 0);
        const uint32_t statics = walk ? uint32_t(kMaxStaticObjects) : uint32_t(gStaticObjectManager.GetCapacity());
        const uint32_t pools[4] = {kUnitPoolSize, kMaxObjects, statics > 0 ? statics : 1, kBuildingPoolSize};
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<AbilitySavedRecord> r(new AbilitySavedRecord());
            uint32_t recordVersion = 0;
            int32_t caster = 0;
            if (!in.Word(r->m_Handle)) return 0;
            const uint32_t slot = GetHandleSlot(r->m_Handle);
            if (r->m_Handle == 0 || r->m_Handle > 0xFFFF || slot >= kMagicAbilityPoolSize)
                return in.Refuse("ability object handle outside the pool");
            if (seen[slot] || (!walk && !gMagicAbilityManager.GetSlot(slot)->IsFree()))
                return in.Refuse("ability object slot in use or named twice");
            seen[slot] = 1;
            if (!in.Version(recordVersion, expansion)) return 0;
            if (recordVersion < 100 || recordVersion > uint32_t(kAbilityRecordVersion))
                return in.Refuse("MagicAbility load failed: bad version number");
            if (!in.Marker() || !in.Marker()) return 0;
            const int64_t baseAt = file.Tell();
            if (!r->m_Base.Load(file)) return 0;
            const WorldObject& b = r->m_Base;
            const float base[] = {b.m_Orientation.w, b.m_Orientation.x, b.m_Orientation.y, b.m_Orientation.z,
                                  b.m_Position.x,    b.m_Position.y,    b.m_Position.z,    b.m_Motion.x,
                                  b.m_Motion.y,      b.m_Motion.z,      b.m_HalfExtents.x, b.m_HalfExtents.y,
                                  b.m_HalfExtents.z, b.m_BaseHalfExtents.x, b.m_BaseHalfExtents.y,
                                  b.m_BaseHalfExtents.z};
            if (!SavedFinite(base, 16)) {
                K_ReportRefusal(file, "ability object position or orientation not finite", baseAt);
                return 0;
            }
            if (!in.Word(r->m_Type)) return 0;
            if (r->m_Type < 0 || !gDatLoader.FindAbilitiesRecord(r->m_Type))
                return in.Refuse("ability object type without a Data_Abilities row");
            if (!in.Word(r->m_Player)) return 0;
            if (r->m_Player < 0 || r->m_Player >= kAbilityPlayers) return in.Refuse("ability object player outside 0..9");
            if (!in.Word(r->m_Active)) return 0;
            if (r->m_Active != 0 && r->m_Active != 1) return in.Refuse("ability object active flag not 0 or 1");
            if (!in.Word(caster)) return 0;
            // A caster that is gone loads as none.
            if (!walk && !IsNone(caster) && uint32_t(caster) <= 0xFFFF) {
                Unit* pCaster = GetUnitByHandle(uint32_t(caster), 1);
                if (IsLiveUnit(pCaster)) r->m_pOwner = pCaster;
            }
            if (recordVersion >= 101 && !in.Word(r->m_OwnerDead)) return 0;
            if (!in.Word(r->m_Holder)) return 0;
            if (IsNone(r->m_Holder))
                r->m_Holder = kAbilityRefNone;
            else if (uint32_t(r->m_Holder) > 0xFFFF || GetHandleSlot(uint32_t(r->m_Holder)) >= kMagicObjectPoolSize)
                return in.Refuse("ability object's magic object outside the pool");
            if (!in.Words(r->m_Words, 6) || !in.Marker()) return 0;
            const char* const checks[4] = {"affected unit count above the pool or the bytes left",
                                           "affected object count above the pool or the bytes left",
                                           "affected static object count above the pool or the bytes left",
                                           "affected building count above the pool or the bytes left"};
            for (int k = 0; k < 4; ++k)
                if (!ReadList(in, r->m_Lists[k], pools[k], checks[k])) return 0;
            if (!in.Marker()) return 0;
            std::vector<int32_t> made, summoned;
            if (!ReadList(in, made, kMagicObjectPoolSize, "made magic object count above the pool or the bytes left") ||
                !ReadList(in, summoned, kUnitPoolSize, "summoned unit count above the pool or the bytes left"))
                return 0;
            for (int32_t h : made) {
                if (IsNone(h)) continue;
                if (uint32_t(h) > 0xFFFF || GetHandleSlot(uint32_t(h)) >= kMagicObjectPoolSize)
                    return in.Refuse("made magic object outside the pool");
                r->m_MagicObjects.push_back(h);
            }
            for (int32_t h : summoned)
                if (!walk && !IsNone(h) && uint32_t(h) <= 0xFFFF) {
                    Unit* pUnit = GetUnitByHandle(uint32_t(h), 0);
                    if (IsLiveUnit(pUnit)) r->m_Summoned.push_back(pUnit);
                }
            if (!in.Marker()) return 0;
            m_Records.push_back(std::move(r));
        }
        if (expansion) gGameSetup.m_bExpansion = 1;
        return 1;
    }

    void Apply() {
        MagicAbilityManager& m = gMagicAbilityManager;
        if (!m.IsInitialised()) return; // an empty part: nothing to put back
        std::vector<MagicAbility*> loaded;
        for (const std::unique_ptr<AbilitySavedRecord>& r : m_Records) {
            MagicAbility* a = m.CreateAtPosition(r->m_Type, r->m_Player, r->m_Base.m_Position, int32_t(r->m_Handle));
            if (!a) continue; // checked above: a free slot, a row and a player
            a->m_Id = (r->m_Handle << 16) | kObjectKindAbilityObject;
            a->m_Orientation = r->m_Base.m_Orientation;
            a->m_Motion = r->m_Base.m_Motion;
            a->m_HalfExtents = r->m_Base.m_HalfExtents;
            a->m_BaseHalfExtents = r->m_Base.m_BaseHalfExtents;
            a->m_Active = r->m_Active;
            a->m_pOwner = r->m_pOwner;
            a->m_OwnerDead = r->m_OwnerDead ? 1 : 0;
            a->m_pHolder = r->m_Holder == kAbilityRefNone
                               ? nullptr
                               : gMagicObjectManager.GetMagicObjectByIndex(GetHandleSlot(uint32_t(r->m_Holder)));
            a->m_Charges = r->m_Words[0];
            a->m_StartTime = uint32_t(r->m_Words[1]);
            a->m_TrackedProjectile = r->m_Words[2];
            a->m_Started = r->m_Words[3];
            K_List<int32_t>* lists[4] = {&a->m_AffectedUnits, &a->m_AffectedObjects, &a->m_AffectedStaticObjects,
                                         &a->m_AffectedBuildings};
            for (int k = 0; k < 4; ++k)
                for (int32_t h : r->m_Lists[k]) lists[k]->AddTail(h);
            for (int32_t h : r->m_MagicObjects) a->m_CreatedMagicObjects.AddTail(h);
            for (Unit* pUnit : r->m_Summoned) {
                a->m_SummonedUnits.AddTail(int32_t(pUnit->GetHandle()));
                if (!m.IsSummonedBy(r->m_Player, pUnit)) m.AddSummoned(r->m_Player, pUnit);
            }
            loaded.push_back(a);
        }
        for (MagicAbility* a : loaded) a->RestoreEffects();
        DropFreeAbilities();
    }

    // The units' and the gear's references to abilities that were not saved (their caster was
    // dying) or that the file left out.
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
    return AbilitySavedPart::Write(file, gSavedGame.m_MarkerCounter);
}

int LoadMagicAbilitiesPart(K_File& file) {
    return LoadWholePart<AbilitySavedPart>(file, gSavedGame.m_MarkerCounter);
}
