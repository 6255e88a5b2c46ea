#pragma once
// The buildings' part of a saved game as the file holds it: the manager's version word (100, the
// top bit in expansion games), a marker, the burning cursor, the completed-building counts (ten
// rows of 84; in expansion games the rows and columns first, up to 10 by 111), a marker, the count
// and every active building's entry (type, owner, handle, complete flag) and record, a marker, the
// number of player lists and each player's list of handles.
//
// A building's record (version 104, the top bit in expansion games; 101 to 104 read): the object
// base record, a marker, the main block (the building's words in a fixed order, the six horse
// slots, the tower strike point, the occupant), a marker, the held docking entries, a marker, the
// inside block (the unit in training or being equipped) and the research, each behind its flag,
// and the animation from version 102. The layout of a record (the transform word, the held
// entries' and the inside block's length) is the expansion one from version 103 when the game is
// an expansion game or any version word read so far says so.
//
// The records keep the words as the file stores them (a handle of none as -1). The saved game
// captures the manager into the part and applies it back (Buildings_IO.cpp); the data tool dumps
// and builds it through the same reader and writer. One layout function per block names every
// word, for the game and the tool alike.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "k_standard/K_File.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>
#include <vector>

namespace buildings_io {

constexpr int32_t kBuildingPartVersion = 100;
constexpr int32_t kOldCountColumns = 84;
constexpr uint32_t kBuildingEntryWords = 4; // type, owner, handle, complete flag
constexpr uint32_t kNoneWord = 0xFFFFFFFFu;

// The building's words of the main block and the inside block, as a building and a record both
// name them.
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

// The main block after its marker, in the stored order, for a building (T = Building) or a record
// (T = BuildingSavedWords); io reads, writes, hands over or names one word at a time: W a word,
// H a handle word, Entry the horse slot the words that follow belong to (-1 none). dropped: the
// two words versions before 103 hold after the fire spread time, which this build keeps nowhere.
template <typename T, typename IO>
int MainBlock(T& b, IO& io, uint32_t version, int expansion, int32_t* dropped) {
    const int older = version < 103;
    if (!io.W("Type", b.m_Type) || !io.W("State", b.m_State) || !io.W("StateTime", b.m_StateTime) ||
        !io.W("Owner", b.m_Owner) || !io.W("BuildPoints", b.m_BuildPoints) ||
        !io.W("HitPoints", b.m_HitPoints) || !io.W("TowerPower", b.m_TowerPower) ||
        !io.W("FireAmount", b.m_FireAmount) || !io.W("Burning", b.m_Burning) ||
        !io.W("StabledHorseCount", b.m_StabledHorseCount) || !io.W("AIMark0", b.m_AIMarks[0]) ||
        !io.W("AIMark1", b.m_AIMarks[1]) || !io.W("FireSpreadTime", b.m_FireSpreadTime))
        return 0;
    if (older && (!io.W("Dropped0", dropped[0]) || !io.W("Dropped1", dropped[1]))) return 0;
    if (!io.W("FireSpreadInterval", b.m_FireSpreadInterval) ||
        !io.W("LightningTime", b.m_LightningTime) || !io.W("HoldingUnits", b.m_HoldingUnits) ||
        !io.W("LightningInterval", b.m_LightningInterval) ||
        !io.W("FireStarter", b.m_FireStarter) || !io.W("RallyPointSet", b.m_RallyPointSet) ||
        !io.W("RallyX", b.m_RallyX) || !io.W("RallyY", b.m_RallyY) ||
        !io.W("RallyTarget", b.m_RallyTarget) || !io.W("RallyTargetKind", b.m_RallyTargetKind) ||
        !io.W("PathingSector", b.m_PathingSector) || !io.W("Spare1", b.m_Spare1))
        return 0;
    for (uint32_t i = 0; i < kHorseSlotCount; ++i) {
        HorseSlot& h = b.m_HorseSlots[i];
        io.Entry(int32_t(i));
        if (!io.W("InUse", h.m_InUse) || !io.W("Bone", h.m_Bone) || !io.W("Skin", h.m_Skin) ||
            !io.W("StartTime", h.m_StartTime) || !io.W("Direction", h.m_Direction) ||
            !io.W("Duration", h.m_Duration) || !io.W("Fraction", h.m_Fraction))
            return 0;
    }
    io.Entry(-1);
    if (version >= 104 && !io.W("Invulnerable", b.m_Invulnerable)) return 0;
    if (!io.W("HutFlag0", b.m_HutFlags[0]) || !io.W("HutFlag1", b.m_HutFlags[1]) ||
        !io.W("TowerStrikePending", b.m_TowerStrikePending) ||
        !io.W("TowerStrikeTime", b.m_TowerStrikeTime) ||
        !io.W("TransformDone", b.m_TransformDone) ||
        !io.W("TowerStrikeX", b.m_TowerStrikePoint.x) ||
        !io.W("TowerStrikeY", b.m_TowerStrikePoint.y) ||
        !io.W("TowerStrikeZ", b.m_TowerStrikePoint.z))
        return 0;
    if (!older && expansion && !io.W("Transforming", b.m_Transforming)) return 0;
    if (!io.W("Occupant", b.m_Occupant)) return 0;
    return version >= 101 ? io.W("SpareSync", b.m_SpareSync) : 1;
}

// The inside block's words after the unit-inside reference word: ten, twelve in expansion games.
template <typename T, typename IO> int InsideWords(T& b, IO& io, int expansion) {
    if (!io.W("UnitTypeInside", b.m_UnitTypeInside) ||
        !io.H("UnitHandleInside", b.m_UnitHandleInside) ||
        !io.W("TrainingProgress", b.m_TrainingProgress) || !io.W("SavedHealth", b.m_SavedHealth) ||
        !io.W("SavedStamina", b.m_SavedStamina) ||
        !io.W("EntranceOrderValue", b.m_EntranceOrderValue) ||
        !io.W("SavedWarPartyMark", b.m_SavedWarPartyMark) ||
        !io.H("RiddenHorseHandle", b.m_RiddenHorseHandle) ||
        !io.W("SavedUnitValue0", b.m_SavedUnitValues[0]) ||
        !io.W("SavedUnitValue1", b.m_SavedUnitValues[1]))
        return 0;
    return !expansion || (io.W("SavedBattleGear", b.m_SavedBattleGear) &&
                          io.W("SavedBattleGearValue", b.m_SavedBattleGearValue));
}

template <typename T, typename IO> int ResearchWords(T& b, IO& io) {
    return io.W("ResearchItem", b.m_ResearchItem) && io.W("ResearchProgress", b.m_ResearchProgress);
}

// One building's record as the file holds it.
struct BuildingSavedRecord {
    uint32_t m_Version = uint32_t(kBuildingRecordVersion); // without the top bit
    int32_t m_Bit = 0;                                     // the version word's top bit
    int m_Expansion = 0;                                   // the layout: see above
    float m_Base[16] = {1.0f}; // the object base record's orientation and four vectors
    BuildingSavedWords m_Words;
    int32_t m_Dropped[2] = {};
    std::vector<HeldUnitEntry> m_Held;
    int32_t m_HasInside = 1, m_HasResearch = 1;
    uint32_t m_InsideReference = 0;
    int32_t m_Animation = 0; // from version 102
    float m_AnimationPosition = 0.0f;

