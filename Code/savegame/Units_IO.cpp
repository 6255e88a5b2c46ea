// The units' part of a saved game (UnitManager's save and load, each unit's record and its order
// queue) and the rebuild of a loaded unit.
//
// The part as the file holds it is UnitsSavedPart.h (read, checked and written there, for the game
// and the data tool alike). A unit record is version 102 and fifteen sub-records between markers
// (UnitSavedRecord.h). One layout function walks the record for both directions, so what is
// written is what is read. A reference is a 16-bit handle in a 32-bit word, 0 for none.
//
// The load reads and checks the whole part into records of its own before any unit changes: a
// short read, a wrong marker or version, a count above the pool or the bytes left, a slot
// outside its pool or named twice, a reference to a unit the part does not hold, a type without
// a row or a value that is not a finite number refuses the part with the pool as it was. Then
// each unit goes back into its saved slot under its saved handle, so every handle that other
// records and the units' own words keep names the same unit as before saving, and the free slots
// take the order and generations they had, so new units get the handles they would have got.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/UnitSavedRecord.h"
#include "savegame/UnitsSavedPart.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/OrderManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderRecord.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectGridTree.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace units_io {

constexpr uint32_t kExpansionBit = 0x80000000u;
constexpr uint32_t kSavedAbilitySlots = 4000;
constexpr int32_t kSavedWarParties = 8;

// The move destination marker is a point in its index: its turn, motion and boxes keep the
// values every object starts with, so the record's words for them carry what a unit's own words
// have no room for. The turn's x says which of these the unit has (1 a catch position, 2 and 4
// the kind of its way down from a tower, 8 a harvest clock, 16 a temporary creature), y the
// milliseconds of that way already gone (or, without one, since the temporary creature was
// released), z its length, w the milliseconds since the harvest clock; the motion holds the catch
// position, the two boxes where the way down starts and ends. A unit with none of them writes the
// marker's own words, as before.
struct MarkerCarriedWords {
    static constexpr int32_t kCatch = 1;
    static constexpr int32_t kDropShift = 1;
    static constexpr int32_t kDropMask = 3;
    static constexpr int32_t kHarvestClock = 8;
    static constexpr int32_t kTemporary = 16;
    static constexpr float kLargestExact = 16777216.0f; // 2^24: whole milliseconds stay exact

    static void Put(const Unit& u, uint32_t now, ObjectBaseWords& w) {
        const int32_t drop = u.m_TowerDrop >= 1 && u.m_TowerDrop <= 2 ? u.m_TowerDrop : 0;
        const int32_t flags = (u.m_HasCatchPosition ? kCatch : 0) | (drop << kDropShift) |
                              (u.m_HarvestClock ? kHarvestClock : 0) | (u.m_TemporaryCreature ? kTemporary : 0);
        if (!flags) return;
        w.m_Orientation[1] = float(flags);
        if (u.m_HasCatchPosition) PutVector(w.m_Vectors[1], u.m_CatchPosition);
        // Only the last second matters to a harvest: a longer wait is kept as 2^24 ms.
        if (u.m_HarvestClock) w.m_Orientation[0] = std::min(float(now - u.m_HarvestClock), kLargestExact);
        // A temporary creature lives 3 s and stands (it is never on a way down from a tower).
        if (u.m_TemporaryCreature && !drop) {
            const uint32_t since = now > u.m_TemporaryStart ? now - u.m_TemporaryStart : 0;
            w.m_Orientation[2] = std::min(float(since), kLargestExact);
        }
        if (!drop) return;
        const uint32_t gone = now > u.m_TowerDropStart ? now - u.m_TowerDropStart : 0;
        w.m_Orientation[2] = std::min(float(gone), kLargestExact);
        w.m_Orientation[3] = std::min(float(u.m_TowerDropTime), kLargestExact);
        PutVector(w.m_Vectors[2], u.m_TowerDropFrom);
        PutVector(w.m_Vectors[3], u.m_TowerDropTo);
    }
    static int Flags(const ObjectBaseWords& w) { return int32_t(w.m_Orientation[1]); }
    static int IsValid(const ObjectBaseWords& w) {
        const float flags = w.m_Orientation[1], gone = w.m_Orientation[2], length = w.m_Orientation[3];
        if (!(flags >= 0.0f && flags <= 31.0f) || flags != float(int32_t(flags))) return 0;
        const int32_t drop = (int32_t(flags) >> kDropShift) & kDropMask;
        if (drop > 2) return 0;
        if (int32_t(flags) & kHarvestClock) {
            const float since = w.m_Orientation[0];
            if (!(since >= 0.0f && since <= kLargestExact) || since != float(int64_t(since))) return 0;
        }
        if (drop == 0)
            return !(int32_t(flags) & kTemporary) ||
                   (gone >= 0.0f && gone <= kLargestExact && gone == float(int64_t(gone)));
        return gone >= 0.0f && gone <= kLargestExact && gone == float(int64_t(gone)) &&
               length >= 0.0f && length <= kLargestExact && length == float(int64_t(length));
    }
    static void Get(const ObjectBaseWords& w, uint32_t now, Unit& u) {
        const int32_t flags = Flags(w);
        u.m_HasCatchPosition = flags & kCatch;
        u.m_CatchPosition = u.m_HasCatchPosition ? GetVector(w.m_Vectors[1]) : K_Vector3();
        u.m_HarvestClock = flags & kHarvestClock ? now - uint32_t(w.m_Orientation[0]) : 0u;
        u.m_TowerDrop = (flags >> kDropShift) & kDropMask;
        u.m_TemporaryCreature = flags & kTemporary ? 1 : 0;
        u.m_TemporaryStart = u.m_TemporaryCreature && !u.m_TowerDrop ? now - uint32_t(w.m_Orientation[2]) : 0u;
        if (!u.m_TowerDrop) return;
        u.m_TowerDropStart = now - uint32_t(w.m_Orientation[2]);
        u.m_TowerDropTime = uint32_t(w.m_Orientation[3]);
        u.m_TowerDropFrom = GetVector(w.m_Vectors[2]);
        u.m_TowerDropTo = GetVector(w.m_Vectors[3]);
    }
};

int32_t UnitReference(const Unit* pUnit) {
    return pUnit ? int32_t(uint32_t(pUnit->GetHandle())) : 0;
}

// A reference word (0 none) as a handle word of the unit (kNoHandle none).
uint32_t HandleOfReference(int32_t reference) {
    return reference == 0 ? kNoHandle : uint32_t(reference);
}

// 1 for 0 (none) or a 16-bit handle whose slot lies in a pool of that size.
int IsReferenceInPool(int32_t reference, uint32_t poolSize) {
    if (reference == 0) return 1;
    return reference > 0 && reference <= 0xFFFF && GetHandleSlot(uint32_t(reference)) < poolSize;
}

