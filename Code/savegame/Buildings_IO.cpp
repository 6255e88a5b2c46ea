// The buildings' part of a saved game and each building's record (version 104, the top bit in
// expansion games; versions 101 to 104 read). The part: the manager's version word, the building
// word and the completed-building counts, every active building's entry (type, owner, handle,
// complete flag) and record, then each player's list of handles.
//
// A record: the object base record, the main block (the building's words in a fixed order, the
// six horse slots, the tower strike point, the occupant), the held docking entries, the inside
// block (the unit in training or being equipped, the research) and the animation. The load reads
// every record into records of its own and checks them whole (types with a row, owners 0..9,
// slots in the pool and named once, finite positions, counts within what they fill and the bytes
// left) before the first building is made.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kBuildingPartVersion = 100;
constexpr int32_t kOldCountColumns = 84;
constexpr uint32_t kBuildingEntryWords = 4;       // type, owner, handle, complete flag
constexpr uint32_t kSmallestBuildingRecord = 300; // a version-101 record without held entries
constexpr uint32_t kNoneWord = 0xFFFFFFFFu;

} // namespace

// The building's words of the main block and the inside block, as a building and a staged
// record both name them.
struct BuildingSavedWords {
    int32_t m_Type = -1, m_State = -1, m_StateTime = 0, m_Owner = -1, m_BuildPoints = 0;
    int32_t m_HitPoints = 0, m_TowerPower = 0;
    float m_FireAmount = 0.0f;
    int32_t m_Burning = 0, m_StabledHorseCount = 0, m_AIMarks[2] = {-1, -1};
    int32_t m_FireSpreadTime = -1, m_FireSpreadInterval = -1, m_LightningTime = 0;
    int32_t m_HoldingUnits = 0, m_LightningInterval = 0, m_FireStarter = -1, m_RallyPointSet = 0;
    float m_RallyX = 0.0f, m_RallyY = 0.0f;
    int32_t m_RallyTarget = 0, m_RallyTargetKind = 0;
    uint32_t m_PathingSector = 0xFFFF;
    int32_t m_Spare1 = 0;
    HorseSlot m_HorseSlots[kHorseSlotCount] = {};
    int32_t m_Invulnerable = 0, m_HutFlags[2] = {1, 1}, m_TowerStrikePending = 0;
    int32_t m_TowerStrikeTime = -1, m_TransformDone = 0;
    K_Vector3 m_TowerStrikePoint;
    int32_t m_Transforming = 0;
    uint32_t m_Occupant = kBuildingNoHandle;
    int32_t m_SpareSync = 0;
    int32_t m_UnitTypeInside = -1;
    uint32_t m_UnitHandleInside = kBuildingNoHandle;
    int32_t m_TrainingProgress = 0, m_SavedHealth = 0, m_SavedStamina = 0;
    int32_t m_EntranceOrderValue = -1, m_SavedWarPartyMark = -1;
    uint32_t m_RiddenHorseHandle = kBuildingNoHandle;
    int32_t m_SavedUnitValues[2] = {-1, -1}, m_SavedBattleGear = -1, m_SavedBattleGearValue = 0;
    int32_t m_ResearchItem = -1, m_ResearchProgress = 0;
};

