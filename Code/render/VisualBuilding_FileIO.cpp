// The visual buildings' part of a saved game, laid out in VisualBuildingSavedPart.h.
//
// Copies are display state: a loaded copy makes its model again at its state and position. A
// manager without models (a headless game) reads the part and keeps no copies.
#include "render/VisualBuilding_FileIO.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Vector.h"
#include "models/ModelInstance.h"
#include "render/VisualBuilding.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartReader.h"
#include "savegame/VisualBuildingSavedPart.h"
#include "world/ObjectHandle.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace visual_buildings_io;

// Save writes one record for each active copy, so a manager pool that outgrew the part's would let
// a full map produce more records than the part can hold.
static_assert(kCopyPoolSize == kVisualBuildingPoolSize, "the part holds at most the manager's pool");

// Turns active copies into records and back. Capture and Apply mirror each other field by field,
// so a change to one needs the same change in the other. Load first reads and checks the whole
// part, then matches records to copies, and only then rebuilds models and the order of the active
// list.
struct VisualBuildingSavedPart {
    // Flash state and m_Revealed are not stored, and neither is the model itself, only the id and
    // state it is made again from.
    static void Capture(const VisualBuilding& c, CopyRecord& r) {
        r.m_Building = c.m_pBuilding ? int32_t(uint32_t(c.m_pBuilding->GetHandle())) : kNoBuilding;
        r.m_Base.m_Orientation[0] = c.m_Rotation.w;
        r.m_Base.m_Orientation[1] = c.m_Rotation.x;
        r.m_Base.m_Orientation[2] = c.m_Rotation.y;
        r.m_Base.m_Orientation[3] = c.m_Rotation.z;
        r.m_Base.m_Vectors[0][0] = c.m_Position.x;
        r.m_Base.m_Vectors[0][1] = c.m_Position.y;
        r.m_Base.m_Vectors[0][2] = c.m_Position.z;
        r.m_Type = c.m_BuildingType;
        r.m_Vector[0] = c.m_Alpha;
        r.m_Vector[1] = c.m_BuildingFade;
        // Apply reads these by position: 1 is the state, 2 the owner, 3 the viewer, 5 the model id
        // and 6 the clan. Words 0 and 4 are written as zero and ignored on loading.
        const int32_t words[7] = {0, c.m_State, c.m_Owner, c.m_Viewer, 0, c.m_ModelId, c.m_Clan};
        std::copy(words, words + 7, r.m_Words);
        const int32_t flags[4] = {c.m_Seen, c.m_OwnerChanged, c.m_HiddenAtCreation, c.m_SightLost};
        std::copy(flags, flags + 4, r.m_Flags);
        r.m_AnimationPosition = c.m_AnimationPosition;
        // This must follow the filling of m_Base, since it duplicates it. Apply takes the
        // placement from m_Base alone.
        r.m_Again = r.m_Base;
    }

    // The building a stored reference names, null for -1; 0 for a word that is no handle.
    static int FindBuilding(int32_t ref, Building*& pOut) {
        pOut = nullptr;
        if (ref == kNoBuilding) return 1;
        // A handle has to fit in 16 bits and name a slot inside the building pool, so 0x10000
        // gives 0 here, while -1 was already accepted above as no building.
        if (ref < 0 || ref > 0xFFFF || GetHandleSlot(uint32_t(ref)) >= kBuildingPoolSlots) return 0;
        // The load's walk comes before the saved buildings are back: it looks at none.
        if (IsSavedGameWalk()) return 1;
        pOut = gBuildingManager.GetBuildingByHandle(uint32_t(ref), 1);
        return 1;
    }

    static int Save(K_File& file) {
        VisualBuildingManager& m = gVisualBuildingManager;
        VisualBuildingsSavedPart part;
        for (const VisualBuilding* pCopy : m.m_Active) {
            CopyRecord r;
            Capture(*pCopy, r);
            part.m_Records.push_back(r);
        }
        return part.Write(file, gSavedGame.m_MarkerCounter);
    }

