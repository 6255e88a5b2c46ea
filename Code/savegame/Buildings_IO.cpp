// The buildings' part of a saved game (BuildingsSavedPart.h): the part captured from the
// building manager and written, and read, checked whole and applied. The load reads every record
// into records of its own and checks them whole (types with a row, owners 0..9, slots in the pool
// and named once, finite positions, counts within what they fill and the bytes left) before the
// first building is made.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/BuildingsSavedPart.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace buildings_io;

namespace {

constexpr uint32_t kSmallestBuildingRecord = 300; // a version-101 record without held entries

// A stored handle word: -1 (or 0xFFFF) is none.
uint32_t NoneToHandle(uint32_t v) {
    return v == kNoneWord ? kBuildingNoHandle : (v & 0xFFFF);
}

// Writes the words as they are.
struct WordWriter {
    SavedPartWriter& m_Out;
    template <typename V> int W(const char*, V& v) { return m_Out.Words(&v, 1); }
    int H(const char* name, uint32_t& v) { return W(name, v); }
    void Entry(int32_t) {}
};

// Reads the words as they are.
struct WordReader {
    SavedPartReader& m_In;
    template <typename V> int W(const char*, V& v) {
        static_assert(sizeof(V) == 4, "a stored word");
        return m_In.Words(&v, 1);
    }
    int H(const char* name, uint32_t& v) { return W(name, v); }
    void Entry(int32_t) {}
};

// Keeps every word in order, for the hand-over; a building's handle of none is kept as stored.
struct WordKeeper {
    std::vector<uint32_t>& m_Kept;
    int m_StoreNone;
    template <typename V> int W(const char*, V& v) {
        static_assert(sizeof(V) == 4, "a stored word");
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        m_Kept.push_back(raw);
        return 1;
    }
    int H(const char* name, uint32_t& v) {
        uint32_t stored = m_StoreNone && v == kBuildingNoHandle ? kNoneWord : v;
        return W(name, stored);
    }
    void Entry(int32_t) {}
};

// Hands the kept words over in the order they were kept; a stored handle of none becomes the
// building's when resolveNone is set.
struct WordGiver {
    const std::vector<uint32_t>& m_Kept;
    int m_ResolveNone;
    size_t m_Next = 0;
    template <typename V> int W(const char*, V& v) {
        if (m_Next >= m_Kept.size()) return 0;
        std::memcpy(&v, &m_Kept[m_Next++], 4);
        return 1;
    }
    int H(const char* name, uint32_t& v) {
        if (!W(name, v)) return 0;
        if (m_ResolveNone) v = NoneToHandle(v);
        return 1;
    }
    void Entry(int32_t) {}
};

} // namespace

void BuildingSavedRecord::Capture(Building& b, int expansion) {
    m_Version = uint32_t(kBuildingRecordVersion);
    m_Bit = expansion ? 1 : 0;
    m_Expansion = m_Bit;
    const float base[16] = {b.m_Orientation.w, b.m_Orientation.x, b.m_Orientation.y, b.m_Orientation.z,
                            b.m_Position.x,    b.m_Position.y,    b.m_Position.z,    b.m_Motion.x,
                            b.m_Motion.y,      b.m_Motion.z,      b.m_HalfExtents.x, b.m_HalfExtents.y,
                            b.m_HalfExtents.z, b.m_BaseHalfExtents.x, b.m_BaseHalfExtents.y,
                            b.m_BaseHalfExtents.z};
    std::memcpy(m_Base, base, sizeof base);
    // The building's words as the file stores them, through the blocks' own layouts.
    std::vector<uint32_t> kept;
    WordKeeper keeper{kept, 1};
    int32_t dropped[2] = {};
    MainBlock(b, keeper, m_Version, m_Expansion, dropped);
    InsideWords(b, keeper, m_Expansion);
    ResearchWords(b, keeper);
    WordGiver giver{kept, 0};
    MainBlock(m_Words, giver, m_Version, m_Expansion, m_Dropped);
    InsideWords(m_Words, giver, m_Expansion);
    ResearchWords(m_Words, giver);

    m_Held.clear();
    for (const K_List<HeldUnitEntry>::Node* p = b.m_HeldUnits.GetHeadNode(); p; p = p->m_pNext) {
        HeldUnitEntry e = p->m_Data;
        // Only the words the layout stores.
        for (uint32_t w = HeldWords() - 1; w < 12; ++w) e.m_Words[w] = 0;
        m_Held.push_back(e);
    }
    // The reference word is 0 unless the entrance is held by a unit that is not inside yet.
    m_HasInside = m_HasResearch = 1;
    m_InsideReference =
        b.m_UnitHandleInside == kBuildingNoHandle && b.m_UnitInside != kBuildingNoHandle ? b.m_UnitInside : 0;
    m_Animation = int32_t(b.GetAnimationIndex());
    m_AnimationPosition = b.GetAnimationPosition();
}

