#pragma once
// The docking manager: units that walk into a docking building leave the game and are kept here
// as records until they are let out again, taken over by a combining building or consumed by a
// launch (an ability object beside the building, or a clan-0 launch at a target point). Holds
// the docking list, the eight launch slots and the drawing data of the waiting units. One global
// (gDockingManager) that lives for the process; main thread only.
//
// Buildings are named by handle. What the manager asks of subsystems that are not built yet goes
// through gDockingServices, which answers as a game without them:
//   buildings      existence, type, owner, destroyed and combining state, the unit a building
//                  brings out, its effect groups, its launch bone and transform, a saved handle
//                  resolved with any generation
//   gear           the battle-gear type a unit carries (its horse's followed) and equipping one
//   selections     control groups, the local selection
//   computer       a unit produced by a building
//   abilities      an ability object made at a transform and switched on
// and gDockingPresentation, hooks a headless game leaves empty: the two docking models, the
// buildings' full and normal looks and their images, the waiting units' textures, the launch
// particles and sound.
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;
class Unit;

constexpr int32_t kDockingLaunchSlots = 8;
constexpr int32_t kDockingLaunchEffects = 32;
constexpr int32_t kDockingBays = 4;
constexpr int32_t kLaunchAbility = 29;
constexpr uint32_t kLaunchDelay = 1700;        // game ms from the start to the ability
constexpr int32_t kDockingFirstSavedVersion = 5; // older saved games have no docking part
constexpr int32_t kDockingGroupsSavedVersion = 7; // the control groups are saved from here on
constexpr int32_t kDockingSavedVersion = 7;

struct DockingEntry {
    uint32_t m_Building; // handle; 0 for none
    int32_t m_UnitType;  // -1 in a lookup: no such entry
    uint32_t m_UnitHandle;
    int32_t m_Health;  // 16.16
    int32_t m_Stamina; // 16.16
    int32_t m_MaxHealth;
    int32_t m_MaxStamina;
    int32_t m_WarParty;
    int32_t m_GearType; // -1 for none
    uint32_t m_DockTime;
    int32_t m_CombineProgress;
    int32_t m_Bay; // 0..3, -1 with all four bays taken
    int32_t m_Reserved;
    int32_t m_LocalGroup;
    int32_t m_ReplicatedGroup;
    void* m_pTexture; // the drawing's, never saved
    void* m_pTeamTexture;
};

class DockingServices {
public:
    virtual ~DockingServices() {}
    virtual int BuildingExists(uint32_t) { return 0; }
    virtual uint32_t ResolveSavedBuilding(uint32_t) { return 0; } // any generation; 0 for none
    virtual int32_t GetBuildingType(uint32_t) { return -1; }
    virtual int32_t GetBuildingOwner(uint32_t) { return -1; }
    virtual int IsBuildingDestroyed(uint32_t) { return 1; }
    virtual int IsHoldingDockedUnits(uint32_t) { return 0; }
    virtual int TakeDockedUnits(uint32_t) { return 0; }
    virtual Unit* SpawnUnit(uint32_t, int32_t, int32_t) { return nullptr; } // Building::SpawnUnit
    virtual void StartGroup2Effects(uint32_t) {}
    virtual void StopGroup2Effects(uint32_t) {}
    virtual void StopWorkingEffects(uint32_t) {}
    virtual int GetBonePointWithFlag(uint32_t, uint32_t, K_Vector3&) { return 0; }
    virtual void GetTransform(uint32_t, K_Vector3& position, K_Quaternion& rotation) {
        position = K_Vector3();
        rotation.SetIdentity();
    }
    virtual int HasChargingUnit(int32_t player); // the serpent manager's per-player slot
    virtual int32_t GetGearType(Unit*) { return -1; }
    virtual void EquipGear(Unit*, int32_t) {}
    // The unit's local and replicated control groups (-1 none).
    virtual void GetControlGroups(Unit*, int32_t& local, int32_t& replicated) {
        local = replicated = -1;
    }
    virtual void SetControlGroups(Unit*, int32_t, int32_t) {}
    virtual void DeselectLocal(Unit*) {} // out of the local selection, not silently
    virtual void OnUnitFromBuilding(int32_t, uint32_t, Unit*) {} // AIManager::OnUnitFromBuilding
    virtual void CreateAbility(int32_t, int32_t, const K_Vector3&, const K_Quaternion&) {}
};

