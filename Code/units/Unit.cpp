/*
 * Holds the state of one unit from creation to release and carries it over the ground each turn.
 * Init empties the record, gives it a type, a base order, a handle, health and a model, and enters
 * it in the world's indexes; Release undoes this and leaves type -1, the mark of an unused unit.
 * In between, PreUpdate takes the animation's root motion and the due parts of the timed
 * displacements and passes them to ApplyMovement, which corrects the place and brings the indexes
 * and the sight up to date. The body's position, the drawn position and the indexed position are
 * kept apart, because a fighting unit's place in its fight may differ from where its swing carries
 * the body. Players, sound, gear, damage and paths are reached through the seams in gUnitSeams.
 */
#include "units/Unit.h"

#include "buildings/MapSpawner.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "database/ResourceNameTables.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_String.h"
#include "units/PlayerSelections.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace unit_internal {

constexpr float kPi = 3.14159265358979f;

// Both ends belong to the range.
int InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// A creature is ambient-only when the ambient-life row of its creature kind roams the map (the
// row's flag at byte 72): such creatures are drawn apart, kept out of box selection and turn by
// the smallest step.
int32_t AmbientOnlyOfType(int32_t type) {
    // A type that is no creature answers 0 before any table is read.
    if (!IsCreatureType(type)) return 0;
    const int32_t row = MapSpawner::GetAmbientRowOfKind(MapSpawner::GetCreatureKind(type));
    // A creature kind without an ambient-life row gives a negative row number, which is never
    // looked up and ends as 0, just like a row whose flag is clear.
    const Data_AmbientLife* pRow = row >= 0 ? gDatLoader.FindAmbientLifeRecord(row) : nullptr;
    return pRow && pRow->m_Open19 != 0 ? 1 : 0;
}

} // namespace unit_internal

int IsPeasantType(int32_t type) {
    return type == kUnitTypePeasant || type == kUnitTypeClan3Peasant ||
           type == kUnitTypeCalledPeasant || type == kUnitTypeClan2Peasant ||
           type == kUnitTypeClan5Peasant;
}

// The numbers have gaps: 58 to 62 are creatures, while 57, 63 and 64 are not. Init gives these
// types the creature base order, and AmbientOnlyOfType looks no further for others.
int IsCreatureType(int32_t type) {
    using unit_internal::InRange;
    return type == 55 || type == 56 || InRange(type, 58, 62) || type == 65 ||
           InRange(type, 69, 77) || type == 80 || type == 128 || type == 132 || type == 135;
}

int IsHeroType(int32_t type) {
    using unit_internal::InRange;
    return InRange(type, kUnitTypeFirstHero, kUnitTypeLastHero) ||
           InRange(type, kUnitTypeFirstExpansionHero, kUnitTypeLastExpansionHero);
}

int IsHorseType(int32_t type) {
    return type == kUnitTypeHorse || type == kUnitTypeWildHorse;
}

// Horses count as animals here. PreUpdate uses this test to choose the units whose body leans with
// the slope of the ground.
int IsAnimalType(int32_t type) {
    return type == kUnitTypeHorse || type == kUnitTypeWildHorse || type == kUnitTypeHerdAnimal ||
           type == kUnitTypeHuntingAnimal || type == kUnitTypeDoomedFollower ||
           type == kUnitTypeFollowerAnimal;
}

// TimedDisplacement -------------------------------------------------------------------------

void TimedDisplacement::Reset() {
    // A default channel is expected to hold no motion; Take treats a duration of 0 as nothing left
    // to hand out.
    for (TimedDisplacementChannel& c : m_Channels) c = TimedDisplacementChannel{};
}

// Both channels start with the same motion, and whatever was left of an earlier one is replaced,
// not added to. A duration of 0 yields no motion at all, since Take tests it first.
void TimedDisplacement::Set(const K_Vector3& displacement, uint32_t startTime, uint32_t duration,
                            uint32_t delay) {
    for (TimedDisplacementChannel& c : m_Channels) {
        c.m_Remaining = displacement;
        c.m_Duration = duration;
        c.m_Delay = delay;
        c.m_LastTake = startTime;
    }
}

K_Vector3 TimedDisplacement::Take(TimedDisplacementChannel& channel, uint32_t time) {
    // The difference is unsigned, so the time must not lie before the channel's last take; it
    // would wrap to a huge span and the whole remainder would come out at once.
    const uint32_t elapsed = time - channel.m_LastTake;
    // The clock moves on even when nothing is handed out, so time spent waiting is not counted
    // again by the next take.
    channel.m_LastTake = time;
    if (channel.m_Duration == 0) return K_Vector3();
    // The take that ends the delay still returns nothing. With 30 ms of delay left and 50 ms
    // elapsed, the delay becomes 0 and the other 20 ms are dropped.
    if (channel.m_Delay) {
        // Time past the end of the delay is not carried over into the motion.
        channel.m_Delay = elapsed >= channel.m_Delay ? 0 : channel.m_Delay - elapsed;
        return K_Vector3();
    }
    // The last take gives exactly what remains, so rounding in the earlier parts leaves nothing
    // behind. It also ends the motion by setting the duration to 0.
    if (channel.m_Duration <= elapsed) {
        const K_Vector3 all = channel.m_Remaining;
        channel.m_Remaining = K_Vector3();
        channel.m_Duration = 0;
        return all;
    }
    const K_Vector3 part = channel.m_Remaining * (float(elapsed) / float(channel.m_Duration));
    channel.m_Remaining = channel.m_Remaining - part;
    channel.m_Duration -= elapsed;
    return part;
}

// The drawing channel is overwritten with the simulation's after each take, so whatever the frames
// took since the last turn is forgotten and drawing starts again from the simulated state.
K_Vector3 TimedDisplacement::TakeForSimulation(uint32_t time) {
    const K_Vector3 part = Take(m_Channels[0], time);
    m_Channels[1] = m_Channels[0];
    return part;
}

K_Vector3 TimedDisplacement::TakeForDrawing(uint32_t time) {
    return Take(m_Channels[1], time);
}