    static int Load(K_File& file) {
        VisualBuildingManager& m = gVisualBuildingManager;
        VisualBuildingsSavedPart part;
        std::vector<Building*> buildings;
        auto check = [&buildings](CopyReader& in, size_t i, const CopyRecord& r) {
            // Growing the list by one per record keeps buildings[i] in step with records[i], which
            // the matching loop below relies on.
            buildings.push_back(nullptr);
            FindBuilding(r.m_Building, buildings[i]);
            // Only records that found a building are compared, so any number of them may have
            // none.
            for (size_t k = 0; k < i; ++k)
                if (buildings[i] && buildings[k] == buildings[i])
                    return in.Refuse("visual building names its building twice");
            return 1;
        };
        // A refused part returns before any copy is touched.
        if (!part.Read(file, gSavedGame.m_MarkerCounter, check)) return 0;
        std::vector<CopyRecord>& records = part.m_Records;
        // A state outside -1..2 loads as a standing copy.
        for (CopyRecord& r : records)
            if (r.m_Words[1] < -1 || r.m_Words[1] > 2) r.m_Words[1] = 1;
        // The part has been read in full by now, so the file stands behind it even when no copies
        // are kept.
        if (!m.IsReady() || IsSavedGameWalk()) return 1;
        // Copies the buildings' part made go first in the file's order; copies of vanished
        // buildings take free ones.
        std::vector<VisualBuilding*> order;
        for (size_t i = 0; i < records.size(); ++i) {
            // A copy the building already has is reused before a new one is made, so a building
            // does not end up with two. A record that gets no copy even from the free list is
            // skipped.
            VisualBuilding* pCopy = buildings[i] ? m.FindByBuilding(buildings[i]) : nullptr;
            if (!pCopy && buildings[i]) pCopy = m.CreateVisualBuilding(buildings[i]);
            if (!pCopy && !m.m_Free.empty()) {
                pCopy = m.m_Free.front();
                m.m_Free.erase(m.m_Free.begin());
                m.m_Active.push_back(pCopy);
            }
            if (!pCopy) continue;
            Apply(records[i], buildings[i], *pCopy);
            // State -1 means a copy without a model. Apply has to run first, because the model is
            // made from the state and id it sets.
            if (pCopy->m_State >= 0 && !m.MakeModel(*pCopy, m.m_Now)) {
                K_ReportRefusalFormat(K_String(u"saved game"), -1, "Model Initialization Failed : (%d)",
                                      int(pCopy->m_ModelId));
                return 0;
            }
            order.push_back(pCopy);
        }
        // Active copies that no record claimed go to the end, so replacing the list loses none:
        // with A, B, C active and records for C then A, the result is C, A, B.
        for (VisualBuilding* pCopy : m.m_Active)
            if (std::find(order.begin(), order.end(), pCopy) == order.end()) order.push_back(pCopy);
        m.m_Active = order;
        return 1;
    }

    static void Apply(const CopyRecord& r, Building* pBuilding, VisualBuilding& c) {
        // Releasing comes before the assignments so that it cannot wipe a loaded value.
        c.Release();
        c.m_pBuilding = pBuilding;
        c.m_BuildingType = r.m_Type;
        c.m_Rotation.w = r.m_Base.m_Orientation[0];
        c.m_Rotation.x = r.m_Base.m_Orientation[1];
        c.m_Rotation.y = r.m_Base.m_Orientation[2];
        c.m_Rotation.z = r.m_Base.m_Orientation[3];
        c.m_Position = K_Vector3(r.m_Base.m_Vectors[0][0], r.m_Base.m_Vectors[0][1], r.m_Base.m_Vectors[0][2]);
        c.m_Alpha = r.m_Vector[0];
        c.m_BuildingFade = r.m_Vector[1];
        c.m_State = r.m_Words[1];
        c.m_Owner = r.m_Words[2];
        c.m_Viewer = r.m_Words[3];
        c.m_ModelId = r.m_Words[5];
        const int32_t clan = r.m_Words[6];
        // Any clan other than 0, 2, 3 or 5 becomes 4, so a stored 1 or 7 loads as 4.
        c.m_Clan = (clan == 0 || clan == 2 || clan == 3 || clan == 5) ? clan : 4;
        c.m_Seen = r.m_Flags[0] ? 1 : 0;
        c.m_OwnerChanged = r.m_Flags[1] ? 1 : 0;
        c.m_HiddenAtCreation = r.m_Flags[2] ? 1 : 0;
        c.m_SightLost = r.m_Flags[3] ? 1 : 0;
        c.m_AnimationPosition = r.m_AnimationPosition;
    }
};

int SaveVisualBuildings(K_File& file) {
    return VisualBuildingSavedPart::Save(file);
}

// The saved buildings must be restored before this runs outside the walk, since records find
// theirs by handle.
int LoadVisualBuildings(K_File& file) {
    return VisualBuildingSavedPart::Load(file);
}