int IsLiveAbility(const MagicAbility* p) {
    return p && !p->IsFree() && p->GetAbilityId() != -1;
}

// The free slots in the order new units take them, for the first extra-draw list (this build
// draws no extra passes, so the list is free to carry it). A reset pool hands out its slots in
// index order at generation 0, and a load starts from that; the slots a running game has released
// since follow in the order they died, each under the handle its next unit takes the generation
// after. So only the free list after its leading run of unused slots is written, as handles
// (slot and generation, never 0: slot 0 at generation 0 can only lead the list).
std::vector<int32_t> FreeSlotOrder(const K_List<Unit*>& freeList) {
    std::vector<int32_t> order;
    const K_List<Unit*>::Node* p = freeList.GetHeadNode();
    for (uint32_t next = 0; p; p = p->m_pNext) {
        const uint32_t handle = p->m_Data->GetHandle();
        if (handle != GetHandleSlot(handle) || handle < next) break;
        next = handle + 1;
    }
    for (; p; p = p->m_pNext) order.push_back(int32_t(uint32_t(p->m_Data->GetHandle())));
    return order;
}

// A unit's place in its type or job list (1 for the first) rides in the record's second
// control-group word, which the game neither reads nor sets: a load links each list in the order
// the running game had reached (units join a list's end as they are made or change job, and the
// computer players take units from the lists in order). It is written as -1 - place, below any
// control group; an earlier file holds the control group's copy there (-1..9), which gives no
// place. UINT32_MAX for no place.
uint32_t ListPlace(const UnitSavedRecord& r) {
    return r.m_ControlGroup2 <= -2 ? uint32_t(-1 - int64_t(r.m_ControlGroup2)) : UINT32_MAX;
}

// A list read as the free order names only slots the part leaves free, each once and never as 0;
// any other list (one an earlier file left empty included) leaves the free list in index order.
int IsFreeSlotOrder(const std::vector<int32_t>& order, const std::vector<UnitSavedRecord*>& units) {
    std::vector<char> taken(kUnitPoolSize, 0);
    for (const UnitSavedRecord* r : units) taken[GetHandleSlot(uint32_t(r->m_Reference))] = 1;
    for (int32_t handle : order) {
        if (handle <= 0 || handle > 0xFFFF || GetHandleSlot(uint32_t(handle)) >= kUnitPoolSize) return 0;
        char& slot = taken[GetHandleSlot(uint32_t(handle))];
        if (slot) return 0;
        slot = 1;
    }
    return 1;
}

} // namespace units_io

using namespace units_io;

struct UnitSavedPart {
    static void Capture(const Unit& u, UnitSavedRecord& r);
    static void Apply(const UnitSavedRecord& r, Unit& u);
    static int CheckRecord(const UnitSavedRecord& r, RecordReader& io);
    static void Rebuild(const UnitSavedRecord& r, Unit& u);
    static int Save(K_File& file);
    static int Load(K_File& file);
};