// Works on a copy of the drawing channel, so asking does not use up any of the motion.
K_Vector3 TimedDisplacement::PeekForDrawing(uint32_t time) const {
    TimedDisplacementChannel channel = m_Channels[1];
    return Take(channel, time);
}

// Unit ----------------------------------------------------------------------------------------

Unit::Unit()
    : m_Attackers(16, 16), m_Followers(10, 5), m_TargetingAbilities(4, 4), m_CarriedAbilities(4, 4) {
    // ResetState leaves the list links alone, because a unit may be reset while it stands in the
    // manager's lists; they get their first values here.
    m_pTypeNext = m_pTypePrev = nullptr;
    m_pTypeListHead = nullptr;
    m_pActiveNode = m_pPlayerNode = nullptr;
    m_ActiveSerial = 0;
    // Resetting the state releases a held path and the rider's markers: a new unit holds none.
    m_pPath = nullptr;
    m_pMount = nullptr;
    ResetState();
    // Must follow ResetState, which clears this flag.
    m_Released = 1;
}

// Release sets the type to -1, so a unit already released is not released a second time.
Unit::~Unit() {
    if (m_Type != -1) Release();
}

int Unit::IsDead() {
    return IsDeadOrDying();
}

int Unit::IsHiddenFrom(int player) {
    return !gUnitSeams.m_pPlayers->IsUnitVisible(player, this);
}

// For a unit in a fight this is its place in the fight, which the lunge of a swing does not shift;
// otherwise it is where the body stands.
void Unit::GetPosition(K_Vector3& out) {
    out = (m_Engaged || m_EngagePoint) ? m_IndexedPosition : m_Position;
}

// An empty unit, or one being forced off its horse, counts as allied with whichever player asks.
// The player seam is asked only when the owner and the asking player differ.
int Unit::IsAlliedWith(int player) {
    if (GetCurrentOrderType() == UnitOrders_ForcedDismount || m_Type == -1) return 1;
    if (player == m_Player) return 1;
    return GetPlayerSeam().AreAllied(m_Player, player);
}

// Brings the fields back to those of an empty unit, for the constructor, for Init and after a
// failed Init. ResetMovement comes first and gives back a held path, so the path pointer must be
// null or valid on entry. The manager's list links are not touched.
void Unit::ResetState() {
    ResetMovement();
    ResetHorseState();
    m_pPathFinder = nullptr; // the type's category gives it on the first move
    m_StepCounter = 0;
    for (float& e : m_Extents) e = 0.0f;
    m_DestinationRadius = 0.0f;
    m_PlacementCheck = 1;
    m_AmbientOnly = 0;
    m_IgnoredByPlacement = 0;
    m_Type = -1;
    m_Player = -1;
    m_Displacement.Reset();
    m_Knockback.Reset();
    m_Tilt.Clear();
    m_LastVictim = kNoHandle;
    m_FleeTime = 0;
    m_CalmDownDelay = 0;
    m_Attachment.Reset();
    m_LocalGroup = -1;
    m_pClanRecord = nullptr;
    m_PendingOrder = UnitOrder{};
    m_PendingOrderFlag = 0;
    m_Skin = 0;
    m_ColourIndex = 0;
    m_Coat = 0;
    m_TowerExit[0] = m_TowerExit[1] = -1;
    m_LoopingSoundId = -1;
    m_Selected = 0;
    m_InPlayerSelection = 0;
    m_Hover = 0;
    m_Garrisoned = 0;
    m_Tower = kNoHandle;
    m_TowerDrop = 0;
    m_HitRecord = UnitHitRecord{};
    m_Alpha = 1.0f;
    m_FadeFlag = 0;
    m_FadeInStart = 0;
    m_AnimalFadeStart = 0;
    m_AnimalFadeDirection = 0;
    m_AnimalFadeLength = 0;
    m_VisibilityLevel = 1.0f;
    m_Health = 0;
    m_Stamina = 0;
    m_MoveFlag = 0;
    m_AnimationStarted = 0;
    m_Looping = 0;
    m_AnimationState = -1;
    m_DrawnPosition = K_Vector3();
    m_DrawnRotation.SetIdentity();
    m_TurnStartRotation.SetIdentity();
    m_Riding = 0;
    m_HorseState[0] = 0;
    m_HorseState[1] = 1;
    m_ClanLook = 4;
    m_pRider = m_pMount = m_pClaimer = m_pClaimedHorse = nullptr;
    m_Summoned = 0;
    m_DeathTime = 0;
    m_CorpseTime = 0;
    m_DeathStarted = 0;
    m_Removing = 0;
    m_KilledByAbility = 0;
    m_WorkPositionIndex = -1;
    m_WorkPositionBuilding = kNoHandle;
    m_WorkBuilding = kNoHandle;
    m_HeldObject = kNoHandle;
    m_HomeBuilding = kNoHandle;
    m_HarvestClock = 0;
    m_Invulnerable = 0;
    m_CollisionOff = 0;
    m_JobOption = 1;
    m_pFollowing = m_pFollower = nullptr;
    m_RangedWeapon = 0;
    m_RangedWord = 0;
    m_HoldTime = 0;
    m_PendingOrderTime = 0;
    m_PendingOrderActive = 0;
    for (float& f : m_PlaybackFactors) f = 1.0f;
    m_AcquisitionWord = 0;
    m_AcquisitionCounter = 0;
    m_CombatState = 0;
    m_ReservedHealer = kNoHandle;
    m_Engaged = 0;
    m_EngagedTarget = kNoHandle;
    m_EngagePoint = 0;
    m_IndexedPosition = K_Vector3();
    m_Hold = 0;
    m_StandGround = 0;
    m_AttackTarget = kNoHandle;
    m_AttackTargetWord = 0;
    m_GuardTarget = kNoHandle;
    m_GuardKind = -1;
    m_GuardPoint = K_Vector3();
    m_GuardPointValid = 0;
    m_AttackTargetKind = -1;
    m_AttackTargetPoint = K_Vector3();
    m_Burning = 0;
    m_BurnDamageLeft = 0;
    m_BurnTimeLeft = 0;
    m_CarriedWater = 0;
    m_CarriedRice = 0;
    m_Job = 0;
    m_WarParty = -1;
    m_PathingSector = kNoHandle;
    for (K_Vector3& v : m_TurnVectors) v = K_Vector3();
    m_InView = 0;
    m_InViewLastTurn = 0;
    m_Released = 0;
    m_Version = kUnitRecordVersion;
}