    // The number of words of a held docking entry in this layout.
    uint32_t HeldWords() const { return m_Expansion ? 13u : 11u; }
    // The record of a running building as this build saves it (version 104).
    void Capture(Building& b, int expansion);
    // 1 read and every value fits (types with a row, owners 0..9, finite numbers, counts within
    // the bytes left); 0 refused with a refusal line. expansion: the game's, set by a top bit.
    int Read(K_File& file, uint32_t& counter, int& expansion);
    int Write(K_File& file, uint32_t& counter) const;
    void Apply(Building& b) const;
};

// The part as the file holds it: the entries in active-list order and each player's list.
struct BuildingsSavedPart {
    uint32_t m_Version = uint32_t(kBuildingPartVersion); // without the top bit
    int32_t m_Bit = 0;
    int m_Expansion = 0; // the table's rows and columns are stored
    int32_t m_BurningCursor = 0;
    int32_t m_Rows = kBuildingPlayerCount, m_Columns = kOldCountColumns;
    std::vector<int32_t> m_Counts; // rows by columns; derived again from the buildings on load
    struct Entry {
        int32_t m_Type = -1, m_Owner = -1;
        uint32_t m_Handle = 0;
        int32_t m_Complete = 0;
        BuildingSavedRecord m_Record;
    };
    std::vector<Entry> m_Entries;
    int32_t m_ListCount = kBuildingPlayerCount;
    std::vector<uint32_t> m_PlayerLists[kBuildingPlayerCount]; // handles

    void Capture(int expansion);
    // 1 read and checked whole; 0 refused with a refusal line. expansion: the game's, set by a
    // top bit.
    int Read(K_File& file, uint32_t& counter, int& expansion);
    // The same for a file whose earlier parts and header say nothing of expansion: the version
    // words' top bits alone give the layout (as in every file a game writes).
    int Read(K_File& file, uint32_t& counter) {
        int expansion = 0;
        return Read(file, counter, expansion);
    }
    int Write(K_File& file, uint32_t& counter) const;
    int Apply() const;
};

} // namespace buildings_io