int BuildingSavedRecord::Write(K_File& file, uint32_t& counter) const {
    SavedPartWriter out(file, counter);
    BuildingSavedRecord& r = const_cast<BuildingSavedRecord&>(*this);
    WordWriter words{out};
    const int32_t baseVersion = kWorldObjectVersion;
    if (!out.Word(m_Version | (m_Bit ? kSavedExpansionBit : 0u)) || !out.Word(baseVersion) || !out.Words(m_Base, 16))
        return 0;
    if (!out.Marker() || !MainBlock(r.m_Words, words, m_Version, m_Expansion, r.m_Dropped)) return 0;
    if (!out.Marker() || !out.Word(int32_t(m_Held.size()))) return 0;
    for (const HeldUnitEntry& e : m_Held) {
        uint32_t entry[13];
        entry[0] = e.m_Unit;
        std::memcpy(entry + 1, e.m_Words, sizeof(e.m_Words));
        if (!out.Words(entry, HeldWords())) return 0;
    }
    if (!out.Marker() || !out.Word(m_HasInside) || !out.Word(m_HasResearch)) return 0;
    if (m_HasInside && (!out.Word(m_InsideReference) || !InsideWords(r.m_Words, words, m_Expansion))) return 0;
    if (m_HasResearch && !ResearchWords(r.m_Words, words)) return 0;
    return m_Version < 102 || (out.Word(m_Animation) && out.Word(m_AnimationPosition));
}

int BuildingSavedRecord::Read(K_File& file, uint32_t& counter, int& expansion) {
    SavedPartReader in(file, counter, "building record truncated");
    in.SetMarkerText("building record marker is wrong");
    uint32_t word = 0;
    if (!in.Word(word)) return 0;
    m_Bit = (word & kSavedExpansionBit) ? 1 : 0;
    if (m_Bit) expansion = 1;
    m_Version = word & ~kSavedExpansionBit;
    if (m_Version < 101 || m_Version > 104) return in.Refuse("building record version is not 101..104");
    m_Expansion = m_Version >= 103 && expansion;

    const int64_t baseAt = file.Tell();
    WorldObject base;
    if (!base.Load(file)) return 0;
    const float vectors[16] = {base.m_Orientation.w, base.m_Orientation.x, base.m_Orientation.y,
                               base.m_Orientation.z, base.m_Position.x,    base.m_Position.y,
                               base.m_Position.z,    base.m_Motion.x,      base.m_Motion.y,
                               base.m_Motion.z,      base.m_HalfExtents.x, base.m_HalfExtents.y,
                               base.m_HalfExtents.z, base.m_BaseHalfExtents.x, base.m_BaseHalfExtents.y,
                               base.m_BaseHalfExtents.z};
    if (!SavedFinite(vectors, 16)) {
        K_ReportRefusal(file, "building position or orientation not finite", baseAt);
        return 0;
    }
    std::memcpy(m_Base, vectors, sizeof vectors);

    WordReader words{in};
    if (!in.Marker() || !MainBlock(m_Words, words, m_Version, m_Expansion, m_Dropped)) return 0;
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
    if (!in.Marker() || !in.Count(held, int32_t(kUnitPoolSize), HeldWords() * 4,
                                  "held docking entries above the unit pool or the bytes left"))
        return 0;
    m_Held.resize(size_t(held));
    for (HeldUnitEntry& e : m_Held) {
        uint32_t entry[13] = {};
        if (!in.Words(entry, HeldWords())) return 0;
        e.m_Unit = entry[0];
        std::memcpy(e.m_Words, entry + 1, sizeof(e.m_Words));
    }

    if (!in.Marker() || !in.Word(m_HasInside) || !in.Word(m_HasResearch)) return 0;
    if (m_HasInside) {
        if (!in.Word(m_InsideReference) || !InsideWords(m_Words, words, m_Expansion)) return 0;
        const int32_t type = m_Words.m_UnitTypeInside;
        if (type != -1 && !gDatLoader.FindUnitsRecord(type)) return in.Refuse("unit type inside without a row");
    }
    if (m_HasResearch && !ResearchWords(m_Words, words)) return 0;
    if (m_Version >= 102) {
        if (!in.Word(m_Animation) || !in.Word(m_AnimationPosition)) return 0;
        if (!SavedFinite(&m_AnimationPosition, 1)) return in.Refuse("building animation position not finite");
    }
    return 1;
}