// The local group is stored in the unit, the replicated one in the players' selections; without
// those the replicated group reads as -1.
void Unit::GetControlGroups(int32_t& local, int32_t& replicated) const {
    local = m_LocalGroup;
    replicated = gCombatSeams.m_pSelections ? gCombatSeams.m_pSelections->GetUnitGroup(this) : -1;
}

void Unit::SetControlGroups(int32_t local, int32_t replicated) {
    m_LocalGroup = local;
    if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->SetUnitGroup(this, replicated);
}

// Returns 0 and leaves the name as it was when the type has no row or its row names no known
// model.
int Unit::ModelName(K_String& name) const {
    const Data_Units* pRow = GetTypeRecord();
    const Data_Models* pModel = pRow ? gDatLoader.FindModelsRecord(pRow->m_Model) : nullptr;
    if (!pModel) return 0;
    name = pModel->m_Name;
    return 1;
}

// The format must hold a single %s, which receives the model's name, or an empty text when none
// was found. A message longer than the buffer is cut short.
void Unit::InitModel(const char* pFatalFormat) {
    K_String name;
    const int named = ModelName(name);
    const char* pName = named ? name.GetNarrow() : nullptr;
    if (pName && m_Model.Init(pName)) return;
    char text[160];
    std::snprintf(text, sizeof(text), pFatalFormat, pName ? pName : "");
    K_String message;
    message.SetNarrow(text);
    K_FatalSequence(message.GetWide(), __FILE__, __LINE__);
}

// The grid is told of every move, the sweep index only while the unit is entered in it. Code that
// changes the position or the box must call this afterwards, or searches find the unit at its old
// place.
void Unit::UpdateIndexes() {
    gObjectGridTree.MoveObject(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepUnits].Update(this);
}

// The order of the steps matters: the type's row comes before whatever reads health or stamina
// limits, the techniques before the stamina, the position before the model is placed, and the
// handle before the sweep index, which is keyed by its slot.
int Unit::Init(int32_t type, int32_t owner, const K_Vector3& position,
               const K_Quaternion& rotation) {
    using namespace unit_internal;
    ResetState();
    m_Type = type;
    m_Player = owner;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    SetTypeRecord(pRow);
    m_AmbientOnly = AmbientOnlyOfType(type);
    // A type without a row goes on with clan -1 and, further down, with a start health of 0.
    const int32_t clan = pRow ? pRow->m_Clan : -1;
    m_pClanRecord = gDatLoader.FindClansRecord(clan);
    UnitPresentation& presentation = *gUnitSeams.m_pPresentation;
    const int previousCategory = presentation.SetTextureCategory(TextureCategoryOfClan(clan));

    // The base order of the type group, and where its first animation starts.
    UnitOrder base{};
    int32_t startFrame = -1;
    if (IsHorseType(type)) {
        base.m_Type = UnitOrders_HorseLife;
        base.m_Params[1] = 16;
        // Wild coats are drawn from 0 to 3 and tame ones from 5 to 8; ChangeType relies on that
        // distance of 5. The draw comes before the clan test, so a horse of clan 2 uses up a
        // random number too, although coat 10 then replaces it.
        m_Coat =
            type == kUnitTypeWildHorse ? gUnitRand.NextInRange(0, 3) : gUnitRand.NextInRange(5, 8);
        if (type == kUnitTypeHorse) {
            if (gUnitSeams.m_pPlayers->GetPlayerClan(owner) == 2)
                m_Coat = 10;
            else
                base.m_Params[1] = 23;
        }
        startFrame = 3;
    } else if (type == kUnitTypeHerdAnimal || type == kUnitTypeHuntingAnimal ||
               type == kUnitTypeDoomedFollower || type == kUnitTypeFollowerAnimal) {
        base.m_Type = UnitOrders_AnimalLife;
        base.m_Params[1] = 25;
        startFrame = 3;
    } else if (IsCreatureType(type)) {
        base.m_Type = UnitOrders_CreatureLife;
        base.m_Params[1] = 30;
        startFrame = 3;
    } else {
        base.m_Type = UnitOrders_Idle;
        base.m_Mode = kOrderModeNormal;
    }
    // The unit manager refuses creation while the order pool has no free node, so this holds.
    if (!m_OrderHandler.Init(kOrderHandlerCapacity, base)) {
        // Emptying the record again puts the type back to -1, so the caller is left with an unused
        // unit.
        ResetState();
        return 0;
    }
    InstallOrderCallbacks();

    AcquireHandle();
    m_Orientation = rotation;
    m_Position = position;
    m_SightPosition = position;
    m_IndexedPosition = position;

    for (float& f : m_PlaybackFactors) f = 1.0f;
    m_AnimationStarted = 1;
    m_Techniques.Resize(kTechniqueBits);
    // An owner outside the player range, such as -1, leaves the set of techniques as Resize made
    // it.
    if (owner >= 0 && owner < kUnitPlayerCount)
        for (uint32_t t = 0; t < kTechniqueBits; ++t)
            if (gUnitSeams.m_pPlayers->HasTechnique(owner, int(t))) m_Techniques.Set(t);

    // The row gives a percentage of the maximum, and the health is held in 16.16: 50 percent of 80
    // is 40, stored as 40 * 65536 = 2621440.
    const int32_t percent = pRow ? pRow->m_StartHealthPercent : 0;
    m_Health = FloatToFixed(float(percent) / 100.0f * float(GetMaxHealth()));
    m_Stamina = IntToFixed(GetStartStamina(this)); // with the owner's techniques, set above

    InitModel("Model Initialization Failed : (%s)");
    SetupModelAndPlacement(startFrame);
    if (m_Coat == 10) presentation.SetModelEffectsByGroup(this, 1, 2, 1);
    m_PathingSector = gUnitSeams.m_pPaths->FindSector(pRow ? pRow->m_PathingCategory : 0,
                                                      m_Position.x, m_Position.y);
    m_AcquisitionCounter = gUnitRand.NextInRange(0, 5);

    gObjectGridTree.AddObject(this);
    // Keyed by the slot of the handle, which is why AcquireHandle has to run earlier.
    gSweepIndexes[kSweepUnits].Insert(this, GetHandleSlot(GetHandle()));

    m_ColourIndex = gUnitSeams.m_pPlayers->GetColourIndex(owner);
    presentation.ApplySkinAndColour(this, m_ColourIndex);
    gUnitSeams.m_pGear->EquipDefaultGear(this);
    gUnitSeams.m_pAbilities->AttachDefaultAbility(this);
    if (type == kUnitTypeGatherer || type == kUnitTypeStormUnit ||
        type == kUnitTypeSecondStormUnit || type == kUnitTypeRaiser)
        gUnitSeams.m_pSpecialManagers->RegisterWithCrypManager(this);
    if (type == kUnitTypeCharger || type == kUnitTypeSerpentBound || type == kUnitTypeWasting)
        gUnitSeams.m_pSpecialManagers->RegisterWithSerpentManager(this);
    // ResetState left these two at identity; without the copies the first frames would turn the
    // unit from there to its real heading.
    m_TurnStartRotation = m_Orientation;
    m_DrawnRotation = m_Orientation;
    // The clan's category was in force while the model was loaded and coloured; the one set before
    // is put back here.
    presentation.SetTextureCategory(previousCategory);
    return 1;
}