namespace {

// A stored handle word: -1 (or 0xFFFF) is none.
uint32_t NoneToHandle(uint32_t v) {
    return v == kNoneWord ? kBuildingNoHandle : (v & 0xFFFF);
}

// The main block after its marker, in the stored order, for a building (T = Building) or a staged
// record; io reads, writes or hands over one word at a time (Skip: words this build drops).
template <typename T, typename IO>
int MainBlock(T& b, IO& io, uint32_t version, int expansion) {
    const int older = version < 103;
    if (!io.W(b.m_Type) || !io.W(b.m_State) || !io.W(b.m_StateTime) || !io.W(b.m_Owner) ||
        !io.W(b.m_BuildPoints) || !io.W(b.m_HitPoints) || !io.W(b.m_TowerPower) ||
        !io.W(b.m_FireAmount) || !io.W(b.m_Burning) || !io.W(b.m_StabledHorseCount) ||
        !io.W(b.m_AIMarks[0]) || !io.W(b.m_AIMarks[1]) || !io.W(b.m_FireSpreadTime))
        return 0;
    if (older && !io.Skip(2)) return 0;
    if (!io.W(b.m_FireSpreadInterval) || !io.W(b.m_LightningTime) || !io.W(b.m_HoldingUnits) ||
        !io.W(b.m_LightningInterval) || !io.W(b.m_FireStarter) || !io.W(b.m_RallyPointSet) ||
        !io.W(b.m_RallyX) || !io.W(b.m_RallyY) || !io.W(b.m_RallyTarget) ||
        !io.W(b.m_RallyTargetKind) || !io.W(b.m_PathingSector) || !io.W(b.m_Spare1))
        return 0;
    for (HorseSlot& h : b.m_HorseSlots)
        if (!io.W(h.m_InUse) || !io.W(h.m_Bone) || !io.W(h.m_Skin) || !io.W(h.m_StartTime) ||
            !io.W(h.m_Direction) || !io.W(h.m_Duration) || !io.W(h.m_Fraction))
            return 0;
    if (version >= 104 && !io.W(b.m_Invulnerable)) return 0;
    if (!io.W(b.m_HutFlags[0]) || !io.W(b.m_HutFlags[1]) || !io.W(b.m_TowerStrikePending) ||
        !io.W(b.m_TowerStrikeTime) || !io.W(b.m_TransformDone) || !io.W(b.m_TowerStrikePoint.x) ||
        !io.W(b.m_TowerStrikePoint.y) || !io.W(b.m_TowerStrikePoint.z))
        return 0;
    if (!older && expansion && !io.W(b.m_Transforming)) return 0;
    if (!io.W(b.m_Occupant)) return 0;
    return version >= 101 ? io.W(b.m_SpareSync) : 1;
}

// The inside block's words after the unit-inside reference word: seven, nine in expansion games.
template <typename T, typename IO>
int InsideWords(T& b, IO& io, int expansion) {
    if (!io.W(b.m_UnitTypeInside) || !io.H(b.m_UnitHandleInside) || !io.W(b.m_TrainingProgress) ||
        !io.W(b.m_SavedHealth) || !io.W(b.m_SavedStamina) || !io.W(b.m_EntranceOrderValue) ||
        !io.W(b.m_SavedWarPartyMark) || !io.H(b.m_RiddenHorseHandle) ||
        !io.W(b.m_SavedUnitValues[0]) || !io.W(b.m_SavedUnitValues[1]))
        return 0;
    return !expansion || (io.W(b.m_SavedBattleGear) && io.W(b.m_SavedBattleGearValue));
}

template <typename T, typename IO>
int ResearchWords(T& b, IO& io) {
    return io.W(b.m_ResearchItem) && io.W(b.m_ResearchProgress);
}

struct WordWriter {
    SavedPartWriter& m_Out;
    template <typename V> int W(V& v) { return m_Out.Words(&v, 1); }
    // A handle word: none is stored as -1.
    int H(uint32_t& v) { return m_Out.Word(v == kBuildingNoHandle ? kNoneWord : v); }
    int Skip(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (!m_Out.Word(0)) return 0;
        return 1;
    }
};

// Reads into a staged record and keeps every word read, in order, for the hand-over.
struct WordReader {
    SavedPartReader& m_In;
    std::vector<uint32_t>& m_Kept;
    template <typename V> int W(V& v) {
        static_assert(sizeof(V) == 4, "a stored word");
        if (!m_In.Words(&v, 1)) return 0;
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        m_Kept.push_back(raw);
        return 1;
    }
    int H(uint32_t& v) { return W(v); }
    int Skip(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (!W(v)) return 0;
        return 1;
    }
};

// Hands the kept words to the building in the order they were read.
struct WordGiver {
    const std::vector<uint32_t>& m_Kept;
    size_t m_Next = 0;
    template <typename V> int W(V& v) {
        if (m_Next >= m_Kept.size()) return 0;
        std::memcpy(&v, &m_Kept[m_Next++], 4);
        return 1;
    }
    int H(uint32_t& v) {
        if (!W(v)) return 0;
        v = NoneToHandle(v);
        return 1;
    }
    int Skip(uint32_t n) {
        m_Next += n;
        return m_Next <= m_Kept.size();
    }
};

} // namespace

// One building's record as read, checked whole before any building changes.
struct BuildingSavedRecord {
    uint32_t m_Version = 0;
    int m_Expansion = 0; // the layout the record was read with
    K_Quaternion m_Orientation;
    K_Vector3 m_Position, m_Motion, m_HalfExtents, m_BaseHalfExtents;
    BuildingSavedWords m_Words;
    std::vector<uint32_t> m_Main, m_Inside, m_Research;
    std::vector<HeldUnitEntry> m_Held;
    int32_t m_HasInside = 0, m_HasResearch = 0;
    uint32_t m_InsideReference = 0;
    int32_t m_HasAnimation = 0, m_Animation = 0;
    float m_AnimationPosition = 0.0f;

