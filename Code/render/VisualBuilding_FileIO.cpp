// Part layout: version 100, marker, the count, then per copy in active-list order its building's
// handle (-1 for a copy that outlives its building) and its record. Record version 101: the
// object base record (orientation and position of the copy, the other vectors zero), marker,
// the base record again, the building type, a vector (the copy's opacity and ruin fade, 0), the
// texture flag (0: this build colours its copies when drawn), the build state, the owner, the
// viewer, the condition (0), the model id, the clan, four ints (seen, owner changed, hidden at
// creation, sight lost; version 101 only) and the animation position.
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
#include "world/ObjectHandle.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kPartVersion = 100;
constexpr int32_t kRecordVersion = 101;
constexpr int32_t kBaseVersion = 100;
constexpr int32_t kNoBuilding = -1;
constexpr uint32_t kBuildingPoolSlots = 500;
// The least one entry takes: reference, version, two base records, marker, the version-100
// words and the animation position.
constexpr uint32_t kSmallestEntry = 4 + 4 + 68 + 5 + 68 + 4 + 12 + 4 * 7 + 4;

struct BaseRecord {
    float m_Orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float m_Vectors[4][3] = {};
};

struct CopyRecord {
    int32_t m_Building = kNoBuilding;
    int32_t m_Version = kRecordVersion;
    BaseRecord m_Base;
    int32_t m_Type = -1;
    float m_Vector[3] = {};
    int32_t m_Words[7] = {}; // texture flag, state, owner, viewer, condition, model, clan
    int32_t m_Flags[4] = {}; // version 101
    float m_AnimationPosition = 0.0f;
};

template <class IO> int WalkBase(IO& io, BaseRecord& b) {
    int32_t version = kBaseVersion;
    if (!io.Word(version) || !io.Floats(b.m_Orientation, 4)) return 0;
    if (version != kBaseVersion) return io.Refuse("object base record version is not 100");
    for (float* v : b.m_Vectors)
        if (!io.Floats(v, 3)) return 0;
    return 1;
}

template <class IO> int WalkCopy(IO& io, CopyRecord& r) {
    if (!io.Word(r.m_Building) || !io.Word(r.m_Version)) return 0;
    if (r.m_Version != 100 && r.m_Version != kRecordVersion)
        return io.Refuse("visual-building record version is not 100 or 101");
    BaseRecord again = r.m_Base;
    if (!WalkBase(io, r.m_Base) || !io.Marker() || !WalkBase(io, again) || !io.Word(r.m_Type) ||
        !io.Floats(r.m_Vector, 3) || !io.Words(r.m_Words, 7))
        return 0;
    if (r.m_Version == kRecordVersion && !io.Words(r.m_Flags, 4)) return 0;
    return io.Floats(&r.m_AnimationPosition, 1);
}

class Writer {
public:
    explicit Writer(K_File& file) : m_Out(file, gSavedGame.m_MarkerCounter) {}
    int Word(int32_t& v) { return m_Out.Word(v); }
    int Words(int32_t* p, uint32_t n) { return m_Out.Words(p, n); }
    int Floats(float* p, uint32_t n) { return m_Out.Words(p, n); }
    int Marker() { return m_Out.Marker(); }
    int Refuse(const char*) { return 0; }

private:
    SavedPartWriter m_Out;
};

class Reader {
public:
    explicit Reader(K_File& file) : m_In(file, gSavedGame.m_MarkerCounter, "visual-buildings part truncated") {}
    int Word(int32_t& v) { return m_In.Word(v); }
    int Words(int32_t* p, uint32_t n) { return m_In.Words(p, n); }
    int Floats(float* p, uint32_t n) {
        if (!m_In.Words(p, n)) return 0;
        return SavedFinite(p, int(n)) ? 1 : m_In.Refuse("visual-building value not finite");
    }
    int Marker() { return m_In.Marker(); }
    int Refuse(const char* check) { return m_In.Refuse(check); }
    SavedPartReader& In() { return m_In; }

private:
    SavedPartReader m_In;
};

} // namespace