void BuildingSavedRecord::Apply(Building& b) const {
    // The stored words handed to the building through the blocks' own layouts.
    std::vector<uint32_t> kept;
    WordKeeper keeper{kept, 0};
    BuildingSavedWords& words = const_cast<BuildingSavedWords&>(m_Words);
    int32_t dropped[2] = {};
    MainBlock(words, keeper, m_Version, m_Expansion, dropped);
    if (m_HasInside) InsideWords(words, keeper, m_Expansion);
    if (m_HasResearch) ResearchWords(words, keeper);
    WordGiver giver{kept, 1};
    MainBlock(b, giver, m_Version, m_Expansion, dropped);
    if (m_Version < 103 || !m_Expansion) b.m_Transforming = 0;
    b.m_Occupant &= 0xFFFF;
    // Placing the building again re-registers it with the indexes and finds its sector; a
    // stored sector stays (0xFFFF: the one just found).
    K_Quaternion orientation;
    orientation.w = m_Base[0];
    orientation.x = m_Base[1];
    orientation.y = m_Base[2];
    orientation.z = m_Base[3];
    b.SetPosition(m_Base[4], m_Base[5], m_Base[6]);
    b.SetOrientation(orientation);
    if (m_Words.m_PathingSector != 0xFFFF) b.m_PathingSector = m_Words.m_PathingSector;
    b.m_Motion = K_Vector3(m_Base[7], m_Base[8], m_Base[9]);
    b.m_HalfExtents = K_Vector3(m_Base[10], m_Base[11], m_Base[12]);
    b.m_BaseHalfExtents = K_Vector3(m_Base[13], m_Base[14], m_Base[15]);

    b.m_HeldUnits.RemoveAll();
    for (const HeldUnitEntry& e : m_Held) b.m_HeldUnits.AddTail(e);

    if (m_HasInside) {
        InsideWords(b, giver, m_Expansion);
        b.m_UnitInside = kBuildingNoHandle;
        if (b.m_UnitHandleInside != kBuildingNoHandle) {
            // A unit inside holds the entrance under its own handle until it comes out, as in the
            // running game: the unit left the pool when it went in, so its handle resolves to no
            // unit (or to a newer one in its slot) and cannot stand for it.
            b.m_UnitInside = b.m_UnitHandleInside;
        } else if (m_InsideReference != 0) {
            b.m_UnitInside = NoneToHandle(m_InsideReference);
        }
    }
    if (m_HasResearch) ResearchWords(b, giver);
    if (m_Version >= 102 && b.GetModel().IsLoaded()) {
        b.PlayAnimation(m_Animation, gGameTimer.GetGameTime());
        b.SetAnimationPosition(m_AnimationPosition);
    }
    b.SetSightRadius(b.IsComplete() ? b.GetSightRange() : b.m_BaseHalfExtents.x);
    gBuildingSeams.m_pSight->InvalidateBuildingSight(b.GetOwner());
    b.m_RecordVersion = int32_t(m_Version);
}

