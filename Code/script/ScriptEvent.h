#pragma once
// Script events: the conditions a level script registers (one per event code) and the wait
// conditions of the commands that park a script. A record keeps its code and its stored values
// as a block of 32-bit words; once per game turn the script's interface tests each record, and
// the first time its condition holds the script's Event entry is called with the code and two
// values. The codes and the comparison operators are part of the scripts' own header.
#include <cstdint>

class K_File;
class RiziruScriptInterface;

enum BSEvent : int32_t {
    BSE_SCRIPT_GLOBAL = 0,
    BSE_COUNTDOWN_SYSTEM_TIMER = 1,
    BSE_COUNTDOWN_GAME_TIMER = 2,
    BSE_UNIT_ARRIVED = 3,
    BSE_UNIT_SELECTED = 4,
    BSE_UNIT_DESELECTED = 5,
    BSE_UNIT_KILLED = 6,
    BSE_UNIT_HEALTH_ABOVE = 7,
    BSE_UNIT_HEALTH_BELOW = 8,
    BSE_UNIT_IDLE = 9,
    BSE_BUILDING_SELECTED = 10,
    BSE_BUILDING_DESELECTED = 11,
    BSE_BUILDING_KILLED = 12,
    BSE_BUILDING_HEALTH_ABOVE = 13,
    BSE_BUILDING_HEALTH_BELOW = 14,
    BSE_CINEMATIC_TRANSITION = 15,
    BSE_OVERMAP_SELECTION = 16,
    BSE_UNIT_TYPE_SELECTED = 17,
    BSE_BUILDING_TYPE_SELECTED = 18,
    BSE_BUILDING_DONE_TRAINING = 19,
    BSE_ALL_BUILDINGS_DEAD = 20,
    BSE_ALL_UNITS_DEAD = 21,
    BSE_EVERYTHING_DEAD = 22,
    BSE_UNIT_IN_LOS = 23,
    BSE_BUILDING_IN_LOS = 24,
    BSE_NUM_BUILDINGS_BUILT = 25,
    BSE_PLAYER_NEAR_WAYPOINT = 26,
    BSE_NUM_UNITS_LOST = 27,
    BSE_NUM_UNITS_LOST_AP = 28,
    BSE_NUM_BUILDINGS_LOST = 29,
    BSE_NUM_BUILDINGS_LOST_AP = 30,
    BSE_TOTAL_RICE_STORED = 31,
    BSE_TOTAL_WATER_STORED = 32,
    BSE_RICE_COLLECTED = 33,
    BSE_WATER_COLLECTED = 34,
    BSE_UNIT_ENTERED_BUILDING = 35,
    BSE_BUILDING_IS_EMPTY = 36,
    BSE_ANIMATION_COMPLETE = 37,
    BSE_UNIT_NEAR_WAYPOINT = 38,
    BSE_UNIT_TYPE_NEAR_WAYPOINT = 39,
    BSE_NUM_UNITS_ON_SIDE = 41,
    BSE_LOCATION_ON_SCREEN = 42,
    BSE_RICE_WATERED = 43,
    BSE_UNIT_TYPE_ENTERED_BUILDING_TYPE = 45,
    BSE_RIZIRU_GEAR_USED = 46,
    BSE_NUM_HORSES_CAPTURED = 47,
    BSE_BOULDER_ROLLED = 48,
    BSE_BUILDING_FIRE_ABOVE = 49,
    BSE_BUILDING_FIRE_BELOW = 50,
    BSE_HORSE_BEFRIENDED = 51,
    BSE_TECHNIQUE_LEARNED = 52,
    BSE_TECHNIQUE_STARTED = 53,
    BSE_UNIT_MOUNTED = 54,
    BSE_UNIT_STAMINA_BELOW = 55,
    BSE_UNIT_STAMINA_ABOVE = 56,
    BSE_UNIT_TYPE_ENTERED_WATCH_TOWER = 57,
    BSE_BUILDING_PLACEMENT = 58,
    BSE_BUILDING_TYPE_IS_CONSTRUCTING = 59,
    BSE_PLAYER_DISABLED = 60,
    BSE_CAMERA_PATH_COMPLETED = 61,
    BSE_FOREST_ALERT_TRIGGERED = 62,
    BSE_SLAVE_FREED = 63,
    BSE_UNIT_HEALTH_ABOVE_PERCENTAGE = 64,
    BSE_UNIT_HEALTH_BELOW_PERCENTAGE = 65,
    BSE_UNIT_STAMINA_ABOVE_PERCENTAGE = 66,
    BSE_UNIT_STAMINA_BELOW_PERCENTAGE = 67,
    BSE_BUILDING_HEALTH_ABOVE_PERCENTAGE = 68,
    BSE_BUILDING_HEALTH_BELOW_PERCENTAGE = 69,
    BSE_MAGIC_OBJECT_DESTROYED = 70,
    BSE_UNIT_TYPE_ENTERED_SPECIFIC_BUILDING = 71,
    BSE_NONE = 72,
};