// The height, the first animation, the box and the sight radius of a freshly loaded model.
void Unit::SetupModelAndPlacement(int32_t startFrame) {
    // The fitted height belongs to the loaded model, so InitModel must have run.
    SetPositionExact(m_Position.x, m_Position.y, GetFittedHeight());
    m_Model.PlayAnimation(10, gGameTimer.GetGameTime(), startFrame, gModelRand);
    m_AnimationState = m_Model.GetAnimation();
    SetSightRadius(GetSightRange());
    // The box comes from the new model, so a unit that changes type gets its new size here as
    // well.
    const K_Vector3 half = m_Model.GetHalfSize();
    m_HalfExtents = half;
    m_BaseHalfExtents = half;
    // Half the diagonal of the box's ground plan: half sizes of 3 and 4 give a radius of 5.
    m_DestinationRadius = std::sqrt(half.x * half.x + half.y * half.y);
}

// The calls to the other managers come while type, owner and orders are still in place, since they
// are given this unit and may ask it about them. Clearing those fields earlier would change what
// they see.
int Unit::Release() {
    // A unit taken away alive is reported as a death. One that is already dead or dying is left
    // out. The test reads the current order, so it has to come before the order handler is
    // emptied.
    if (m_Type != -1 && !IsDeadOrDying()) {
        gUnitSeams.m_pDamage->TellSpecialManagersOfDeath(this);
    }
    // Needs the owner, which is cleared further down.
    if (m_CachedSight) gUnitSeams.m_pSight->InvalidateUnitSight(m_Player);
    gUnitSeams.m_pPresentation->StopSounds(this);
    gUnitSeams.m_pPresentation->ShowSlotEffect(this, kUnitGroundSlot, -1, kEffectFollowing);
    gUnitSeams.m_pPresentation->ShowSlotEffect(this, kUnitWakeSlot, -1, kEffectFollowing);
    ReleaseEntrance();
    ClearHeldObject();
    gUnitSeams.m_pGear->ReleaseGear(this);
    ReleaseRiziruGear(); // the item goes back to its pool with the unit
    gUnitSeams.m_pAbilities->ReleaseAbilities(this);
    gUnitSeams.m_pEngagement->ReleaseEngagements(this);
    gUnitSeams.m_pLoads->ReleaseLoads(this);
    gUnitSeams.m_pPresentation->StopCameraFollowing(this);
    gUnitSeams.m_pHorses->ReleaseRidingLinks(this);
    m_Attackers.RemoveAll();
    ResetMovement(); // the path back to its pool, the destination marker out of its index

    m_Model.Release();
    ClearSightRadius();
    m_Type = -1;
    m_Player = -1;
    SetTypeRecord(nullptr);
    gObjectGridTree.Remove(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepUnits].Remove(this);
    WorldObject::Release();

    // The callbacks go first, so that emptying the handler cannot call back into a half-released
    // unit.
    m_OrderHandler.ClearChangeCallback();
    m_OrderHandler.ClearPopCallback();
    m_OrderHandler.Kill();

    m_pRider = m_pMount = m_pClaimer = m_pClaimedHorse = nullptr;
    m_pFollowing = m_pFollower = nullptr;
    m_Followers.RemoveAll();
    // The unit now reads as empty: type -1 and an order handler without orders, which IsInactive
    // and IsDeadOrDying both report as out of play.
    m_Released = 1;
    return 1;
}