void UnitSavedPart::Capture(const Unit& u, UnitSavedRecord& r) {
    r.m_Reference = UnitReference(&u);
    r.m_Version = kUnitRecordVersion;
    r.m_Type = u.m_Type;
    r.m_Player = u.m_Player;
    PutVector(r.m_Position, u.m_Position);
    PutQuaternion(r.m_Orientation, u.m_Orientation);

    r.m_Displacement.From(u.m_Displacement);
    r.m_Knockback.From(u.m_Knockback);
    PutVector(r.m_TiltAxis, u.m_Tilt.m_Axis);
    r.m_TiltWords[0] = FloatBits(u.m_Tilt.m_Angle);
    r.m_TiltWords[1] = int32_t(u.m_Tilt.m_Duration);
    r.m_TiltWords[2] = int32_t(u.m_Tilt.m_StartTime);
    // A seat on a unit that is gone is written cleared.
    const AttachmentRecord& a = u.m_Attachment;
    const int seated = a.m_Mode != AttachmentRecord::kNone && a.m_pUnit && !a.m_pUnit->IsInactive();
    r.m_TargetKind = seated ? a.m_Mode : AttachmentRecord::kNone;
    r.m_TargetBone = seated ? int32_t(a.m_Bone) : 0;
    PutVector(r.m_TargetPoint, seated ? a.m_Offset : K_Vector3());
    r.m_TargetUnit = seated ? UnitReference(a.m_pUnit) : 0;
    r.m_ControlGroup = r.m_ControlGroup2 = u.m_LocalGroup;
    r.m_BuildingWord = u.m_CachedSight;
    r.m_Base.From(u);

    r.m_OrderCapacity = int32_t(u.m_OrderHandler.GetCapacity());
    r.m_OrderCount = 0;
    for (OrderNode* p = u.m_OrderHandler.GetBaseOrder(); p && r.m_OrderCount < kMaxStoredOrders;
         p = p->m_pNext)
        r.m_Orders[r.m_OrderCount++] = ToStoredOrder(p->m_Order);
    r.m_OrderBusy = u.m_OrderHandler.IsBusy();

    // Only the attackers that still live.
    r.m_Attackers.clear();
    for (auto* p = u.m_Attackers.GetHeadNode(); p; p = p->m_pNext) {
        Unit* pAttacker = GetUnitByHandle(p->m_Data, 0);
        if (pAttacker && !pAttacker->IsDeadOrDying()) r.m_Attackers.push_back(int32_t(p->m_Data));
    }

    r.m_ActivityFlags[0] = u.m_InView;
    r.m_ActivityFlags[1] = u.m_InViewLastTurn;
    r.m_ActivityFlags[2] = u.m_Garrisoned;
    PutVector(r.m_HitDirection, u.m_HitRecord.m_Direction);
    // The looping word is what the model plays: the unit's own flag mirrors it only once the
    // unit chose an animation itself (a unit just made or changed in type idles by the model's
    // row while its flag still says 0), and the load gives the model this word.
    const int32_t looping = u.m_Model.GetAnimation() >= 0 ? int32_t(u.m_Model.m_Looping) : u.m_Looping;
    const int32_t activity[13] = {u.m_HitRecord.m_Hit,  FloatBits(u.m_HitRecord.m_Strength),
                                  u.m_FadeFlag,         u.m_MoveFlag,
                                  u.m_AnimationStarted, u.m_AnimationState,
                                  looping,              u.m_Removing,
                                  u.m_DeathStarted,     FloatBits(u.m_Alpha),
                                  u.m_Invulnerable,     u.m_AmbientOnly,
                                  u.m_LoopingSoundId};
    std::memcpy(r.m_ActivityWords, activity, sizeof activity);
    r.m_Health = u.m_Health;
    r.m_Stamina = u.m_Stamina;

    r.m_WorkWords[0] = u.m_WorkPositionIndex;
    r.m_WorkWords[1] = int32_t(u.m_WorkPositionBuilding);
    PutVector(r.m_DrawnPosition, u.m_DrawnPosition);
    PutQuaternion(r.m_DrawnRotation, u.m_DrawnRotation);
    PutQuaternion(r.m_TurnStartRotation, u.m_TurnStartRotation);

    r.m_Riding = u.m_Riding;
    // The catch's two handles share the first word: a horse keeps the catcher going for it, a
    // catcher the horse of its failed first try. Either is written as 0 once its unit is gone.
    const uint32_t catchLink = IsHorseType(u.m_Type) ? u.m_ReservedBy : u.m_FailedHorse;
    const int32_t riding[5] = {UnitReference(GetUnitByHandle(catchLink, 0)), u.m_CatchesWild, u.m_Tamed,
                               int32_t(u.m_WanderTime), int32_t(u.m_WanderInterval)};
    std::memcpy(r.m_RidingWords, riding, sizeof riding);
    r.m_Following = UnitReference(u.m_pFollowing);
    r.m_ClanLook = u.m_ClanLook;
    r.m_Rider = UnitReference(u.m_pRider);
    r.m_Mount = UnitReference(u.m_pMount);
    r.m_Claimer = UnitReference(u.m_pClaimer);
    r.m_ClaimedHorse = UnitReference(u.m_pClaimedHorse);
    r.m_Follower = UnitReference(u.m_pFollower);
    r.m_Followers.clear();
    for (auto* p = u.m_Followers.GetHeadNode(); p; p = p->m_pNext)
        r.m_Followers.push_back(UnitReference(p->m_Data));
    PutVector(r.m_RidingVector, u.m_TurnVectors[1]);
    r.m_RidingTail = int32_t(u.m_WentWildTime);

    r.m_Version2 = kUnitRecordVersion;
    // A horse's wait at the stable door and a left-behind follower's wait at its leader's
    // building share the word: no unit has both.
    r.m_BuildingWords[0] = int32_t(IsHorseType(u.m_Type) ? u.m_EnterStableTime : u.m_LeftBehindTime);
    r.m_BuildingWords[1] = u.m_Summoned;
    r.m_BuildingWords[2] = u.m_PlacementCheck;
    // A building that has gone is written as none.
    auto building = [](uint32_t handle) {
        if (handle == kNoHandle) return 0;
        Building* pB = gBuildingManager.GetBuildingAt(GetHandleSlot(handle));
        if (!pB || uint32_t(pB->GetHandle()) != handle || pB->IsExpired()) return 0;
        return int32_t(handle);
    };
    r.m_WorkBuilding = building(u.m_WorkBuilding);
    r.m_HomeBuilding = building(u.m_HomeBuilding);
    r.m_ReservedHealer = int32_t(u.m_ReservedHealer);
    r.m_HeldObject = 0;
    if (u.m_HeldObject != kNoHandle) {
        Object* pO = gObjectManager.GetObjectBySlot(GetHandleSlot(u.m_HeldObject));
        if (pO && uint32_t(pO->GetHandle()) == u.m_HeldObject && !pO->IsDead())
            r.m_HeldObject = int32_t(u.m_HeldObject);
    }
    r.m_HoldSight = u.m_HoldSightPosition;
    r.m_Techniques.CopyFrom(u.m_Techniques);
    const int32_t tail[5] = {FloatBits(u.m_RiderHeight), FloatBits(u.m_PlaybackFactors[0]),
                             u.m_JobOption, FloatBits(u.m_PlaybackFactors[1]),
                             FloatBits(u.m_PlaybackFactors[2])};
    std::memcpy(r.m_BuildingTail, tail, sizeof tail);

    const int32_t combat[14] = {u.m_RangedWeapon,
                                u.m_RangedWord,
                                int32_t(u.m_HoldTime),
                                int32_t(u.m_PendingOrderTime),
                                u.m_PendingOrderActive,
                                u.m_AcquisitionWord,
                                u.m_AcquisitionCounter,
                                u.m_CombatState,
                                int32_t(u.m_EngagedTarget),
                                int32_t(u.m_LastVictim),
                                int32_t(u.m_FleeTime),
                                u.m_CalmDownDelay,
                                u.m_Burning,
                                u.m_BurnDamageLeft};
    std::memcpy(r.m_CombatWords, combat, sizeof combat);
    r.m_Engaged = u.m_Engaged;
    r.m_EngagePoint = u.m_EngagePoint;
    PutVector(r.m_IndexedPosition, u.m_IndexedPosition);
    r.m_Hold = u.m_Hold;
    r.m_StandGround = u.m_StandGround;
    r.m_AttackTarget = int32_t(u.m_AttackTarget);
    r.m_GuardTarget = int32_t(u.m_GuardTarget);
    r.m_GuardKind = u.m_GuardKind;
    r.m_GuardPointValid = u.m_GuardPointValid;
    PutVector(r.m_GuardPoint, u.m_GuardPoint);
    r.m_AttackTargetWord = u.m_AttackTargetWord;
    r.m_AttackTargetKind = u.m_AttackTargetKind;
    PutVector(r.m_AttackTargetPoint, u.m_AttackTargetPoint);
    r.m_CombatTail[0] = u.m_BurnTimeLeft;
    r.m_CombatTail[1] = int32_t(u.m_CarriedWater);
    r.m_CombatTail[2] = int32_t(u.m_CarriedRice);

    r.m_DeathWords[0] = int32_t(u.m_DeathTime);
    r.m_DeathWords[1] = int32_t(u.m_CorpseTime);
    r.m_DeathWords[2] = u.m_TowerExit[0];
    r.m_DeathWords[3] = u.m_TowerExit[1];
    r.m_Job = u.m_Job;
    r.m_WarParty = u.m_WarParty;
    r.m_PathingSector = int32_t(u.m_PathingSector);

    // The gear's type and its ability's type only: the gear part puts the item back. A dying
    // unit keeps its gear (and an aura of it goes on until the unit is gone), so its words name
    // the gear as well.
    const RiziruGear* pGear = u.m_pRiziruGear;
    r.m_GearWords[0] = pGear ? pGear->m_GearType : 0;
    r.m_GearWords[1] = pGear && pGear->m_pAbility ? pGear->m_pAbility->GetAbilityId() : 0;
    r.m_GearWords[2] = u.m_RiziruGearOn;
    r.m_GearWords[3] = u.m_RiziruGearRequest;
    r.m_GearWords[4] = u.m_InDamageTrigger;
    r.m_Carried.clear();
    r.m_Targeting.clear();
    // Also a dying unit's: the abilities it carries and those still aimed at it are written.
    for (auto* p = u.m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
        if (IsLiveAbility(p->m_Data)) r.m_Carried.push_back(int32_t(uint32_t(p->m_Data->GetHandle())));
    for (auto* p = u.m_TargetingAbilities.GetHeadNode(); p; p = p->m_pNext)
        if (IsLiveAbility(p->m_Data)) r.m_Targeting.push_back(int32_t(uint32_t(p->m_Data->GetHandle())));

    r.m_HasPath = u.m_pPath ? 1 : 0;
    r.m_PathId = u.m_pPath ? u.m_pPath->GetPoolIndex() : -1;
    const PathingGroup* pGroup = u.GetPathingGroup();
    r.m_HasGroup = pGroup && gPathingGroupManager.FindGroupReference(pGroup->m_PoolIndex) ? 1 : 0;
    r.m_GroupId = r.m_HasGroup ? pGroup->m_PoolIndex : -1;
    r.m_FormationAngle = u.m_FormationAngle;
    PutVector(r.m_LookAhead, u.m_LookAheadPoint);
    // The three extents are always equal: the last two places keep whether the move
    // destination marker is in its index and how many milliseconds the model's animation has
    // played (its position alone would restart it a hair off).
    const float follower[6] = {u.m_PathingFields.m_FormationOffset.x,
                               u.m_PathingFields.m_FormationOffset.y,
                               u.m_DestinationRadius,
                               u.m_Extents[0],
                               u.m_Destination.IsInSweepIndex() ? 1.0f : 0.0f,
                               float(u.m_Model.m_LastUpdate - u.m_Model.m_StartTime)};
    std::memcpy(r.m_Follower6, follower, sizeof follower);
    const UnitMotion& m = u.m_MotionRecord;
    for (int i = 0; i < 8; ++i) r.m_MotionParameters[i] = FloatBits(m.m_Parameters[i]);
    PutVector(r.m_MotionVectors[0], m.m_Position);
    PutVector(r.m_MotionVectors[1], m.m_Vector1);
    r.m_MotionSpeed = FloatBits(m.m_Speed);
    PutVector(r.m_MoveVectors[0], m.m_Velocity);
    PutVector(r.m_MoveVectors[1], m.m_Vector2);
    PutVector(r.m_MoveVectors[2], u.m_AvoidanceCheckPoint);
    PutVector(r.m_MoveVectors[3], u.m_ProbePoint);
    PutVector(r.m_MoveVectors[4], u.m_TurnVectors[0]);
    const int32_t move[8] = {int32_t(m.m_Words[0]), int32_t(m.m_Words[1]), u.m_WayAheadClear,
                             u.m_DestinationFitted, u.m_FormationAngleSet, u.m_StepCounter,
                             u.m_LookAheadInUse,    u.m_GroupSteering};
    std::memcpy(r.m_MoveWords, move, sizeof move);
    r.m_Destination.From(u.m_Destination);
    MarkerCarriedWords::Put(u, gGameTimer.GetGameTime(), r.m_Destination);

    r.m_AnimationState = u.m_Model.GetAnimation();
    r.m_AnimationVariant = int32_t(u.m_Model.GetAnimationVariant());
    r.m_AnimationPosition = u.m_Model.GetAnimationPosition();
}

// Everything the record must hold before any unit takes it; refusals name the record's offset.
int UnitSavedPart::CheckRecord(const UnitSavedRecord& r, RecordReader& io) {
    if (r.m_Type < 0 || r.m_Type >= kUnitTypeCount || !gDatLoader.FindUnitsRecord(r.m_Type))
        return io.Refuse("unit type has no row");
    if (r.m_Player < 0 || r.m_Player >= kUnitPlayerCount)
        return io.Refuse("unit player outside 0..9");
    if (r.m_TargetKind < 0 || r.m_TargetKind > AttachmentRecord::kBone)
        return io.Refuse("unit target record kind outside 0..2");
    if (r.m_Job < 0 || r.m_Job >= kPeasantJobCount) return io.Refuse("peasant job outside 0..9");
    if (!MarkerCarriedWords::IsValid(r.m_Destination))
        return io.Refuse("unit catch, tower-drop, harvest-clock or temporary-creature words are not whole numbers in range");
    if (r.m_WarParty < -1 || r.m_WarParty >= kSavedWarParties)
        return io.Refuse("unit war party outside -1..7");
    if (!IsReferenceInPool(r.m_WorkBuilding, kBuildingPoolSize) ||
        !IsReferenceInPool(r.m_HomeBuilding, kBuildingPoolSize))
        return io.Refuse("building reference outside the building pool");
    if (!IsReferenceInPool(r.m_HeldObject, kMaxObjects))
        return io.Refuse("object reference outside the object pool");
    for (const std::vector<int32_t>* list : {&r.m_Carried, &r.m_Targeting})
        for (int32_t a : *list)
            if (a == 0 || !IsReferenceInPool(a, kSavedAbilitySlots))
                return io.Refuse("ability reference outside the ability pool");
    // The words read back as floats must be numbers as well.
    const int32_t floats[] = {r.m_TiltWords[0],    r.m_ActivityWords[1], r.m_ActivityWords[9],
                              r.m_BuildingTail[0], r.m_BuildingTail[1],  r.m_BuildingTail[3],
                              r.m_BuildingTail[4], r.m_MotionSpeed};
    for (int32_t f : floats)
        if (!std::isfinite(BitsFloat(f))) return io.Refuse("unit value not finite");
    for (int32_t f : r.m_MotionParameters)
        if (!std::isfinite(BitsFloat(f))) return io.Refuse("unit value not finite");
    return 1;
}

void UnitSavedPart::Apply(const UnitSavedRecord& r, Unit& u) {
    u.m_Type = r.m_Type;
    u.m_Player = r.m_Player;
    r.m_Base.To(u);
    u.m_Position = GetVector(r.m_Position);
    u.m_Orientation = GetQuaternion(r.m_Orientation);

    r.m_Displacement.To(u.m_Displacement);
    r.m_Knockback.To(u.m_Knockback);
    u.m_Tilt.m_Axis = GetVector(r.m_TiltAxis);
    u.m_Tilt.m_Angle = BitsFloat(r.m_TiltWords[0]);
    u.m_Tilt.m_Duration = uint32_t(r.m_TiltWords[1]);
    u.m_Tilt.m_StartTime = uint32_t(r.m_TiltWords[2]);
    u.m_Attachment.m_Mode = r.m_TargetUnit ? r.m_TargetKind : AttachmentRecord::kNone;
    u.m_Attachment.m_Bone = uint32_t(r.m_TargetBone);
    u.m_Attachment.m_Offset = GetVector(r.m_TargetPoint);
    u.m_LocalGroup = r.m_ControlGroup >= 0 && r.m_ControlGroup < 10 ? r.m_ControlGroup : -1;
    u.m_CachedSight = r.m_BuildingWord ? 1 : 0;

    u.m_Attackers.RemoveAll();
    for (int32_t a : r.m_Attackers) u.m_Attackers.AddTail(uint32_t(a));

    u.m_InView = r.m_ActivityFlags[0];
    u.m_InViewLastTurn = r.m_ActivityFlags[1];
    u.m_Garrisoned = r.m_ActivityFlags[2];
    u.m_HitRecord.m_Direction = GetVector(r.m_HitDirection);
    const int32_t* w = r.m_ActivityWords;
    u.m_HitRecord.m_Hit = w[0];
    u.m_HitRecord.m_Strength = BitsFloat(w[1]);
    u.m_FadeFlag = w[2];
    u.m_MoveFlag = w[3];
    u.m_AnimationStarted = w[4];
    u.m_AnimationState = w[5];
    u.m_Looping = w[6];
    u.m_Removing = w[7];
    u.m_DeathStarted = w[8];
    u.m_Alpha = BitsFloat(w[9]);
    u.m_Invulnerable = w[10];
    u.m_AmbientOnly = w[11];
    u.m_LoopingSoundId = w[12];
    u.m_Health = r.m_Health;
    u.m_Stamina = r.m_Stamina;

    u.m_WorkPositionIndex = r.m_WorkWords[0];
    u.m_WorkPositionBuilding = uint32_t(r.m_WorkWords[1]);
    u.m_DrawnPosition = GetVector(r.m_DrawnPosition);
    u.m_DrawnRotation = GetQuaternion(r.m_DrawnRotation);
    u.m_TurnStartRotation = GetQuaternion(r.m_TurnStartRotation);

    u.m_Riding = r.m_Riding;
    const uint32_t catchLink = HandleOfReference(r.m_RidingWords[0]);
    u.m_ReservedBy = IsHorseType(u.m_Type) ? catchLink : kNoHandle;
    u.m_FailedHorse = IsHorseType(u.m_Type) ? kNoHandle : catchLink;
    u.m_CatchesWild = r.m_RidingWords[1];
    u.m_Tamed = r.m_RidingWords[2];
    u.m_WanderTime = uint32_t(r.m_RidingWords[3]);
    u.m_WanderInterval = uint32_t(r.m_RidingWords[4]);
    u.m_ClanLook = r.m_ClanLook;
    u.m_TurnVectors[1] = GetVector(r.m_RidingVector);
    u.m_WentWildTime = uint32_t(r.m_RidingTail);

    u.m_EnterStableTime = IsHorseType(u.m_Type) ? uint32_t(r.m_BuildingWords[0]) : 0u;
    u.m_LeftBehindTime = IsHorseType(u.m_Type) ? 0u : uint32_t(r.m_BuildingWords[0]);
    u.m_Summoned = r.m_BuildingWords[1];
    u.m_PlacementCheck = r.m_BuildingWords[2];
    u.m_WorkBuilding = HandleOfReference(r.m_WorkBuilding);
    u.m_HomeBuilding = HandleOfReference(r.m_HomeBuilding);
    u.m_ReservedHealer = uint32_t(r.m_ReservedHealer);
    u.m_HeldObject = HandleOfReference(r.m_HeldObject);
    u.m_HoldSightPosition = r.m_HoldSight;
    u.m_Techniques.CopyFrom(r.m_Techniques);
    u.m_RiderHeight = BitsFloat(r.m_BuildingTail[0]);
    u.m_PlaybackFactors[0] = BitsFloat(r.m_BuildingTail[1]);
    u.m_JobOption = r.m_BuildingTail[2];
    u.m_PlaybackFactors[1] = BitsFloat(r.m_BuildingTail[3]);
    u.m_PlaybackFactors[2] = BitsFloat(r.m_BuildingTail[4]);

    const int32_t* c = r.m_CombatWords;
    u.m_RangedWeapon = c[0];
    u.m_RangedWord = c[1];
    u.m_HoldTime = uint32_t(c[2]);
    u.m_PendingOrderTime = uint32_t(c[3]);
    u.m_PendingOrderActive = c[4];
    u.m_AcquisitionWord = c[5];
    u.m_AcquisitionCounter = c[6];
    u.m_CombatState = c[7];
    u.m_EngagedTarget = uint32_t(c[8]);
    u.m_LastVictim = uint32_t(c[9]);
    u.m_FleeTime = uint32_t(c[10]);
    u.m_CalmDownDelay = c[11];
    u.m_Burning = c[12];
    u.m_BurnDamageLeft = c[13];
    u.m_Engaged = r.m_Engaged;
    u.m_EngagePoint = r.m_EngagePoint;
    u.m_IndexedPosition = GetVector(r.m_IndexedPosition);
    u.m_Hold = r.m_Hold;
    u.m_StandGround = r.m_StandGround;
    u.m_AttackTarget = uint32_t(r.m_AttackTarget);
    u.m_GuardTarget = uint32_t(r.m_GuardTarget);
    u.m_GuardKind = r.m_GuardKind;
    u.m_GuardPointValid = r.m_GuardPointValid;
    u.m_GuardPoint = GetVector(r.m_GuardPoint);
    u.m_AttackTargetWord = r.m_AttackTargetWord;
    u.m_AttackTargetKind = r.m_AttackTargetKind;
    u.m_AttackTargetPoint = GetVector(r.m_AttackTargetPoint);
    u.m_BurnTimeLeft = r.m_CombatTail[0];
    u.m_CarriedWater = uint32_t(r.m_CombatTail[1]);
    u.m_CarriedRice = uint32_t(r.m_CombatTail[2]);

    u.m_DeathTime = uint32_t(r.m_DeathWords[0]);
    u.m_CorpseTime = uint32_t(r.m_DeathWords[1]);
    u.m_TowerExit[0] = r.m_DeathWords[2];
    u.m_TowerExit[1] = r.m_DeathWords[3];
    u.m_Job = r.m_Job;
    u.m_WarParty = r.m_WarParty;
    u.m_PathingSector = uint32_t(r.m_PathingSector);

    u.m_RiziruGearOn = r.m_GearWords[2];
    u.m_RiziruGearRequest = r.m_GearWords[3];
    u.m_InDamageTrigger = r.m_GearWords[4];
    u.m_CarriedAbilities.RemoveAll();
    u.m_TargetingAbilities.RemoveAll();
    for (int32_t a : r.m_Carried)
        if (MagicAbility* p = gMagicAbilityManager.GetSlot(GetHandleSlot(uint32_t(a))))
            u.m_CarriedAbilities.AddTail(p);
    for (int32_t a : r.m_Targeting)
        if (MagicAbility* p = gMagicAbilityManager.GetSlot(GetHandleSlot(uint32_t(a))))
            u.m_TargetingAbilities.AddTail(p);

    u.m_FormationAngle = r.m_FormationAngle;
    u.m_LookAheadPoint = GetVector(r.m_LookAhead);
    u.m_PathingFields.m_FormationOffset.Set(r.m_Follower6[0], r.m_Follower6[1], 0.0f);
    u.m_DestinationRadius = r.m_Follower6[2];
    u.m_Extents[0] = u.m_Extents[1] = u.m_Extents[2] = r.m_Follower6[3];
    UnitMotion& m = u.m_MotionRecord;
    for (int i = 0; i < 8; ++i) m.m_Parameters[i] = BitsFloat(r.m_MotionParameters[i]);
    m.m_Position = GetVector(r.m_MotionVectors[0]);
    m.m_Vector1 = GetVector(r.m_MotionVectors[1]);
    m.m_Speed = BitsFloat(r.m_MotionSpeed);
    m.m_Velocity = GetVector(r.m_MoveVectors[0]);
    m.m_Vector2 = GetVector(r.m_MoveVectors[1]);
    u.m_AvoidanceCheckPoint = GetVector(r.m_MoveVectors[2]);
    u.m_ProbePoint = GetVector(r.m_MoveVectors[3]);
    u.m_TurnVectors[0] = GetVector(r.m_MoveVectors[4]);
    m.m_Words[0] = uint32_t(r.m_MoveWords[0]);
    m.m_Words[1] = uint32_t(r.m_MoveWords[1]);
    u.m_WayAheadClear = r.m_MoveWords[2];
    u.m_DestinationFitted = r.m_MoveWords[3];
    u.m_FormationAngleSet = r.m_MoveWords[4];
    u.m_StepCounter = r.m_MoveWords[5];
    u.m_LookAheadInUse = r.m_MoveWords[6];
    u.m_GroupSteering = r.m_MoveWords[7];
    // Only the marker's place: its other words are the marker's first values or carry the
    // catch and the way down.
    u.m_Destination.m_Position = GetVector(r.m_Destination.m_Vectors[0]);
    MarkerCarriedWords::Get(r.m_Destination, gGameTimer.GetGameTime(), u);
}

// What the file does not hold of a loaded unit: its rows, its model playing the saved
// animation, its place in the spatial indexes, its sight, path and group, and its looks.
void UnitSavedPart::Rebuild(const UnitSavedRecord& r, Unit& u) {
    const Data_Units* pRow = u.GetTypeRecord();
    const int32_t clan = pRow ? pRow->m_Clan : -1;
    u.m_pClanRecord = gDatLoader.FindClansRecord(clan);
    UnitPresentation& presentation = *gUnitSeams.m_pPresentation;
    const int32_t category = clan == 0 ? 6 : clan == 2 ? 8 : clan == 3 ? 7 : clan == 5 ? 9 : 10;
    const int previousCategory = presentation.SetTextureCategory(category);

    // A horse's coat is not stored: it is drawn again (a reloaded horse may change its coat).
    if (u.m_Type == 81) u.m_Coat = gHorseRand.NextInRange(0, 3);
    if (u.m_Type == 79)
        u.m_Coat = gUnitSeams.m_pPlayers->GetPlayerClan(u.m_Player) == 2
                       ? 10
                       : gHorseRand.NextInRange(5, 8);
    u.InitModel("Model Initialization Failed : (%s)");
    const uint32_t now = gGameTimer.GetGameTime();
    if (r.m_AnimationState >= 0 && u.m_Model.HasAnimation(r.m_AnimationState) &&
        uint32_t(r.m_AnimationVariant) < u.m_Model.GetVariantCount(r.m_AnimationState)) {
        u.m_Model.SetAnimation(r.m_AnimationState, uint32_t(r.m_AnimationVariant), now, -1);
        u.ApplyAnimationSpeed();
        UnitModel& model = u.m_Model;
        // The saved looping flag holds, not the animation's row: a swing held at its end
        // (looping turned off) would otherwise start over.
        model.SetLooping(u.m_Looping);
        model.SetAnimationPosition(r.m_AnimationPosition);
        const float played = r.m_Follower6[5];
        if (played >= 0.0f && played < 4294967296.0f) {
            model.m_StartTime = model.m_LastUpdate - uint32_t(played);
            model.m_Position = r.m_AnimationPosition;
        }
    }
    if (u.m_Coat == 10) presentation.SetModelEffectsByGroup(&u, 1, 2, 1);

    gObjectGridTree.AddObject(&u);
    gSweepIndexes[kSweepUnits].Insert(&u, GetHandleSlot(u.GetHandle()));
    if (r.m_Follower6[4] != 0.0f) {
        if (SweepIndex* pIndex = GetPathingWorld().m_pMoveDestinations)
            pIndex->Insert(&u.m_Destination, GetHandleSlot(u.GetHandle()));
    }
    u.m_ColourIndex = gUnitSeams.m_pPlayers->GetColourIndex(u.m_Player);
    presentation.ApplySkinAndColour(&u, u.m_ColourIndex);
    u.SetSightRadius(float(u.GetSightRange(&u)));
    u.m_SightPosition = u.m_Position;

    u.m_pPathFinder = u.GetCategoryFinder();
    u.m_pPath = r.m_HasPath ? FindActivePath(r.m_PathId) : nullptr;
    if (u.m_pPath) u.m_pPath->SetFinder(u.m_pPathFinder);
    u.m_PathingFields.m_GroupReference =
        r.m_HasGroup ? gPathingGroupManager.FindGroupReference(r.m_GroupId) : nullptr;
    presentation.SetTextureCategory(previousCategory);
}

int UnitSavedPart::Save(K_File& file) {
    UnitManager& manager = gUnitManager;
    UnitsSavedPart part;
    part.m_Expansion = gGameSetup.m_bExpansion ? 1 : 0;
    // The manager words this build does not keep are written as 0.
    part.m_Settings[1] = manager.m_SilhouettesEnabled;
    part.m_Settings[2] = manager.m_UnreachableTeleportingAllowed;
    part.m_Settings[4] = int32_t(manager.m_LastAIStepTime);
    // This build draws no extra passes: the first extra-draw list carries the free slots' order,
    // the second stays empty.
    part.m_ExtraDraw[0] = FreeSlotOrder(manager.m_FreeList);
    for (int32_t player = 0; player < kUnitPlayerCount; ++player)
        for (auto* p = manager.m_PlayerLists[player].GetHeadNode(); p; p = p->m_pNext)
            part.m_PlayerLists[player].push_back(UnitReference(p->m_Data));
    // Each unit is captured and written in turn: a whole game's records at once would cost a
    // large allocation on every save for nothing.
    // Each unit's place in its type or job list, by slot.
    std::vector<int32_t> places(kUnitPoolSize, 0);
    auto number = [&](const UnitListHead& head) {
        int32_t place = 0;
        for (const Unit* p = head.m_pFirst; p; p = p->m_pTypeNext) places[GetHandleSlot(p->GetHandle())] = ++place;
    };
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        for (const UnitListHead& head : manager.m_TypeLists[player]) number(head);
        for (const UnitListHead& head : manager.m_JobLists[player]) number(head);
    }
    RecordWriter io(file, gSavedGame.m_MarkerCounter);
    if (!part.WriteHead(io, file, int32_t(manager.m_ActiveList.GetCount()))) return 0;
    for (auto* p = manager.m_ActiveList.GetHeadNode(); p; p = p->m_pNext) {
        UnitSavedRecord r;
        Capture(*p->m_Data, r);
        if (const int32_t place = places[GetHandleSlot(p->m_Data->GetHandle())]) r.m_ControlGroup2 = -1 - place;
        if (!UnitsSavedPart::WriteUnit(io, file, r)) return 0;
    }
    return part.WriteTail(io);
}