    static int Write(Building& b, K_File& file, uint32_t& counter, int expansion);
    // 1 read and every value fits; 0 refused with a refusal line.
    int Read(K_File& file, uint32_t& counter, int& expansion);
    void Apply(Building& b) const;
};

int BuildingSavedRecord::Write(Building& b, K_File& file, uint32_t& counter, int expansion) {
    SavedPartWriter out(file, counter);
    WordWriter words{out};
    const uint32_t version = uint32_t(kBuildingRecordVersion) | (expansion ? kSavedExpansionBit : 0u);
    if (!out.Word(version) || !b.WorldObject::Save(file)) return 0;
    if (!out.Marker() || !MainBlock(b, words, uint32_t(kBuildingRecordVersion), expansion)) return 0;

    if (!out.Marker() || !out.Word(int32_t(b.m_HeldUnits.GetCount()))) return 0;
    const uint32_t heldWords = expansion ? 13 : 11;
    for (const K_List<HeldUnitEntry>::Node* p = b.m_HeldUnits.GetHeadNode(); p; p = p->m_pNext) {
        uint32_t entry[13];
        entry[0] = p->m_Data.m_Unit;
        std::memcpy(entry + 1, p->m_Data.m_Words, sizeof(p->m_Data.m_Words));
        if (!out.Words(entry, heldWords)) return 0;
    }

    // The reference word is 0 unless the entrance is held by a unit that is not inside yet.
    const uint32_t reference =
        b.m_UnitHandleInside == kBuildingNoHandle && b.m_UnitInside != kBuildingNoHandle ? b.m_UnitInside : 0;
    if (!out.Marker() || !out.Word(1) || !out.Word(1) || !out.Word(reference)) return 0;
    if (!InsideWords(b, words, expansion) || !ResearchWords(b, words)) return 0;
    return out.Word(int32_t(b.GetAnimationIndex())) && out.Word(b.GetAnimationPosition());
}

int BuildingSavedRecord::Read(K_File& file, uint32_t& counter, int& expansion) {
    SavedPartReader in(file, counter, "building record truncated");
    in.SetMarkerText("building record marker is wrong");
    if (!in.Version(m_Version, expansion)) return 0;
    if (m_Version < 101 || m_Version > 104) return in.Refuse("building record version is not 101..104");
    m_Expansion = m_Version >= 103 && expansion;

    const int64_t baseAt = file.Tell();
    WorldObject base;
    if (!base.Load(file)) return 0;
    m_Orientation = base.m_Orientation;
    m_Position = base.m_Position;
    m_Motion = base.m_Motion;
    m_HalfExtents = base.m_HalfExtents;
    m_BaseHalfExtents = base.m_BaseHalfExtents;
    const float vectors[16] = {m_Orientation.w, m_Orientation.x, m_Orientation.y, m_Orientation.z,
                               m_Position.x,    m_Position.y,    m_Position.z,    m_Motion.x,
                               m_Motion.y,      m_Motion.z,      m_HalfExtents.x, m_HalfExtents.y,
                               m_HalfExtents.z, m_BaseHalfExtents.x, m_BaseHalfExtents.y,
                               m_BaseHalfExtents.z};
    if (!SavedFinite(vectors, 16)) {
        K_ReportRefusal(file, "building position or orientation not finite", baseAt);
        return 0;
    }

    WordReader main{in, m_Main};
    if (!in.Marker() || !MainBlock(m_Words, main, m_Version, m_Expansion)) return 0;
    const BuildingSavedWords& w = m_Words;
    if (!FindBuildingType(w.m_Type)) return in.Refuse("building type without a row");
    if (w.m_Owner < 0 || w.m_Owner >= kBuildingPlayerCount) return in.Refuse("building owner outside 0..9");
    if (w.m_State < kBuildingNotPlaced || w.m_State > kBuildingDestroyed)
        return in.Refuse("building state outside -1..2");
    float floats[5] = {w.m_FireAmount, w.m_RallyX, w.m_RallyY, w.m_TowerStrikePoint.x,
                       w.m_TowerStrikePoint.y};
    if (!SavedFinite(floats, 5) || !SavedFinite(&w.m_TowerStrikePoint.z, 1))
        return in.Refuse("building fire, rally point or strike point not finite");
    for (const HorseSlot& h : w.m_HorseSlots)
        if (!SavedFinite(&h.m_Fraction, 1)) return in.Refuse("building horse slot not finite");

    int32_t held = 0;
    const uint32_t heldWords = m_Expansion ? 13 : 11;
    if (!in.Marker() || !in.Count(held, int32_t(kUnitPoolSize), heldWords * 4,
                                  "held docking entries above the unit pool or the bytes left"))
        return 0;
    m_Held.resize(size_t(held));
    for (HeldUnitEntry& e : m_Held) {
        uint32_t entry[13] = {};
        if (!in.Words(entry, heldWords)) return 0;
        e.m_Unit = entry[0];
        std::memcpy(e.m_Words, entry + 1, sizeof(e.m_Words));
    }

    if (!in.Marker() || !in.Word(m_HasInside) || !in.Word(m_HasResearch)) return 0;
    if (m_HasInside) {
        WordReader inside{in, m_Inside};
        if (!in.Word(m_InsideReference) || !InsideWords(m_Words, inside, m_Expansion)) return 0;
        const int32_t type = m_Words.m_UnitTypeInside;
        if (type != -1 && !gDatLoader.FindUnitsRecord(type)) return in.Refuse("unit type inside without a row");
    }
    if (m_HasResearch) {
        WordReader research{in, m_Research};
        if (!ResearchWords(m_Words, research)) return 0;
    }
    if (m_Version >= 102) {
        m_HasAnimation = 1;
        if (!in.Word(m_Animation) || !in.Word(m_AnimationPosition)) return 0;
        if (!SavedFinite(&m_AnimationPosition, 1)) return in.Refuse("building animation position not finite");
    }
    return 1;
}

