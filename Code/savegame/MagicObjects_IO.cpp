// The magic objects' part of a saved game: version 100, a marker, the number of active magic
// objects, then per object in active-list order its handle and its record
// (MagicObjectSavedRecord.h).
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
#include "savegame/MagicObjectSavedRecord.h"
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

int32_t AbilityWord(const MagicAbility* p) {
    return p && !p->IsFree() && !p->m_Freed ? int32_t(p->GetHandle()) : 0;
}

// The magic object as this build saves it.
void CaptureRecord(MagicObject& o, MagicObjectSavedRecord& r) {
    r.m_Handle = uint32_t(o.GetHandle());
    r.m_Base.Capture(o);
    r.m_FirstType = r.m_Type = o.m_Type;
    r.m_Destroyed = o.m_Destroyed;
    r.m_Player = o.m_Player;
    int32_t alpha = 0;
    std::memcpy(&alpha, &o.m_Alpha, 4);
    const int32_t words[6] = {int32_t(o.m_CreationClock), int32_t(o.m_CreationTime), alpha,
                              o.m_Reserved, o.m_Active, o.m_HitPoints};
    std::memcpy(r.m_Words, words, sizeof words);
    r.m_Abilities[0] = AbilityWord(o.m_pMainAbility);
    r.m_Abilities[1] = AbilityWord(o.m_pSecondAbility);
}

} // namespace magic_objects_io

using namespace magic_objects_io;

struct MagicObjectLoad : MagicObjectsSavedPart {
    static int Save(K_File& file, uint32_t& counter) {
        MagicObjectsSavedPart part;
        K_List<MagicObject*>& active = gMagicObjectManager.GetActiveList();
        for (K_List<MagicObject*>::Node* p = active.GetHeadNode(); p; p = p->m_pNext) {
            std::unique_ptr<MagicObjectSavedRecord> r(new MagicObjectSavedRecord());
            CaptureRecord(*p->m_Data, *r);
            part.m_Records.push_back(std::move(r));
        }
        return part.Write(file, counter);
    }

    int Read(K_File& file, uint32_t& counter) {
        // A game without these pools reads only an empty part. The load's walk looks at no pool.
        const int walk = IsSavedGameWalk();
        auto counted = [walk](SavedPartReader& in, int32_t count) {
            if (!walk && count && (!gMagicObjectManager.IsInitialised() || !gMagicAbilityManager.IsInitialised()))
                return in.Refuse("magic object and ability pools not ready");
            return 1;
        };
        std::vector<uint8_t> seen(kMagicObjectPoolSize, 0);
        uint32_t perPlayer[kMagicObjectPlayers] = {};
        if (!walk)
            for (int p = 0; p < kMagicObjectPlayers; ++p) perPlayer[p] = gMagicObjectManager.GetPlayerCount(p);
        int expansion = 0;
        auto check = [&](const MagicObjectSavedRecord& r) {
            const uint32_t slot = GetHandleSlot(r.m_Handle);
            if (seen[slot] || (!walk && !gMagicObjectManager.GetMagicObjectByIndex(slot)->IsFree())) {
                K_ReportRefusal(file, "magic object slot in use or named twice", r.m_HandleAt);
                return 0;
            }
            seen[slot] = 1;
            if (!gDatLoader.FindMagicObjectsRecord(r.m_Type)) {
                K_ReportRefusal(file, "magic object type without a Data_MagicObjects row", r.m_TypeAt);
                return 0;
            }
            if (++perPlayer[r.m_Player] > kMagicObjectsPerPlayer) {
                K_ReportRefusal(file, "more than 100 magic objects of one player", r.m_PlayerAt);
                return 0;
            }
            if (r.m_Expansion) expansion = 1;
            return 1;
        };
        if (!MagicObjectsSavedPart::Read(file, counter, counted, check)) return 0;
        if (expansion || m_Expansion) gGameSetup.m_bExpansion = 1;
        return 1;
    }

    // An ability object that did not come back leaves the magic object without it.
    static MagicAbility* AbilityOf(int32_t handle) {
        if (IsNoAbility(handle)) return nullptr;
        MagicAbility* pAbility = gMagicAbilityManager.GetSlot(GetHandleSlot(uint32_t(handle)));
        return pAbility->IsFree() ? nullptr : pAbility;
    }

    void Apply() {
        if (!gMagicObjectManager.IsInitialised() || !gMagicAbilityManager.IsInitialised()) return;
        for (const std::unique_ptr<MagicObjectSavedRecord>& r : m_Records) {
            const uint32_t slot = GetHandleSlot(r->m_Handle);
            MagicObject* o = gMagicObjectManager.TakeFreeSlot(slot, r->m_Player);
            if (!o) continue; // checked above: a free slot and a player
            o->ResetFields();
            o->m_Id = (r->m_Handle << 16) | kObjectKindMagicObject;
            o->m_Orientation = r->m_Base.Orientation();
            o->m_Position = r->m_Base.Position();
            o->m_Motion = r->m_Base.Motion();
            o->m_Type = r->m_Type;
            o->m_Destroyed = r->m_Destroyed ? 1 : 0;
            o->m_Player = r->m_Player;
            o->m_CreationClock = uint32_t(r->m_Words[0]);
            o->m_CreationTime = uint32_t(r->m_Words[1]);
            std::memcpy(&o->m_Alpha, &r->m_Words[2], 4);
            o->m_Reserved = r->m_Words[3];
            o->m_Active = r->m_Words[4] ? 1 : 0;
            o->m_HitPoints = r->m_Words[5];
            o->m_pMainAbility = AbilityOf(r->m_Abilities[0]);
            o->m_pSecondAbility = AbilityOf(r->m_Abilities[1]);
            o->m_pRecord = gDatLoader.FindMagicObjectsRecord(r->m_Type);
            // Model, effect, bounds, indexes and sight as the type gives them.
            o->RebuildAfterLoad(slot);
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
    return MagicObjectLoad::Save(file, gSavedGame.m_MarkerCounter);
}

int LoadMagicObjectsPart(K_File& file) {
    return LoadWholePart<MagicObjectLoad>(file, gSavedGame.m_MarkerCounter);
}