int UnitsSavedPart::WriteHead(RecordWriter& io, K_File& file, int32_t count) const {
    const uint32_t version = m_Version | (m_Expansion ? kExpansionBit : 0u);
    if (!io.Marker() || !file.Write(&version, 4, 1) || !io.Marker() || !io.Marker()) return 0;
    if (!file.Write(&m_Settings[0], 4, 2) || (m_Expansion && !file.Write(&m_Settings[2], 4, 1)) ||
        !file.Write(&m_Settings[3], 4, 3))
        return 0;
    return io.Marker() && file.Write(&count, 4, 1);
}

int UnitsSavedPart::WriteUnit(RecordWriter& io, K_File& file, UnitSavedRecord& r) {
    return file.Write(&r.m_Reference, 4, 1) && WalkUnitRecord(io, r);
}

int UnitsSavedPart::WriteTail(RecordWriter& io) const {
    std::vector<int32_t> lists[2] = {m_ExtraDraw[0], m_ExtraDraw[1]};
    if (!io.Marker() || !io.List(lists[0]) || !io.Marker() || !io.List(lists[1]) || !io.Marker() ||
        !io.Marker() || !io.Marker() || !io.Marker())
        return 0;
    for (const std::vector<int32_t>& list : m_PlayerLists) {
        std::vector<int32_t> copy = list;
        if (!io.List(copy)) return 0;
    }
    return 1;
}