void BuildingSavedRecord::Apply(Building& b) const {
    WordGiver main{m_Main};
    MainBlock(b, main, m_Version, m_Expansion);
    if (m_Version < 103 || !m_Expansion) b.m_Transforming = 0;
    b.m_Occupant &= 0xFFFF;
    // Placing the building again re-registers it with the indexes and finds its sector; a
    // stored sector stays (0xFFFF: the one just found).
    b.SetPosition(m_Position.x, m_Position.y, m_Position.z);
    b.SetOrientation(m_Orientation);
    if (m_Words.m_PathingSector != 0xFFFF) b.m_PathingSector = m_Words.m_PathingSector;
    b.m_Motion = m_Motion;
    b.m_HalfExtents = m_HalfExtents;
    b.m_BaseHalfExtents = m_BaseHalfExtents;

    b.m_HeldUnits.RemoveAll();
    for (const HeldUnitEntry& e : m_Held) b.m_HeldUnits.AddTail(e);

    if (m_HasInside) {
        WordGiver inside{m_Inside};
        InsideWords(b, inside, m_Expansion);
        b.m_UnitInside = kBuildingNoHandle;
        if (b.m_UnitHandleInside != kBuildingNoHandle) {
            // The unit inside is found in its slot; a unit that did not come back leaves none.
            if (Unit* pUnit = GetUnitByHandle(b.m_UnitHandleInside, 1)) b.m_UnitInside = pUnit->GetHandle();
        } else if (m_InsideReference != 0) {
            b.m_UnitInside = NoneToHandle(m_InsideReference);
        }
    }
    if (m_HasResearch) {
        WordGiver research{m_Research};
        ResearchWords(b, research);
    }
    if (m_HasAnimation && b.GetModel().IsLoaded()) {
        b.PlayAnimation(m_Animation, gGameTimer.GetGameTime());
        b.SetAnimationPosition(m_AnimationPosition);
    }
    b.SetSightRadius(b.IsComplete() ? b.GetSightRange() : b.m_BaseHalfExtents.x);
    gBuildingSeams.m_pPresentation->InvalidateBuildingSight(b.GetOwner());
    b.m_RecordVersion = int32_t(m_Version);
}

// The part as read: the entries in active-list order and each player's list as slots.
struct BuildingSavedPart {
    int32_t m_Word = 0;
    struct Entry {
        int32_t m_Type, m_Owner;
        uint32_t m_Handle;
        int32_t m_Complete;
        BuildingSavedRecord m_Record;
    };
    std::vector<Entry> m_Entries;
    std::vector<uint32_t> m_PlayerLists[kBuildingPlayerCount];

    static int Write(K_File& file, uint32_t& counter, int expansion);
    int Read(K_File& file, uint32_t& counter, int& expansion);
    int Apply();
};