// Turns a living unit into another type in place, so its handle and its orders stay. An empty,
// dead or dying unit is left as it is. Health and stamina keep their share of the maximum: 30 of
// 40 is 0.75, which becomes 75 under a maximum of 100.
void Unit::ChangeType(int32_t newType, int32_t newOwner) {
    if (m_Type == -1 || IsDeadOrDying()) return;
    const Data_Units* pNewRow = gDatLoader.FindUnitsRecord(newType);
    if (!pNewRow) return; // a type without a row cannot be taken on
    // Both limits are read while the old type's row is still set; after SetTypeRecord they would
    // be the new type's.
    const int32_t maxHealth = GetMaxHealth();
    const int32_t maxStamina = GetMaxStamina();
    // Fractions in 16.16, so that the new values follow from the old ones exactly.
    const int32_t healthFraction = maxHealth > 0 ? FixedDiv(m_Health, IntToFixed(maxHealth)) : 0;
    const int32_t staminaFraction = maxStamina > 0 ? FixedDiv(m_Stamina, IntToFixed(maxStamina)) : 0;
    // Noted before the owner can change, so that the sight of both players is worked out afresh at
    // the end.
    const int32_t oldOwner = m_Player;

    m_Model.Release();
    // The unit leaves both indexes before its box changes and is entered again once the new model
    // is placed.
    gObjectGridTree.Remove(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepUnits].Remove(this);
    // While the manager releases a unit its lists stay as they are.
    UnitManager& manager = gUnitManager;
    const int lists = !manager.IsReleasing();
    // The type lists are kept by type, so the unit must leave its old list before m_Type changes
    // and join the new one after it.
    if (lists) manager.UnlinkFromTypeList(this);
    if (lists && newOwner >= 0 && newOwner < kUnitPlayerCount && newOwner != m_Player)
        manager.MovePlayerList(this, newOwner);
    m_Type = newType;
    m_Job = 0;
    SetTypeRecord(pNewRow);
    m_AmbientOnly = unit_internal::AmbientOnlyOfType(newType);
    m_pClanRecord = gDatLoader.FindClansRecord(pNewRow->m_Clan);
    if (lists) manager.LinkToTypeList(this);

    InitModel("Model Initialization Failed : (%s)");
    SetupModelAndPlacement(-1);
    manager.ComputeTypeMovement(this);
    m_Model.SetAnimation(10, 0, gGameTimer.GetGameTime(), -1);
    m_AnimationState = m_Model.GetAnimation();
    m_AnimationStarted = 1;
    // A fraction of 0 leaves the health untouched: a living unit whose share rounds down to
    // nothing is not brought to zero by the change. Stamina has no such rule and may become 0.
    if (healthFraction > 0) m_Health = FixedMul(IntToFixed(GetMaxHealth()), healthFraction);
    m_Stamina = FixedMul(IntToFixed(GetMaxStamina()), staminaFraction);

    gObjectGridTree.AddObject(this);
    gSweepIndexes[kSweepUnits].Insert(this, GetHandleSlot(GetHandle()));
    // Wild and tame coats lie 5 apart, so a horse keeps its look across the change: tame coat 7
    // becomes wild coat 2, and 2 becomes 7 again on the way back.
    if (newType == kUnitTypeWildHorse && m_Coat >= 5 && m_Coat <= 10)
        m_Coat -= 5;
    else if (newType == kUnitTypeHorse && m_Coat >= 0 && m_Coat <= 4)
        m_Coat += 5;
    m_ColourIndex = gUnitSeams.m_pPlayers->GetColourIndex(m_Player);
    gUnitSeams.m_pPresentation->ApplySkinAndColour(this, m_ColourIndex);
    gUnitSeams.m_pGear->EquipDefaultGear(this);
    gUnitSeams.m_pSight->InvalidateUnitSight(oldOwner);
    gUnitSeams.m_pSight->InvalidateUnitSight(m_Player);
}

// Places the unit relative to the ground. The point is held to the map before the terrain is
// asked, so the height belongs to the place where the unit ends up.
void Unit::SetPosition(float x, float y, float zOffset) {
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth();
    const float height = terrain.GetWorldHeight();
    x = x < 0.0f ? 0.0f : (x > width ? width : x);
    y = y < 0.0f ? 0.0f : (y > height ? height : y);
    SetPositionExact(x, y, terrain.GetHeight(x, y) + zOffset + m_Model.GetAnimOffset());
}

// Takes the height as given and holds only x and y to the map. It moves the indexed position too,
// even for a fighting unit, so a caller that must keep the place in the fight has to save and
// restore it, as PreUpdate does for a rider.
void Unit::SetPositionExact(float x, float y, float z) {
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth();
    const float height = terrain.GetWorldHeight();
    x = x < 0.0f ? 0.0f : (x > width ? width : x);
    y = y < 0.0f ? 0.0f : (y > height ? height : y);
    m_Position = K_Vector3(x, y, z);
    m_DrawnPosition = m_Position;
    m_IndexedPosition = m_Position;
    UpdateIndexes();
    UpdateSightPosition();
}

namespace unit_internal {

K_OrientedBox PlacedBox(const UnitModel& model, const K_Vector3& position, const K_Quaternion& rotation) {
    K_OrientedBox box;
    box.m_HalfExtents = model.GetHalfSize();
    // The centre is given in the model's own frame, so it is turned with the unit before the
    // position is added; otherwise the box of an off-centre model would not follow its heading.
    K_Vector3 centre = model.GetBoxCentre();
    rotation.RotateVector(centre);
    box.m_Centre = position + centre;
    box.m_Rotation = rotation;
    return box;
}

} // namespace unit_internal

K_OrientedBox Unit::GetBoundingBox() const {
    return unit_internal::PlacedBox(m_Model, m_Position, m_Orientation);
}

K_OrientedBox Unit::GetDrawnBoundingBox() const {
    return unit_internal::PlacedBox(m_Model, m_DrawnPosition, m_DrawnRotation);
}