int UnitsSavedPart::Write(K_File& file, uint32_t& counter) const {
    RecordWriter io(file, counter);
    if (!WriteHead(io, file, int32_t(m_Units.size()))) return 0;
    for (UnitSavedRecord* p : m_Units)
        if (!WriteUnit(io, file, *p)) return 0;
    return WriteTail(io);
}

int UnitsSavedPart::Read(K_File& file, uint32_t& counter) {
    RecordReader io(file, counter);
    uint32_t version = 0;
    if (!io.Marker() || !io.Ints(reinterpret_cast<int32_t*>(&version), 1)) return 0;
    m_Expansion = (version & kExpansionBit) ? 1 : 0;
    m_Version = version & ~kExpansionBit;
    if (m_Version != uint32_t(kUnitsPartVersion)) return io.Refuse("units part version is not 100");
    if (!io.Marker() || !io.Marker() || !io.Ints(m_Settings, 2) || (m_Expansion && !io.Int(m_Settings[2])) ||
        !io.Ints(m_Settings + 3, 3))
        return 0;

    int32_t n = 0;
    if (!io.Marker() || !io.Int(n)) return 0;
    if (n < 0 || uint32_t(n) > kUnitPoolSize || int64_t(n) * 8 > io.Left())
        return io.Refuse("unit count above the unit pool or the bytes left");
    m_Units.clear();
    m_Blocks.clear();
    Resize(size_t(n));
    m_OrderNodes = 0;
    std::vector<int32_t> byReference(kUnitPoolSize, -1); // slot -> record
    std::vector<char> paths(kPathPoolSize, 0);
    for (int32_t i = 0; i < n; ++i) {
        UnitSavedRecord& r = *m_Units[size_t(i)];
        if (!io.Int(r.m_Reference)) return 0;
        if (r.m_Reference <= 0 || r.m_Reference > 0xFFFF ||
            GetHandleSlot(uint32_t(r.m_Reference)) >= kUnitPoolSize)
            return io.Refuse("unit slot outside the unit pool");
        int32_t& seen = byReference[GetHandleSlot(uint32_t(r.m_Reference))];
        if (seen >= 0) return io.Refuse("unit slot named twice");
        seen = i;
        if (!WalkUnitRecord(io, r) || !UnitSavedPart::CheckRecord(r, io)) return 0;
        if (r.m_HasPath) {
            if (r.m_PathId >= 0 && uint32_t(r.m_PathId) < kPathPoolSize) {
                // A path belongs to one unit: two owners would release it twice.
                if (paths[size_t(r.m_PathId)]) return io.Refuse("path named by two units");
                paths[size_t(r.m_PathId)] = 1;
            }
        }
        m_OrderNodes += r.m_OrderCount;
    }

    // Links between units name units of this part.
    auto known = [&](int32_t ref) {
        return ref == 0 ||
               (ref > 0 && ref <= 0xFFFF && GetHandleSlot(uint32_t(ref)) < kUnitPoolSize &&
                byReference[GetHandleSlot(uint32_t(ref))] >= 0 &&
                m_Units[size_t(byReference[GetHandleSlot(uint32_t(ref))])]->m_Reference == ref);
    };
    for (const auto& pRecord : m_Units) {
        const UnitSavedRecord& r = *pRecord;
        const int32_t links[] = {r.m_TargetUnit, r.m_Following,    r.m_Rider,   r.m_Mount,
                                 r.m_Claimer,    r.m_ClaimedHorse, r.m_Follower, r.m_RidingWords[0]};
        for (int32_t ref : links)
            if (!known(ref)) return io.Refuse("unit link names a unit the part does not hold");
        for (int32_t ref : r.m_Followers)
            if (ref == 0 || !known(ref))
                return io.Refuse("unit link names a unit the part does not hold");
        for (int32_t ref : r.m_Attackers)
            if (!IsReferenceInPool(ref, kUnitPoolSize) || ref == 0)
                return io.Refuse("attacker outside the unit pool");
    }

    // This build draws no extra passes: the two extra-draw lists are checked and kept as read
    // (the load takes the first as the free slots' order when it is one).
    for (std::vector<int32_t>& entries : m_ExtraDraw) {
        if (!io.Marker() || !io.List(entries)) return 0;
        for (int32_t ref : entries)
            if (!IsReferenceInPool(ref, kUnitPoolSize))
                return io.Refuse("unit slot outside the unit pool");
    }
    if (!io.Marker() || !io.Marker() || !io.Marker() || !io.Marker()) return 0;
    std::vector<char> listed(kUnitPoolSize, 0);
    for (int32_t p = 0; p < kUnitPlayerCount; ++p) {
        if (!io.List(m_PlayerLists[p])) return 0;
        for (int32_t ref : m_PlayerLists[p]) {
            if (ref == 0 || !known(ref))
                return io.Refuse("player list names a unit the part does not hold");
            const uint32_t slot = GetHandleSlot(uint32_t(ref));
            if (listed[slot]) return io.Refuse("player lists name a unit twice");
            listed[slot] = 1;
            if (m_Units[size_t(byReference[slot])]->m_Player != p)
                return io.Refuse("player list names a unit of another player");
        }
    }
    for (const auto& pRecord : m_Units)
        if (!listed[GetHandleSlot(uint32_t(pRecord->m_Reference))])
            return io.Refuse("a unit is in no player list");
    return 1;
}