int BuildingSavedPart::Write(K_File& file, uint32_t& counter, int expansion) {
    BuildingManager& m = gBuildingManager;
    SavedPartWriter out(file, counter);
    const uint32_t version = uint32_t(m.m_Version) | (expansion ? kSavedExpansionBit : 0u);
    if (!out.Word(version)) return 0;
    if (m.m_Version != kBuildingPartVersion) return 0;
    if (!out.Marker() || !out.Word(m.m_BurningCursor)) return 0;
    const int32_t columns = expansion ? kBuildingTypeCount : kOldCountColumns;
    if (expansion && (!out.Word(kBuildingPlayerCount) || !out.Word(columns))) return 0;
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p)
        for (int32_t t = 0; t < columns; ++t)
            if (!out.Word(m.m_Completed[p][t].m_Count)) return 0;
    if (!out.Marker() || !out.Word(int32_t(m.m_ActiveList.GetCount()))) return 0;
    for (K_List<Building*>::Node* p = m.m_ActiveList.GetHeadNode(); p; p = p->m_pNext) {
        Building& b = *p->m_Data;
        const int32_t entry[kBuildingEntryWords] = {b.GetType(), b.GetOwner(), int32_t(b.GetHandle()),
                                                    b.IsComplete()};
        if (!out.Words(entry, kBuildingEntryWords) || !BuildingSavedRecord::Write(b, file, counter, expansion))
            return 0;
    }
    if (!out.Marker() || !out.Word(kBuildingPlayerCount)) return 0;
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) {
        const K_List<Building*>& list = m.m_pPlayerLists[p];
        if (!out.Word(int32_t(list.GetCount()))) return 0;
        for (const K_List<Building*>::Node* n = list.GetHeadNode(); n; n = n->m_pNext)
            if (!out.Word(uint32_t(n->m_Data->GetHandle()))) return 0;
    }
    return 1;
}

int BuildingSavedPart::Read(K_File& file, uint32_t& counter, int& expansion) {
    SavedPartReader in(file, counter, "building part truncated");
    in.SetMarkerText("building part marker is wrong");
    uint32_t version = 0;
    if (!in.Version(version, expansion)) return 0;
    if (version != uint32_t(kBuildingPartVersion)) return in.Refuse("building part version is not 100");
    if (!in.Marker() || !in.Word(m_Word)) return 0;
    int32_t rows = kBuildingPlayerCount, columns = kOldCountColumns;
    if (expansion) {
        if (!in.Word(rows) || !in.Word(columns)) return 0;
        if (rows < 0 || rows > kBuildingPlayerCount || columns < 0 || columns > kBuildingTypeCount)
            return in.Refuse("completed-building table above 10 rows or 111 columns");
    }
    // The counts are derived again from the buildings themselves as they join their lists.
    std::vector<int32_t> counts(size_t(rows) * size_t(columns));
    if (!counts.empty() && !in.Words(counts.data(), uint32_t(counts.size()))) return 0;

    int32_t count = 0;
    if (!in.Marker() || !in.Count(count, int32_t(kBuildingPoolSize), kBuildingEntryWords * 4 + kSmallestBuildingRecord,
                                  "building count above the pool or the bytes left"))
        return 0;
    std::vector<uint8_t> seen(kBuildingPoolSize, 0);
    m_Entries.resize(size_t(count));
    for (Entry& e : m_Entries) {
        int32_t entry[kBuildingEntryWords];
        if (!in.Words(entry, kBuildingEntryWords)) return 0;
        e.m_Type = entry[0];
        e.m_Owner = entry[1];
        e.m_Handle = uint32_t(entry[2]);
        e.m_Complete = entry[3];
        const uint32_t slot = GetHandleSlot(e.m_Handle);
        if (e.m_Handle == 0 || e.m_Handle > 0xFFFF || slot >= kBuildingPoolSize)
            return in.Refuse("building handle outside the pool");
        if (seen[slot]) return in.Refuse("building slot named twice");
        seen[slot] = 1;
        if (!e.m_Record.Read(file, counter, expansion)) return 0;
        if (e.m_Record.m_Words.m_Type != e.m_Type || e.m_Record.m_Words.m_Owner != e.m_Owner)
            return in.Refuse("building entry and record differ in type or owner");
    }

    int32_t lists = 0;
    if (!in.Marker() || !in.Word(lists)) return 0;
    if (lists < 0 || lists > kBuildingPlayerCount) return in.Refuse("building player lists above 10");
    std::vector<int32_t> owners(kBuildingPoolSize, -1);
    std::vector<int32_t> perPlayer(kBuildingPlayerCount, 0);
    for (const Entry& e : m_Entries) {
        owners[GetHandleSlot(e.m_Handle)] = e.m_Owner;
        ++perPlayer[size_t(e.m_Owner)];
    }
    for (int32_t p = 0; p < lists; ++p) {
        int32_t n = 0;
        if (!in.Count(n, int32_t(kBuildingPoolSize), 4, "player building list above the pool or the bytes left"))
            return 0;
        // Each list names exactly its player's buildings, each once.
        if (n != perPlayer[size_t(p)]) return in.Refuse("player building list does not hold the player's buildings");
        for (int32_t i = 0; i < n; ++i) {
            uint32_t handle = 0;
            if (!in.Word(handle)) return 0;
            const uint32_t slot = GetHandleSlot(handle);
            if (slot >= kBuildingPoolSize || owners[slot] != p)
                return in.Refuse("player building list names no building of the player");
            owners[slot] = -2;
            m_PlayerLists[p].push_back(slot);
        }
    }
    for (int32_t p = lists; p < kBuildingPlayerCount; ++p)
        if (perPlayer[size_t(p)]) return in.Refuse("player building list does not hold the player's buildings");
    return 1;
}