// Gives the point of the unit's ground plan closest to the given one, with height 0. A point
// already over the unit comes back as it is.
K_Vector3 Unit::GetNearestGroundPoint(const K_Vector3& from) const {
    const K_OrientedBox box = GetBoundingBox();
    const K_Vector3& half = box.m_HalfExtents;
    // A model without a usable ground plan is treated as a circle of the unit's radius. Written as
    // a negated comparison, the test also catches sizes that are not numbers.
    if (!(half.x > 0.0f) || !(half.y > 0.0f)) {
        const float dx = from.x - m_Position.x, dy = from.y - m_Position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        const float r = GetRadius();
        // The second test keeps a length of 0 away from the division below.
        if (length <= r || length <= 0.0f) return K_Vector3(from.x, from.y, 0.0f);
        return K_Vector3(m_Position.x + dx / length * r, m_Position.y + dy / length * r, 0.0f);
    }
    // Into the box's own frame, held to its extents, and back; the height is left out (a unit
    // stands at the foot of a tall or raised box just as beside a low one).
    K_Quaternion inverse = box.m_Rotation;
    // For a unit quaternion the conjugate is the inverse rotation.
    inverse.Conjugate();
    K_Vector3 local(from.x - box.m_Centre.x, from.y - box.m_Centre.y, from.z - box.m_Centre.z);
    inverse.RotateVector(local);
    // With a half size of 2, a local x of 5 is held to 2, while 1.5 stays as it is.
    local.x = std::clamp(local.x, -half.x, half.x);
    local.y = std::clamp(local.y, -half.y, half.y);
    local.z = std::clamp(local.z, -half.z, half.z);
    box.m_Rotation.RotateVector(local);
    return K_Vector3(box.m_Centre.x + local.x, box.m_Centre.y + local.y, 0.0f);
}

// The model faces +y. The result lies flat on the ground plane even when an animal's body leans
// with a slope.
K_Vector3 Unit::GetForward() const {
    K_Vector3 forward(0.0f, 1.0f, 0.0f);
    m_Orientation.RotateVector(forward);
    forward.z = 0.0f;
    forward.Normalize();
    return forward;
}

void Unit::FaceDirection(const K_Vector3& wanted, int limit) {
    using unit_internal::kPi;
    // A mounted unit has no heading of its own: the horse turns, and its call sets the rider's
    // rotation below.
    if (m_pMount) {
        m_pMount->FaceDirection(wanted, limit);
        return;
    }
    K_Vector3 direction(wanted.x, wanted.y, 0.0f);
    direction.Normalize();
    // No direction is left once the height is dropped, so the heading stays.
    if (direction.x == 0.0f && direction.y == 0.0f) return;
    if (limit) {
        // The largest turn of one call: 60 degrees for ordinary units, 20 for creatures and about
        // 6.7 for ambient-only ones.
        const float step = !IsCreature() ? kPi / 3.0f : (IsAmbientOnly() ? kPi / 27.0f : kPi / 9.0f);
        const K_Vector3 forward = GetForward();
        const float cosine = DotProduct(forward, direction);
        // A smaller cosine means a wider angle, so this holds when the wanted direction lies
        // beyond one step. Facing +y and wanting +x with a 60 degree step, the cosine 0 is below
        // 0.5 and the unit ends on (0.87, 0.5), still 30 degrees short.
        if (cosine < K_CosF(step)) {
            float turn = step;
            // Nearly straight behind, the sign of the cross product hangs on rounding, so the turn
            // is then always to the positive side. Otherwise a negative z means that the direction
            // lies clockwise.
            if (cosine >= -0.99f) {
                K_Vector3 cross;
                cross.Cross(forward, direction);
                if (cross.z < 0.0f) turn = -step;
            }
            const float c = K_CosF(turn), s = K_SinF(turn);
            direction = K_Vector3(forward.x * c - forward.y * s, forward.x * s + forward.y * c, 0.0f);
        }
    }
    // The rotation that takes the model's forward (+y) onto the direction, about the up axis.
    const float cosine = direction.y;
    // The angle is measured from +y: the direction (1, 0) gives -90 degrees, which turns +y onto
    // +x. Directions almost along or against +y take fixed rotations instead.
    K_Quaternion rotation;
    if (cosine > 0.99999f)
        rotation.SetIdentity();
    else if (cosine < -0.99999f)
        rotation.SetAxisAngle(0.0f, 0.0f, 1.0f, kPi);
    else
        rotation.SetAxisAngle(0.0f, 0.0f, 1.0f, K_Atan2F(-direction.x, direction.y));
    m_Orientation = rotation;
    m_DrawnRotation = rotation;
    // The rider's rotation follows at once; its place on the saddle is set by AttachRider in the
    // motion step.
    if (m_pRider) {
        m_pRider->m_Orientation = rotation;
        m_pRider->m_DrawnRotation = rotation;
    }
}

void Unit::FacePosition(float x, float y, int limit) {
    // The unit's own place gives no direction, so the heading stays.
    if (x == m_Position.x && y == m_Position.y) return;
    K_Vector3 direction(x - m_Position.x, y - m_Position.y, 0.0f);
    direction.Normalize();
    FaceDirection(direction, limit);
}

// The bone is placed from the simulated position and rotation, not the drawn ones. Without a bone
// carrying the flag the result is 0 and the output is left untouched.
int Unit::GetBonePoint(uint32_t flag, K_Vector3& out) const {
    const int bone = m_Model.FindBoneWithFlag(flag);
    if (bone < 0) return 0;
    K_Vector3 local;
    m_Model.GetBonePosition(uint32_t(bone), local);
    m_Orientation.RotateVector(local);
    out = m_Position + local;
    return 1;
}

int32_t Unit::GetCurrentOrderType() const {
    const OrderNode* pNode = m_OrderHandler.GetCurrentOrder();
    return pNode ? pNode->m_Order.m_Type : kNoUnitOrder;
}

// Without an order the answer is 0, the same as for an order whose mode is 0.
int32_t Unit::GetCurrentOrderMode() const {
    const OrderNode* pNode = m_OrderHandler.GetCurrentOrder();
    return pNode ? pNode->m_Order.m_Mode : 0;
}

int Unit::IsInactive() const {
    return m_OrderHandler.GetSize() == 0 || GetCurrentOrderType() == -1;
}

// An inactive unit counts as dead, so an empty record is covered without a test of its type. A
// dying unit still holds an order, one of the four below.
int Unit::IsDeadOrDying() const {
    if (IsInactive()) return 1;
    const int32_t type = GetCurrentOrderType();
    return type == UnitOrders_Die || type == UnitOrders_Remove ||
           type == UnitOrders_DieInWatchtower || type == UnitOrders_DieMounted;
}