void BuildingsSavedPart::Capture(int expansion) {
    BuildingManager& m = gBuildingManager;
    m_Version = uint32_t(m.m_Version);
    m_Bit = m_Expansion = expansion ? 1 : 0;
    m_BurningCursor = int32_t(m.m_BurningCursor);
    m_Rows = kBuildingPlayerCount;
    m_Columns = expansion ? kBuildingTypeCount : kOldCountColumns;
    m_Counts.clear();
    for (int32_t p = 0; p < m_Rows; ++p)
        for (int32_t t = 0; t < m_Columns; ++t) m_Counts.push_back(int32_t(m.m_Completed[p][t].m_Count));
    // A completed building's place in its (owner, type) list goes in its spare word (building word
    // N), 1 for the first: the lists are made again in active-list order on load, but the peasant
    // huts take turns by moving to the end of theirs, and the first of each list is in the sync
    // check. Files with the word 0 load in active-list order.
    std::vector<int32_t> places(kBuildingPoolSize, 0);
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p)
        for (int32_t t = 0; t < kBuildingTypeCount; ++t) {
            int32_t place = 0;
            for (const Building* b = m.m_Completed[p][t].m_pFirst; b; b = b->m_pNextOfType)
                places[GetHandleSlot(uint32_t(b->GetHandle()))] = ++place;
        }
    m_Entries.clear();
    m_Entries.reserve(m.m_ActiveList.GetCount());
    for (K_List<Building*>::Node* p = m.m_ActiveList.GetHeadNode(); p; p = p->m_pNext) {
        Building& b = *p->m_Data;
        m_Entries.emplace_back();
        Entry& e = m_Entries.back();
        e.m_Type = b.GetType();
        e.m_Owner = b.GetOwner();
        e.m_Handle = uint32_t(b.GetHandle());
        e.m_Complete = b.IsComplete();
        e.m_Record.Capture(b, expansion);
        e.m_Record.m_Words.m_Spare1 = places[GetHandleSlot(e.m_Handle)];
    }
    m_ListCount = kBuildingPlayerCount;
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) {
        m_PlayerLists[p].clear();
        for (const K_List<Building*>::Node* n = m.m_pPlayerLists[p].GetHeadNode(); n; n = n->m_pNext)
            m_PlayerLists[p].push_back(uint32_t(n->m_Data->GetHandle()));
    }
}

int BuildingsSavedPart::Write(K_File& file, uint32_t& counter) const {
    SavedPartWriter out(file, counter);
    if (m_Counts.size() != size_t(m_Rows) * size_t(m_Columns)) return 0;
    if (!out.Word(m_Version | (m_Bit ? kSavedExpansionBit : 0u))) return 0;
    if (!out.Marker() || !out.Word(m_BurningCursor)) return 0;
    if (m_Expansion && (!out.Word(m_Rows) || !out.Word(m_Columns))) return 0;
    if (!m_Counts.empty() && !out.Words(m_Counts.data(), uint32_t(m_Counts.size()))) return 0;
    if (!out.Marker() || !out.Word(int32_t(m_Entries.size()))) return 0;
    for (const Entry& e : m_Entries) {
        const int32_t entry[kBuildingEntryWords] = {e.m_Type, e.m_Owner, int32_t(e.m_Handle), e.m_Complete};
        if (!out.Words(entry, kBuildingEntryWords) || !e.m_Record.Write(file, counter)) return 0;
    }
    if (!out.Marker() || !out.Word(m_ListCount)) return 0;
    for (int32_t p = 0; p < m_ListCount && p < kBuildingPlayerCount; ++p) {
        const std::vector<uint32_t>& list = m_PlayerLists[p];
        if (!out.Word(int32_t(list.size())) || (!list.empty() && !out.Words(list.data(), uint32_t(list.size()))))
            return 0;
    }
    return 1;
}