int UnitSavedPart::Load(K_File& file) {
    UnitManager& manager = gUnitManager;
    uint32_t counter = gSavedGame.m_MarkerCounter;
    // What the game cannot take is refused where the reading stands.
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, file.Tell());
        return 0;
    };
    // The load's walk comes before the game is reset: it looks at no pool.
    const int walk = IsSavedGameWalk();
    if (!walk && !manager.IsInitialised()) return refuse("unit manager not started");
    if (!walk && manager.m_ActiveList.GetCount()) return refuse("units part loads into a pool in use");

    std::unique_ptr<UnitsSavedPart> pPart(new UnitsSavedPart);
    if (!pPart->Read(file, counter)) return 0;
    const int variant = pPart->m_Expansion;
    const int expansion = variant || gGameSetup.m_bExpansion ? 1 : 0;
    const int32_t* settings = pPart->m_Settings;
    const std::vector<UnitSavedRecord*>& records = pPart->m_Units;
    const std::vector<int32_t>* players = pPart->m_PlayerLists;
    const uint32_t orderNodes = pPart->m_OrderNodes;
    if (walk) {
        gSavedGame.m_MarkerCounter = counter;
        if (expansion) gGameSetup.m_bExpansion = 1;
        return 1;
    }
    if (gOrderManager.GetFreeCount() < orderNodes) return refuse("no free order nodes for the units");
    // Every model must build before the first unit changes.
    for (const auto& pRecord : records) {
        const Data_Units* pRow = gDatLoader.FindUnitsRecord(pRecord->m_Type);
        const Data_Models* pModel = pRow ? gDatLoader.FindModelsRecord(pRow->m_Model) : nullptr;
        UnitModel probe;
        if (!pModel || !probe.Init(pModel->m_Name.GetNarrow()))
            return refuse("Model Initialization Failed");
        probe.Release();
    }

    // The whole part is read and checked: now it becomes the game's.
    gSavedGame.m_MarkerCounter = counter;
    if (expansion) gGameSetup.m_bExpansion = 1;
    manager.m_SilhouettesEnabled = settings[1];
    if (variant) manager.m_UnreachableTeleportingAllowed = settings[2];
    manager.m_LastAIStepTime = uint32_t(settings[4]);
    Unit* pUnits = manager.m_pUnits;
    for (const auto& pRecord : records) {
        const UnitSavedRecord& r = *pRecord;
        Unit& u = pUnits[GetHandleSlot(uint32_t(r.m_Reference))];
        manager.m_FreeList.Remove(u.m_pActiveNode);
        u.m_pActiveNode = manager.m_ActiveList.AddTail(&u);
        u.m_ActiveSerial = ++manager.m_ActiveSerial;
        u.ResetState();
        // The saved handle, exactly: every handle word that names this unit stays good.
        u.m_Id = (uint32_t(r.m_Reference) << 16) | kObjectKindUnit;
        Apply(r, u);
        u.SetTypeRecord(gDatLoader.FindUnitsRecord(u.m_Type));
        UnitOrder orders[kMaxStoredOrders];
        for (uint32_t i = 0; i < r.m_OrderCount; ++i) orders[i] = FromStoredOrder(r.m_Orders[i]);
        u.m_OrderHandler.LoadOrders(orders, r.m_OrderCount, uint32_t(r.m_OrderCapacity));
        u.InstallOrderCallbacks();
    }
    auto unitOf = [&](int32_t ref) -> Unit* {
        return ref ? &pUnits[GetHandleSlot(uint32_t(ref))] : nullptr;
    };
    for (const auto& pRecord : records) {
        const UnitSavedRecord& r = *pRecord;
        Unit& u = pUnits[GetHandleSlot(uint32_t(r.m_Reference))];
        u.m_Attachment.m_pUnit = unitOf(r.m_TargetUnit);
        u.m_pFollowing = unitOf(r.m_Following);
        u.m_pRider = unitOf(r.m_Rider);
        u.m_pMount = unitOf(r.m_Mount);
        u.m_pClaimer = unitOf(r.m_Claimer);
        u.m_pClaimedHorse = unitOf(r.m_ClaimedHorse);
        u.m_pFollower = unitOf(r.m_Follower);
        u.m_Followers.RemoveAll();
        for (int32_t ref : r.m_Followers) u.m_Followers.AddTail(unitOf(ref));
    }
    // The rebuild reads the mounts' rows, so it follows once every unit is back.
    for (const auto& pRecord : records) {
        Unit& u = pUnits[GetHandleSlot(uint32_t(pRecord->m_Reference))];
        Rebuild(*pRecord, u);
        manager.ComputeTypeMovement(&u);
    }
    // Each type or job list by its units' places; units without one follow in the part's order.
    std::vector<const UnitSavedRecord*> byPlace(records.begin(), records.end());
    std::stable_sort(byPlace.begin(), byPlace.end(),
                     [](const UnitSavedRecord* a, const UnitSavedRecord* b) { return ListPlace(*a) < ListPlace(*b); });
    for (const UnitSavedRecord* r : byPlace) manager.LinkToTypeList(&pUnits[GetHandleSlot(uint32_t(r->m_Reference))]);
    for (int32_t p = 0; p < kUnitPlayerCount; ++p)
        for (int32_t ref : players[size_t(p)]) {
            Unit* pUnit = unitOf(ref);
            pUnit->m_pPlayerNode = manager.m_PlayerLists[p].AddTail(pUnit);
        }
    // The slots the saved game had released go to the end of the free list in the order it would
    // have reused them, each at the generation it had reached, so new units take the handles they
    // would have taken unsaved.
    if (IsFreeSlotOrder(pPart->m_ExtraDraw[0], records))
        for (int32_t handle : pPart->m_ExtraDraw[0]) {
            Unit& u = pUnits[GetHandleSlot(uint32_t(handle))];
            manager.m_FreeList.Remove(u.m_pActiveNode);
            u.m_pActiveNode = manager.m_FreeList.AddTail(&u);
            u.m_Id = (uint32_t(handle) << 16) | kObjectKindUnit | kObjectIdFreeFlag;
        }
    return 1;
}

int Unit::AttachRiziruGear(RiziruGear* pGear) {
    if (!pGear || m_pRiziruGear) return 0;
    m_pRiziruGear = pGear;
    return 1;
}

int SaveUnitsPart(K_File& file) {
    return UnitSavedPart::Save(file);
}

int LoadUnitsPart(K_File& file) {
    return UnitSavedPart::Load(file);
}
