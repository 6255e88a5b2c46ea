// The magic objects' part of a saved game: version 100, a marker, the number of active magic
// objects, then per object in active-list order its handle and its record: version 100, two
// markers, the object base record, the type twice (the second is kept), the destroyed flag, the
// owning player, six words (creation clock, creation time, alpha, a reserved word, the active
// flag, hit points in 16.16) and its two ability objects' handles (0 for none).
//
// The part is read whole and checked first (slots in the pool, free and named once, types with a
// row, players 0..9 and at most 100 objects each, finite values); then each object goes back into
// its slot under its saved handle, joins its player's list, the object grid tree and the magic
// objects' sweep index, and takes its sight from its type. The ability objects (loaded by the
// part before) get their magic object back; one whose magic object did not come back has none.
#include "buildings/GameSetup.h"
#include "world/GameGlobals.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "world/ObjectGridTree.h"
#include "world/ObjectHandle.h"
#include "world/WorldIndexes.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace magic_objects_io {

constexpr int32_t kMagicObjectsPartVersion = 100;
constexpr uint32_t kMagicObjectEntryBytes = 4 + 4 + 10 + 68 + 4 * 12;

int32_t AbilityWord(const MagicAbility* p) {
    return p && !p->IsFree() && !p->m_Freed ? int32_t(p->GetHandle()) : 0;
}

} // namespace magic_objects_io

using namespace magic_objects_io;

struct MagicObjectSavedRecord {
    uint32_t m_Handle = 0;
    WorldObject m_Base;
    int32_t m_Type = -1, m_Destroyed = 0, m_Player = -1;
    int32_t m_Words[6] = {};
    MagicAbility* m_pAbilities[2] = {nullptr, nullptr};
};

struct MagicObjectSavedPart {
    std::vector<std::unique_ptr<MagicObjectSavedRecord>> m_Records;