class DockingPresentation {
public:
    virtual ~DockingPresentation() {}
    // Both docking models loaded: 0 names the first that failed (1 or 2) and its model name.
    virtual int LoadModels(int32_t& failed, const char*& pName) {
        failed = 0;
        pName = "";
        return 1;
    }
    virtual void AdvanceModels(uint32_t) {}
    virtual void UpdateModelsFrame(uint32_t) {}
    // The full look of a building that reached its capacity (sound, stone particles).
    virtual void ShowFullLook(uint32_t) {}
    virtual void ResetLook(uint32_t) {}
    virtual void UpdateImageLook(uint32_t, int, uint32_t, int) {} // building, full, time, frame
    virtual int IsImageVisible(uint32_t) { return 0; } // FOW::IsVisualBuildingVisible
    // The owner's team colour, -1 for a building or unit without an owner record.
    virtual int32_t GetOwnerColour(int32_t) { return -1; }
    virtual void MakeTextures(DockingEntry&, int32_t, int32_t) {} // entry, unit type, colour
    virtual void ReleaseTextures(DockingEntry&) {}
    virtual int32_t PlayLaunchSound(const K_Vector3&) { return 0; } // sound event 224
    virtual void CreateLaunchEffect(int32_t, const K_Vector3&) {}   // effect type, point
    virtual uint32_t GetFrameTime();
};

extern DockingServices* gDockingServices;
extern DockingPresentation* gDockingPresentation;
void ResetDockingServices(); // both back to a game without them

struct DockingLaunchEffect {
    int32_t m_Started;
    uint32_t m_StartTime; // frame time
    K_Vector3 m_Position;
};

struct DockingLaunchSlot {
    DockingLaunchEffect m_Effects[kDockingLaunchEffects];
    int32_t m_InUse;       // from the start until the ability is made
    int32_t m_Particles;   // while any particle has not started (frames only)
    uint32_t m_LaunchTime; // 0 once the ability is made
    int32_t m_Owner;       // -1 when free
    K_Vector3 m_Position;
    K_Quaternion m_Orientation;
};

class DockingManager {
public:
    DockingManager();
    ~DockingManager();
    DockingManager(const DockingManager&) = delete;
    DockingManager& operator=(const DockingManager&) = delete;

    void Init(); // game set-up
    void Update(uint32_t time);
    void UpdateFrame(uint32_t time);

    int DockUnit(uint32_t building, Unit* pUnit);
    Unit* UndockUnit(uint32_t building, int32_t n);
    int RemoveDockedEntry(uint32_t building, int32_t n);
    void RemoveDockedEntries(uint32_t building);
    void ResetBuildingLook(uint32_t building);

    int IsBuildingFull(uint32_t building);
    int IsAtCapacity(uint32_t building);
    int Launch(uint32_t building, const K_Vector3* pTarget);
    int StartLaunch(int32_t owner, const K_Vector3& position, const K_Quaternion& orientation);
    void UpdateLaunchSlots(uint32_t time);

    int32_t CountDockedAt(uint32_t building) const;
    int32_t CountDockedForPlayer(int32_t player) const;
    void GetDockedEntry(DockingEntry& out, uint32_t building, int32_t n) const;
    int GetDockingModel(uint32_t building) const; // 1 type 3's, 2 type 31's, 0 none

    // The saved part as this game's version writes it, and read back for a saved game's version.
    int Save(K_File& file, uint32_t& markerCounter) const;
    int Load(K_File& file, int32_t version, uint32_t& markerCounter);

    const K_List<DockingEntry>& GetEntries() const { return m_Entries; }
    const DockingLaunchSlot& GetSlot(int32_t i) const { return m_Slots[i]; }

private:
    K_List<DockingEntry>::Node* FindEntry(uint32_t building, int32_t n) const;
    void RemoveNode(K_List<DockingEntry>::Node* pNode);
    int32_t TakeColour(int32_t owner, int32_t& counter);

    DockingLaunchSlot m_Slots[kDockingLaunchSlots];
    int32_t m_DockColour;
    int32_t m_LoadColour;
    K_List<DockingEntry> m_Entries;
    uint32_t m_Removals; // entries taken out so far: the turn's walk restarts when it changes
};

extern DockingManager gDockingManager;

// The docking part's bytes (the engine's one reader and writer, also the data tool's): an entry
// count, the entries (15 words; 13 below version 7) and the validation marker, "GOOD" and the
// low byte of the file's marker counter. Nothing is read or written below version 5. The reader
// checks the count against the bytes left before it keeps anything, and reports a refusal (file,
// check, offset) when it returns 0; the caller checks the marker's byte against its counter.
int WriteDockingPart(K_File& file, int32_t version, const K_List<DockingEntry>& entries,
                     uint8_t markerByte);
int ReadDockingPart(K_File& file, int32_t version, K_List<DockingEntry>& entries,
                    uint8_t& markerByte);