int BuildingsSavedPart::Read(K_File& file, uint32_t& counter, int& expansion) {
    SavedPartReader in(file, counter, "building part truncated");
    in.SetMarkerText("building part marker is wrong");
    uint32_t word = 0;
    if (!in.Word(word)) return 0;
    m_Bit = (word & kSavedExpansionBit) ? 1 : 0;
    if (m_Bit) expansion = 1;
    m_Version = word & ~kSavedExpansionBit;
    m_Expansion = expansion;
    if (m_Version != uint32_t(kBuildingPartVersion)) return in.Refuse("building part version is not 100");
    if (!in.Marker() || !in.Word(m_BurningCursor)) return 0;
    m_Rows = kBuildingPlayerCount;
    m_Columns = kOldCountColumns;
    if (m_Expansion) {
        if (!in.Word(m_Rows) || !in.Word(m_Columns)) return 0;
        if (m_Rows < 0 || m_Rows > kBuildingPlayerCount || m_Columns < 0 || m_Columns > kBuildingTypeCount)
            return in.Refuse("completed-building table above 10 rows or 111 columns");
    }
    // The counts are derived again from the buildings themselves as they join their lists.
    m_Counts.assign(size_t(m_Rows) * size_t(m_Columns), 0);
    if (!m_Counts.empty() && !in.Words(m_Counts.data(), uint32_t(m_Counts.size()))) return 0;

    int32_t count = 0;
    if (!in.Marker() || !in.Count(count, int32_t(kBuildingPoolSize), kBuildingEntryWords * 4 + kSmallestBuildingRecord,
                                  "building count above the pool or the bytes left"))
        return 0;
    std::vector<uint8_t> seen(kBuildingPoolSize, 0);
    m_Entries.clear();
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

    if (!in.Marker() || !in.Word(m_ListCount)) return 0;
    if (m_ListCount < 0 || m_ListCount > kBuildingPlayerCount) return in.Refuse("building player lists above 10");
    std::vector<int32_t> owners(kBuildingPoolSize, -1);
    std::vector<int32_t> perPlayer(kBuildingPlayerCount, 0);
    for (const Entry& e : m_Entries) {
        owners[GetHandleSlot(e.m_Handle)] = e.m_Owner;
        ++perPlayer[size_t(e.m_Owner)];
    }
    for (std::vector<uint32_t>& list : m_PlayerLists) list.clear();
    for (int32_t p = 0; p < m_ListCount; ++p) {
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
            m_PlayerLists[p].push_back(handle);
        }
    }
    for (int32_t p = m_ListCount; p < kBuildingPlayerCount; ++p)
        if (perPlayer[size_t(p)]) return in.Refuse("player building list does not hold the player's buildings");
    return 1;
}

int BuildingsSavedPart::Apply() const {
    BuildingManager& m = gBuildingManager;
    // Every slot is checked free before the first building is made, so a refused part makes none.
    for (const Entry& e : m_Entries) {
        Building* pSlot = m.GetBuildingAt(GetHandleSlot(e.m_Handle));
        if (!pSlot || !pSlot->IsFree()) {
            K_ReportRefusal("saved game", "building slot already in use", -1);
            return 0;
        }
    }
    m.m_BurningCursor = uint32_t(m_BurningCursor);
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
        pBuilding->m_Spare1 = 0;
    }
    // The completed lists, joined in active-list order, take their saved order back (a stable
    // sort by the stored places; an unknown place, 0, keeps its turn after the known ones).
    std::vector<uint32_t> places(kBuildingPoolSize, 0);
    for (const Entry& e : m_Entries) places[GetHandleSlot(e.m_Handle)] = uint32_t(e.m_Record.m_Words.m_Spare1);
    std::vector<Building*> members;
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p)
        for (int32_t t = 0; t < kBuildingTypeCount; ++t) {
            CompletedListEntry& list = m.m_Completed[p][t];
            members.clear();
            for (Building* b = list.m_pFirst; b; b = b->m_pNextOfType) members.push_back(b);
            std::stable_sort(members.begin(), members.end(), [&places](const Building* a, const Building* b) {
                return places[GetHandleSlot(uint32_t(a->GetHandle()))] - 1u < places[GetHandleSlot(uint32_t(b->GetHandle()))] - 1u;
            });
            Building* pPrevious = nullptr;
            for (Building* b : members) {
                b->m_pPreviousOfType = pPrevious;
                b->m_pNextOfType = nullptr;
                if (pPrevious) pPrevious->m_pNextOfType = b;
                pPrevious = b;
            }
            list.m_pFirst = members.empty() ? nullptr : members.front();
            list.m_pLast = pPrevious;
        }
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) {
        m.m_pPlayerLists[p].RemoveAll();
        for (uint32_t handle : m_PlayerLists[p]) m.m_pPlayerLists[p].AddTail(m.GetBuildingAt(GetHandleSlot(handle)));
    }
    return 1;
}

int Building::Save(K_File& file) {
    BuildingSavedRecord record;
    record.Capture(*this, int(gGameSetup.m_bExpansion));
    return record.Write(file, gSavedGame.m_MarkerCounter);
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
    // The manager keeps one version: a part of another cannot be written.
    if (gBuildingManager.m_Version != kBuildingPartVersion) return 0;
    std::unique_ptr<BuildingsSavedPart> part(new BuildingsSavedPart());
    part->Capture(int(gGameSetup.m_bExpansion));
    return part->Write(file, gSavedGame.m_MarkerCounter);
}

int LoadBuildingsPart(K_File& file) {
    std::unique_ptr<BuildingsSavedPart> part(new BuildingsSavedPart());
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