    static int Write(K_File& file, uint32_t& counter) {
        SavedPartWriter out(file, counter);
        K_List<MagicObject*>& active = gMagicObjectManager.GetActiveList();
        if (!out.Word(kMagicObjectsPartVersion) || !out.Marker() || !out.Word(int32_t(active.GetCount())))
            return 0;
        for (K_List<MagicObject*>::Node* p = active.GetHeadNode(); p; p = p->m_pNext) {
            MagicObject& o = *p->m_Data;
            int32_t alpha = 0;
            std::memcpy(&alpha, &o.m_Alpha, 4);
            const int32_t words[6] = {int32_t(o.m_CreationClock), int32_t(o.m_CreationTime), alpha,
                                      o.m_Reserved, o.m_Active, o.m_HitPoints};
            if (!out.Word(int32_t(o.GetHandle())) || !out.Word(kMagicObjectVersion) || !out.Marker() ||
                !out.Marker() || !o.WorldObject::Save(file) || !out.Word(o.m_Type) || !out.Word(o.m_Type) ||
                !out.Word(o.m_Destroyed) || !out.Word(o.m_Player) || !out.Words(words, 6) ||
                !out.Word(AbilityWord(o.m_pMainAbility)) || !out.Word(AbilityWord(o.m_pSecondAbility)))
                return 0;
        }
        return 1;
    }

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "magic objects part truncated");
        in.SetMarkerText("magic objects marker is wrong");
        int expansion = 0;
        uint32_t version = 0;
        int32_t count = 0;
        if (!in.Version(version, expansion)) return 0;
        if (version != uint32_t(kMagicObjectsPartVersion))
            return in.Refuse("MagicObjectManager load failed: bad version number");
        if (!in.Marker()) return 0;
        if (!in.Count(count, int32_t(kMagicObjectPoolSize), kMagicObjectEntryBytes,
                      "magic object count above the pool or the bytes left"))
            return 0;
        // A game without these pools reads only an empty part. The load's walk looks at no pool.
        const int walk = IsSavedGameWalk();
        if (!walk && count && (!gMagicObjectManager.IsInitialised() || !gMagicAbilityManager.IsInitialised()))
            return in.Refuse("magic object and ability pools not ready");
        std::vector<uint8_t> seen(kMagicObjectPoolSize, 0);
        uint32_t perPlayer[kMagicObjectPlayers] = {};
        if (!walk)
            for (int p = 0; p < kMagicObjectPlayers; ++p) perPlayer[p] = gMagicObjectManager.GetPlayerCount(p);
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<MagicObjectSavedRecord> r(new MagicObjectSavedRecord());
            uint32_t recordVersion = 0;
            int32_t firstType = 0;
            if (!in.Word(r->m_Handle)) return 0;
            const uint32_t slot = GetHandleSlot(r->m_Handle);
            if (r->m_Handle == 0 || r->m_Handle > 0xFFFF || slot >= kMagicObjectPoolSize)
                return in.Refuse("magic object handle outside the pool");
            if (seen[slot] || (!walk && !gMagicObjectManager.GetMagicObjectByIndex(slot)->IsFree()))
                return in.Refuse("magic object slot in use or named twice");
            seen[slot] = 1;
            if (!in.Version(recordVersion, expansion)) return 0;
            if (recordVersion != uint32_t(kMagicObjectVersion))
                return in.Refuse("MagicObject load failed: bad version number");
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
                K_ReportRefusal(file, "magic object position or orientation not finite", baseAt);
                return 0;
            }
            if (!in.Word(firstType) || !in.Word(r->m_Type)) return 0;
            if (!gDatLoader.FindMagicObjectsRecord(r->m_Type))
                return in.Refuse("magic object type without a Data_MagicObjects row");
            if (!in.Word(r->m_Destroyed) || !in.Word(r->m_Player)) return 0;
            if (r->m_Player < 0 || r->m_Player >= kMagicObjectPlayers)
                return in.Refuse("magic object player outside 0..9");
            if (++perPlayer[r->m_Player] > kMagicObjectsPerPlayer)
                return in.Refuse("more than 100 magic objects of one player");
            if (!in.Words(r->m_Words, 6)) return 0;
            float alpha = 0.0f;
            std::memcpy(&alpha, &r->m_Words[2], 4);
            if (!SavedFinite(&alpha, 1)) return in.Refuse("magic object alpha not finite");
            for (int k = 0; k < 2; ++k) {
                int32_t ability = 0;
                if (!in.Word(ability)) return 0;
                if (ability == 0 || ability == -1) continue;
                const uint32_t abilitySlot = GetHandleSlot(uint32_t(ability));
                if (uint32_t(ability) > 0xFFFF || abilitySlot >= kMagicAbilityPoolSize)
                    return in.Refuse("magic object's ability object outside the pool");
                // An ability object that did not come back leaves the magic object without it.
                if (walk) continue;
                MagicAbility* pAbility = gMagicAbilityManager.GetSlot(abilitySlot);
                if (!pAbility->IsFree()) r->m_pAbilities[k] = pAbility;
            }
            m_Records.push_back(std::move(r));
        }
        if (expansion) gGameSetup.m_bExpansion = 1;
        return 1;
    }

    void Apply() {
        if (!gMagicObjectManager.IsInitialised() || !gMagicAbilityManager.IsInitialised()) return;
        for (const std::unique_ptr<MagicObjectSavedRecord>& r : m_Records) {
            const uint32_t slot = GetHandleSlot(r->m_Handle);
            MagicObject* o = gMagicObjectManager.TakeFreeSlot(slot, r->m_Player);
            if (!o) continue; // checked above: a free slot and a player
            o->ResetFields();
            o->m_Id = (r->m_Handle << 16) | kObjectKindMagicObject;
            o->m_Orientation = r->m_Base.m_Orientation;
            o->m_Position = r->m_Base.m_Position;
            o->m_Motion = r->m_Base.m_Motion;
            o->m_Type = r->m_Type;
            o->m_Destroyed = r->m_Destroyed ? 1 : 0;
            o->m_Player = r->m_Player;
            o->m_CreationClock = uint32_t(r->m_Words[0]);
            o->m_CreationTime = uint32_t(r->m_Words[1]);
            std::memcpy(&o->m_Alpha, &r->m_Words[2], 4);
            o->m_Reserved = r->m_Words[3];
            o->m_Active = r->m_Words[4] ? 1 : 0;
            o->m_HitPoints = r->m_Words[5];
            o->m_pMainAbility = r->m_pAbilities[0];
            o->m_pSecondAbility = r->m_pAbilities[1];
            o->m_pRecord = gDatLoader.FindMagicObjectsRecord(r->m_Type);
            // Bounds, indexes and sight as the type gives them.
            K_Vector3 centre, half;
            o->GetBoundingBox(centre, half);
            o->m_HalfExtents = o->m_BaseHalfExtents = half;
            gObjectGridTree.AddObject(o);
            gSweepIndexes[kSweepMagicObjects].Insert(o, slot);
            o->m_SightPosition = o->m_Position;
            if (o->m_pRecord && o->m_pRecord->m_Open4 > 0) o->SetSightRadius(float(o->m_pRecord->m_Open4));
        }
        // Ability objects whose magic object did not come back.
        uint32_t dropped = 0;
        for (K_List<MagicAbility*>::Node* p = gMagicAbilityManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
            WorldObject* pHolder = p->m_Data->m_pHolder;
            if (pHolder && pHolder->GetKind() == kObjectKindMagicObject && pHolder->IsFree()) {
                p->m_Data->m_pHolder = nullptr;
                ++dropped;
            }
        }
        if (dropped)
            K_ReportRefusalFormat(K_String("saved game"), -1,
                                  "%u ability objects' magic objects not in the file dropped", dropped);
    }
};

int SaveMagicObjectsPart(K_File& file) {
    return MagicObjectSavedPart::Write(file, gSavedGame.m_MarkerCounter);
}

int LoadMagicObjectsPart(K_File& file) {
    return LoadWholePart<MagicObjectSavedPart>(file, gSavedGame.m_MarkerCounter);
}