// The entry points of a script library, called with the script's interface.
using ScriptEntry = void (*)(RiziruScriptInterface* pInterface);
using ScriptEventEntry = void (*)(RiziruScriptInterface* pInterface, BSEvent code, uint32_t a,
                                  uint32_t b);

enum BSE_OPERATORS : int32_t {
    BSE_EQUAL = 0,
    BSE_LESS = 1,
    BSE_LESS_EQUAL = 2,
    BSE_GREATER = 3,
    BSE_GREATER_EQUAL = 4,
};

// Left op right, both unsigned; any other operator never holds.
int CompareScriptValues(uint32_t left, int32_t op, uint32_t right);

// The one builder and reader of stored values. A registration fills and empties it in one go;
// a test only reads through the cursor.
class ScriptEventArgs {
public:
    static constexpr uint32_t kBufferBytes = 1024;

    void Reset() { m_Size = 0; }
    void Append(uint32_t word);
    void AppendFloat(float value);
    uint8_t* CopyOut() const; // a new block with the written bytes; null when empty
    uint32_t GetSize() const { return m_Size; }
    void SetFrom(const uint8_t* pBytes, uint32_t size);
    void BeginRead(const uint8_t* pBlock, uint32_t size);
    uint32_t ReadU32();   // 0 past the end
    float ReadFloat();    // 0 past the end
    int HasMore() const { return m_ReadAt + 4 <= m_ReadSize; }

private:
    uint8_t m_Buffer[kBufferBytes] = {};
    uint32_t m_Size = 0;
    const uint8_t* m_pRead = nullptr;
    uint32_t m_ReadSize = 0;
    uint32_t m_ReadAt = 0;
};

extern ScriptEventArgs gScriptEventArgs;

// What the events read outside the simulation: the script camera, the overmap, the view and
// the players' selections belong to presentation, which installs these; a headless game leaves
// them empty and those conditions never hold (the camera's do: nothing runs a transition).
struct ScriptEventHooks {
    int (*m_IsCinematicTransitionOver)() = nullptr;
    int (*m_IsCameraPathRunning)() = nullptr;
    uint32_t (*m_GetOvermapSelection)() = nullptr;
    int (*m_IsSphereVisible)(float x, float y, float z, float radius) = nullptr;
    int (*m_IsUnitTypeSelected)(uint32_t unitType, uint32_t player) = nullptr;
    int (*m_IsBuildingTypeSelected)(uint32_t buildingType, uint32_t player) = nullptr;
    int (*m_IsBuildingSelected)(uint32_t building) = nullptr;
};
void SetScriptEventHooks(const ScriptEventHooks& hooks);

struct ScriptEvent {
    static constexpr uint32_t kMaxWords = 5;

    ScriptEvent() = default;
    ~ScriptEvent() { Clear(); }
    ScriptEvent(const ScriptEvent&) = delete;
    ScriptEvent& operator=(const ScriptEvent&) = delete;

    void Clear();
    // Takes the builder's words as this record's values.
    void SetArguments(uint32_t kind);
    // The values in one go: the registrations and the waits.
    void Set(uint32_t kind, const uint32_t* pWords, uint32_t count);
    uint32_t GetWord(uint32_t index) const; // 0 past the block

    // 1 when the record is done with: its condition held and it was reported, or its object is
    // gone in a code that drops the record then.
    int Test(RiziruScriptInterface* pInterface, int skipping);
    void Fire(uint32_t code, uint32_t a, uint32_t b);
    // u32 kind, u32 size, the bytes. Load refuses (0) a size that is not whole words, more than
    // five words, or more than the kind's words, and a short read; the record is then empty.
    int Save(K_File& file) const;
    int Load(K_File& file, RiziruScriptInterface* pInterface);
    void RenewIds();

    // The words a kind stores, or -1 for a code without a registration.
    static int32_t GetWordCount(uint32_t kind);

    uint32_t m_Kind = BSE_NONE;
    uint8_t* m_pArguments = nullptr;
    uint32_t m_ArgumentSize = 0;
    RiziruScriptInterface* m_pInterface = nullptr;
};