struct VisualBuildingSavedPart {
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
        const int32_t words[7] = {0, c.m_State, c.m_Owner, c.m_Viewer, 0, c.m_ModelId, c.m_Clan};
        std::copy(words, words + 7, r.m_Words);
        const int32_t flags[4] = {c.m_Seen, c.m_OwnerChanged, c.m_HiddenAtCreation, c.m_SightLost};
        std::copy(flags, flags + 4, r.m_Flags);
        r.m_AnimationPosition = c.m_AnimationPosition;
    }

    // The building a stored reference names, null for -1; 0 for a word that is no handle.
    static int FindBuilding(int32_t ref, Building*& pOut) {
        pOut = nullptr;
        if (ref == kNoBuilding) return 1;
        if (ref < 0 || ref > 0xFFFF || GetHandleSlot(uint32_t(ref)) >= kBuildingPoolSlots) return 0;
        // The load's walk comes before the saved buildings are back: it looks at none.
        if (IsSavedGameWalk()) return 1;
        pOut = gBuildingManager.GetBuildingByHandle(uint32_t(ref), 1);
        return 1;
    }

    static int Save(K_File& file) {
        VisualBuildingManager& m = gVisualBuildingManager;
        Writer out(file);
        int32_t version = kPartVersion, n = int32_t(m.m_Active.size());
        if (!out.Word(version) || !out.Marker() || !out.Word(n)) return 0;
        for (const VisualBuilding* pCopy : m.m_Active) {
            CopyRecord r;
            Capture(*pCopy, r);
            if (!WalkCopy(out, r)) return 0;
        }
        return 1;
    }

    static int Load(K_File& file) {
        VisualBuildingManager& m = gVisualBuildingManager;
        Reader in(file);
        int32_t version = 0, n = 0;
        if (!in.Word(version)) return 0;
        if (version != kPartVersion) return in.Refuse("VisualBuildingManager load failed: bad version number");
        if (!in.Marker() ||
            !in.In().Count(n, int32_t(kVisualBuildingPoolSize), kSmallestEntry,
                           "visual buildings above the pool of 500 or the bytes left"))
            return 0;
        std::vector<CopyRecord> records(static_cast<size_t>(n));
        std::vector<Building*> buildings(static_cast<size_t>(n), nullptr);
        for (size_t i = 0; i < records.size(); ++i) {
            CopyRecord& r = records[i];
            if (!WalkCopy(in, r)) return 0;
            if (!FindBuilding(r.m_Building, buildings[i]))
                return in.Refuse("visual-building reference is no building handle");
            if (!FindBuildingType(r.m_Type)) return in.Refuse("visual-building type has no row");
            if (r.m_Words[1] < -1 || r.m_Words[1] > 2) r.m_Words[1] = 1;
            if (r.m_Words[2] < -1 || r.m_Words[2] > kSavedGameMaxPlayer)
                return in.Refuse("visual-building owner outside -1..9");
            for (size_t k = 0; k < i; ++k)
                if (buildings[i] && buildings[k] == buildings[i])
                    return in.Refuse("visual building names its building twice");
        }
        if (!m.IsReady() || IsSavedGameWalk()) return 1;
        // Copies the buildings' part made go first in the file's order; copies of vanished
        // buildings take free ones.
        std::vector<VisualBuilding*> order;
        for (size_t i = 0; i < records.size(); ++i) {
            VisualBuilding* pCopy = buildings[i] ? m.FindByBuilding(buildings[i]) : nullptr;
            if (!pCopy && buildings[i]) pCopy = m.CreateVisualBuilding(buildings[i]);
            if (!pCopy && !m.m_Free.empty()) {
                pCopy = m.m_Free.front();
                m.m_Free.erase(m.m_Free.begin());
                m.m_Active.push_back(pCopy);
            }
            if (!pCopy) continue;
            Apply(records[i], buildings[i], *pCopy);
            if (pCopy->m_State >= 0 && !m.MakeModel(*pCopy, m.m_Now)) {
                K_ReportRefusalFormat(K_String(u"saved game"), -1, "Model Initialization Failed : (%d)",
                                      int(pCopy->m_ModelId));
                return 0;
            }
            order.push_back(pCopy);
        }
        for (VisualBuilding* pCopy : m.m_Active)
            if (std::find(order.begin(), order.end(), pCopy) == order.end()) order.push_back(pCopy);
        m.m_Active = order;
        return 1;
    }

    static void Apply(const CopyRecord& r, Building* pBuilding, VisualBuilding& c) {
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

int LoadVisualBuildings(K_File& file) {
    return VisualBuildingSavedPart::Load(file);
}