int BuildingSavedPart::Apply() {
    BuildingManager& m = gBuildingManager;
    // Every slot is checked free before the first building is made, so a refused part makes none.
    for (const Entry& e : m_Entries) {
        Building* pSlot = m.GetBuildingAt(GetHandleSlot(e.m_Handle));
        if (!pSlot || !pSlot->IsFree()) {
            K_ReportRefusal("saved game", "building slot already in use", -1);
            return 0;
        }
    }
    m.m_BurningCursor = uint32_t(m_Word);
    for (const Entry& e : m_Entries) {
        const int32_t state = e.m_Record.m_Words.m_State;
        Building* pBuilding = m.CreateBuilding(e.m_Type, e.m_Owner, int32_t(e.m_Handle),
                                               state == kBuildingComplete ? kBuildingComplete : kBuildingUnderConstruction);
        if (!pBuilding) {
            K_ReportRefusal("saved game", "building could not be made", -1);
            return 0;
        }
        if (state != pBuilding->GetState()) pBuilding->SetState(state);
        e.m_Record.Apply(*pBuilding);
    }
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) {
        m.m_pPlayerLists[p].RemoveAll();
        for (uint32_t slot : m_PlayerLists[p]) m.m_pPlayerLists[p].AddTail(m.GetBuildingAt(slot));
    }
    return 1;
}

int Building::Save(K_File& file) {
    return BuildingSavedRecord::Write(*this, file, gSavedGame.m_MarkerCounter, int(gGameSetup.m_bExpansion));
}

int Building::Load(K_File& file) {
    BuildingSavedRecord record;
    int expansion = int(gGameSetup.m_bExpansion);
    if (!record.Read(file, gSavedGame.m_MarkerCounter, expansion)) return 0;
    if (expansion) gGameSetup.m_bExpansion = 1;
    if (record.m_Words.m_Type != m_Type || record.m_Words.m_Owner != m_Owner) {
        K_ReportRefusal(file, "building record of another type or owner", -1);
        return 0;
    }
    record.Apply(*this);
    return 1;
}

int SaveBuildingsPart(K_File& file) {
    return BuildingSavedPart::Write(file, gSavedGame.m_MarkerCounter, int(gGameSetup.m_bExpansion));
}

int LoadBuildingsPart(K_File& file) {
    std::unique_ptr<BuildingSavedPart> part(new BuildingSavedPart());
    int expansion = int(gGameSetup.m_bExpansion);
    if (!part->Read(file, gSavedGame.m_MarkerCounter, expansion)) return 0;
    // A record written by an expansion game makes this one (and stays so for the rest of the load).
    if (expansion) gGameSetup.m_bExpansion = 1;
    if (IsSavedGameWalk()) return 1;
    if (!part->Apply()) return 0;
    // The file keeps no work-position holders, only each unit's building and index: the loaded
    // units take their places back, or the next peasant to reserve one would be given a place
    // still held and the game would go on otherwise than the saved one.
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u; u = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (u->m_WorkPositionIndex >= 0)
                if (Building* b = gBuildingManager.GetBuildingByHandle(u->m_WorkPositionBuilding, 0))
                    b->SetWorkPositionUnit(uint32_t(u->m_WorkPositionIndex), u->GetHandle());
    }
    return 1;
}