// Judged by the animation that is playing, not by the order, except that a unit busy with a
// RiziruGear order is never idle.
int Unit::IsIdle() const {
    if (GetCurrentOrderType() == UnitOrders_RiziruGear) return 0;
    const int32_t s = m_AnimationState;
    return s == 10 || s == 11 || (s >= 14 && s <= 19) || (s >= 39 && s <= 46) || s == 61 || s == 65;
}

// The first rule that applies decides: the gear's answer if it is 0 or more, then raised
// creatures, then the cloak, and last the type's row. A type without a row is no melee attacker.
int Unit::IsMeleeAttacker() {
    const int rule = gUnitSeams.m_pGear->GetGearMeleeRule(this);
    if (rule >= 0) return rule;
    // A unit of type 34 with raised creatures fires through them; a cloaked one keeps away.
    if (m_Type == kUnitTypeGatherer && gUnitSeams.m_pSpecialManagers->GetSpawnCount(this) > 0)
        return 0;
    if (IsCloaked()) return 0;
    const Data_Units* pRow = GetTypeRecord();
    return pRow && pRow->m_FightsAtRange == 0;
}

int Unit::IsAbilityBusyAt(uint32_t level) {
    return gUnitSeams.m_pAbilities->IsAbilityBusyAt(this, level);
}

// The motion step: the logic layer of the model moves to the turn's time and its root motion,
// turned by the unit's rotation, carries the unit over the ground together with the due parts of
// its timed displacement and of its knock-back.
void Unit::PreUpdate(uint32_t time) {
    if (m_Type == -1) return;
    // Frames turn the drawn unit from here to where the turn leaves it; nothing simulated
    // reads it.
    m_TurnStartRotation = m_Orientation;
    // Seated, the rider goes where its horse takes it; the horse's step moves both.
    if (m_pMount && m_Riding) return;
    // The factors are set before the animation advances further down, so that this turn's step
    // already uses them.
    if (m_AnimationStarted) UpdateSpeedFactors();
    // The due parts of the timed displacement and, unless the unit is dead or dying (their
    // knock-back waits, untaken), of the knock-back.
    K_Vector3 displacement = m_Displacement.TakeForSimulation(time);
    if (!IsDeadOrDying()) displacement = displacement + m_Knockback.TakeForSimulation(time);
    // The animation has to advance before the root motion is read, since that motion belongs to
    // the step just made.
    m_Model.UpdateAnimation(time);
    const K_Vector3 before = m_Position;
    ApplyMovement(m_Model.GetRootMotion(), displacement);
    const K_Vector3 motion = m_Position - before;
    // The motion noted is the one left after the map and ground corrections, not the one asked
    // for; the height change of the slope below is not part of it.
    m_Motion = motion;
    if (IsAnimalType(m_Type)) {
        K_Vector3 position = m_Position;
        // Works on a copy of the position but turns m_Orientation directly, so the lean is updated
        // even where the height stays the same.
        AlignToGround(position, m_Orientation);
        if (position.z != m_Position.z) {
            // Only the height changes: a fighting animal keeps its place in the fight.
            m_Position.z = position.z;
            m_DrawnPosition = m_Position;
            if (!m_Garrisoned && !m_Engaged && !m_EngagePoint) m_IndexedPosition = m_Position;
            UpdateIndexes();
            UpdateSightPosition();
        }
    }
    FinishFade(time);
    Unit* pRider = m_pRider;
    // The link is checked from both sides, so a rider that no longer names this horse, or is not
    // yet seated, is not carried along.
    if (pRider && m_Riding && pRider->m_pMount == this && pRider->m_Riding && pRider->m_Type != -1) {
        if (pRider->m_AnimationStarted) pRider->UpdateSpeedFactors();
        // The rider's own PreUpdate returns early while it is seated, so its animation advances
        // here. Its root motion is not applied, as the seat decides where it goes.
        pRider->m_Model.UpdateAnimation(time);
        // The seat moves the rider with the horse; a rider fighting from the saddle keeps its
        // place in the fight, moved only as far as the horse was pushed.
        const K_Vector3 riderIndexed = pRider->m_IndexedPosition;
        // Places the rider through SetPositionExact, which overwrites the indexed position; hence
        // the copy taken just before.
        AttachRider(*this, *pRider);
        if (!pRider->m_Garrisoned && (pRider->m_Engaged || pRider->m_EngagePoint))
            pRider->m_IndexedPosition = riderIndexed + displacement;
    }
}

// Under these orders ApplyMovement does not add the rise or fall of the terrain to the unit's
// height.
int Unit::CarriesOwnHeight(int32_t orderType) {
    switch (orderType) {
    case UnitOrders_Mount:
    case UnitOrders_Dismount:
    case UnitOrders_ForcedDismount:
    case UnitOrders_Die:
    case UnitOrders_Remove:
    case UnitOrders_FallFromWatchtower:
    case UnitOrders_DieInWatchtower:
    case UnitOrders_DieMounted:
        return 1;
    default:
        return 0;
    }
}

// Adds the root motion, given in the unit's frame, to the displacement, given in the world's, then
// corrects the place and carries the result into the height, the indexed and drawn positions, the
// indexes and the sight.
void Unit::ApplyMovement(K_Vector3 localMove, const K_Vector3& displacement) {
    // The state-12 animation plays in place: only its height part counts.
    if (m_Model.GetAnimation() == 12) {
        localMove.x = 0.0f;
        localMove.y = 0.0f;
    }
    m_Orientation.RotateVector(localMove);
    const K_Vector3 old = m_Position;
    const K_Vector3 moved = old + localMove + displacement;
    // With no motion at all the function ends here, so the position, the indexes and the sight are
    // left alone.
    if (moved.x == old.x && moved.y == old.y && moved.z == old.z) {
        // A unit that did not move starts its next move from rest.
        m_MotionRecord.m_Velocity = K_Vector3();
        m_MotionRecord.m_Speed = 0.0f;
        return;
    }
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth();
    const float height = terrain.GetWorldHeight();
    m_Position.x = moved.x < 0.0f ? 0.0f : (moved.x > width ? width : moved.x);
    m_Position.y = moved.y < 0.0f ? 0.0f : (moved.y > height ? height : moved.y);
    m_Position.z = moved.z;
    // Kept on the map and, while placement is checked, on ground the unit can walk.
    KeepOnMap();
    if (m_PlacementCheck) KeepOnPassableGround();
    // Adding the difference in ground height keeps the unit's distance from the ground: at 5.0
    // over ground of 4.0, a step to ground of 4.5 gives 5.5. It must follow the corrections above,
    // which settle the final x and y.
    if (!CarriesOwnHeight(GetCurrentOrderType()))
        m_Position.z += terrain.GetHeight(m_Position.x, m_Position.y) - terrain.GetHeight(old.x, old.y);
    if (!m_Garrisoned) {
        // A fighter's place in its fight moves only when it is pushed; its swing's own lunge
        // is undone when the swing ends.
        if (m_Engaged || m_EngagePoint)
            m_IndexedPosition = m_IndexedPosition + displacement;
        else
            m_IndexedPosition = m_Position;
    }
    m_DrawnPosition = m_Position;
    UpdateIndexes();
    UpdateSightPosition();
    // A move was asked for, but the corrections put the unit back where it was; it counts as
    // standing, like one that did not move.
    if (m_Position.x == old.x && m_Position.y == old.y && m_Position.z == old.z) {
        m_MotionRecord.m_Velocity = K_Vector3();
        m_MotionRecord.m_Speed = 0.0f;
    }
}

// Sets the height to the ground's and builds a rotation with the same heading and the slope's
// pitch. The caller decides whether to use the new position.
void Unit::AlignToGround(K_Vector3& position, K_Quaternion& rotation) const {
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
    const auto onMapX = [width](float v) { return v < 0.0f ? 0.0f : (v > width ? width : v); };
    const auto onMapY = [height](float v) { return v < 0.0f ? 0.0f : (v > height ? height : v); };
    position.z = terrain.GetHeight(position.x, position.y) + m_Model.GetAnimOffset();
    K_Vector3 forward(0.0f, 1.0f, 0.0f);
    rotation.RotateVector(forward);
    forward.z = 0.0f;
    forward.Normalize();
    // A body pointing straight up or down has no heading to build from; its height is already set,
    // its rotation stays.
    if (forward.x == 0.0f && forward.y == 0.0f) return;
    // The cell's corner on the facing side, and one cell-length ahead of it.
    constexpr float kCell = 2.0f;
    // With x at 5.3 the cell starts at 4. Facing +x, the corner is at 6 and the point ahead of it
    // at 8.
    const float cellX = kCell * std::floor(position.x / kCell);
    const float cellY = kCell * std::floor(position.y / kCell);
    const float cornerX = onMapX(forward.x > 0.0f ? cellX + kCell : cellX);
    const float cornerY = onMapY(forward.y > 0.0f ? cellY + kCell : cellY);
    const float aheadX = onMapX(cornerX + forward.x * kCell);
    const float aheadY = onMapY(cornerY + forward.y * kCell);
    // At the map's edge both points may be held to the same spot. The run is then 0 and the ground
    // counts as level.
    const float run = K_Vector3(aheadX - cornerX, aheadY - cornerY, 0.0f).Length();
    const float rise = terrain.GetHeight(aheadX, aheadY) - terrain.GetHeight(cornerX, cornerY);
    // A rise of 1 over a run of 2 gives about 0.46 radians, before the limit on the next line.
    float pitch = run > 0.0f ? K_Atan2F(rise, run) : 0.0f;
    pitch = std::clamp(pitch, -kMaxGroundLean, kMaxGroundLean);
    // On level ground an upright body needs no change. One still leaning from an earlier slope
    // goes on, so that its rotation is rebuilt without the lean.
    if (pitch == 0.0f && rotation.x == 0.0f && rotation.y == 0.0f) return;
    // Heading about the up axis as FaceDirection builds it, then the pitch about the body's
    // own side axis (+x): a positive pitch lifts the nose (+y) toward +z.
    const float cosine = forward.y;
    if (cosine > 0.99999f)
        rotation.SetIdentity();
    else if (cosine < -0.99999f)
        rotation.SetAxisAngle(0.0f, 0.0f, 1.0f, unit_internal::kPi);
    else
        rotation.SetAxisAngle(0.0f, 0.0f, 1.0f, K_Atan2F(-forward.x, forward.y));
    if (pitch != 0.0f) rotation.Multiply(K_Quaternion(1.0f, 0.0f, 0.0f, pitch));
}

// Puts the rider on the seat of the horse as it now stands, so the horse must have finished its
// own move. The rider takes over the horse's motion as its own.
void Unit::AttachRider(Unit& horse, Unit& rider) {
    K_Vector3 seat;
    K_Quaternion rotation;
    rider.GetSeatOnHorse(horse, horse.m_Position, horse.m_Orientation, seat, rotation);
    rider.SetPositionExact(seat.x, seat.y, seat.z);
    rider.m_Orientation = rotation;
    rider.m_DrawnRotation = rotation;
    rider.m_Motion = horse.m_Motion;
    // Only the ground plane counts: a horse that merely rises or sinks leaves the rider at rest,
    // so its next move starts without old speed.
    if (horse.m_Motion.x == 0.0f && horse.m_Motion.y == 0.0f) {
        rider.m_MotionRecord.m_Velocity = K_Vector3();
        rider.m_MotionRecord.m_Speed = 0.0f;
    }
}

Unit* GetUnitByHandle(uint32_t handle, int anyGeneration) {
    // The slot is looked up through the unit manager. The last test is IsInactive rather than
    // IsDeadOrDying, so a unit still carrying out its dying order does not count as inactive here.
    return ResolveHandle<Unit>(
        handle, anyGeneration, kUnitPoolSize,
        [](uint32_t slot) { return gUnitManager.GetUnitByIndex(slot); },
        [](Unit* pUnit) { return pUnit->IsInactive(); });
}
