// The unit commands that give the special orders (mount, dismount, animations, boulders, fire,
// guards, towers), change a unit's kind or its switches, and the building and object switches.
// Every id goes through the exact resolution of RiziruScriptCommands; an argument the game could
// not take (a player past 9, a type or state past its table) is refused, counted and changes
// nothing.
#include "script/RiziruScriptCommands.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "k_standard/K_List.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptEvent.h"
#include "script/ScriptPresentation.h"
#include "units/MagicAbility.h"
#include "units/MagicObjectManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/ObjectHandle.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cstring>

namespace kscriptunits_internal {

// Players run from 0 to 9 and the commands test with >=, so 9 passes and 10 is refused.
constexpr uint32_t kUnitCommandPlayers = 10;
constexpr const char* kBadPlayer = "a player outside 0..9";
constexpr const char* kBadType = "a type past its table";
constexpr int32_t kShadowSteedType = 79;
constexpr int32_t kShadowSteedMaterialSet = 10;
constexpr int32_t kFollowLeaderState = 27; // the animal-life state of a wolf following its leader

// Everything but the type starts at zero, so a command sets just the fields it needs. The memset
// relies on UnitOrder being plain data; a member with its own constructor or a virtual method
// would be overwritten.
UnitOrder ClearedOrder(int32_t type) {
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = type;
    return order;
}

// Breaks off the current fight and clears its engage point before the new order goes in, so the
// unit does not start it still tied to an old opponent. UnitPlayAnimation and the queued branch of
// UnitPushBoulder skip these two steps.
void GiveUnitOrder(Unit* pUnit, const UnitOrder& order) {
    pUnit->Disengage();
    pUnit->ClearEngagePoint();
    pUnit->SetOrder(&order);
}

struct NearestUnitOfPlayer {
    int32_t m_Player;
    const Unit* m_pSelf;
};

// Filter for the sweep index, where the key is a unit index. A key without a unit, a unit of type
// -1 and a unit of another player are passed over.
int AcceptScriptTargetOfPlayer(uint32_t key, void* pUser) {
    const auto* search = static_cast<const NearestUnitOfPlayer*>(pUser);
    const Unit* u = gUnitManager.GetUnitByIndex(key);
    // The attacker never counts as its own nearest enemy.
    return u && u != search->m_pSelf && u->m_Type != -1 && u->m_Player == search->m_Player;
}

} // namespace kscriptunits_internal

using namespace kscriptunits_internal;

void RiziruScriptCommands::UnitAttackPlayerUnit(uint32_t unit, uint32_t player, int mode1, int mode2) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    if (player >= kUnitCommandPlayers) return Refuse(kBadPlayer);
    NearestUnitOfPlayer search = {int32_t(player), u};
    const uint32_t key = gSweepIndexes[kSweepUnits].FindNearest(&AcceptScriptTargetOfPlayer, &search,
                                                                u->m_Position.x, u->m_Position.y, nullptr);
    // A key of 0xFFFF or more means that no unit was accepted; the command then ends without an
    // order and without counting a refusal.
    if (key > 0xFFFEu) return;
    if (Unit* target = gUnitManager.GetUnitByIndex(key)) u->OrderAttack(target, mode1, mode2, 1, 0);
}

void RiziruScriptCommands::UnitMountUnit(uint32_t unit, uint32_t horse, int wait, int instant) {
    Unit* u = ResolveLiveUnit(unit);
    Unit* h = ResolveUnit(horse);
    // The rider has to be live, while the horse only has to resolve. CanMountHorse judges the pair
    // before the rider's fight is broken off, so a failed check leaves the rider as it was.
    if (!u || !h || !u->CanMountHorse(h)) return;
    u->Disengage();
    u->ClearEngagePoint();
    // Mounting at once gives no order to finish, so the wait argument is ignored on this path.
    if (instant) {
        u->MountAtOnce(h->GetHandle());
        return;
    }
    UnitOrder order = ClearedOrder(UnitOrders_Mount);
    order.m_Params[0] = int32_t(h->GetHandle());
    u->PushOrder(&order, 0);
    if (!wait) return;
    uint32_t words[1] = {unit};
    Wait(BSE_UNIT_IDLE, words, 1);
}

void RiziruScriptCommands::UnitDismountUnit(uint32_t unit, int wait) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    GiveUnitOrder(u, ClearedOrder(UnitOrders_Dismount));
    if (!wait) return;
    uint32_t words[1] = {unit};
    Wait(BSE_UNIT_IDLE, words, 1);
}

void RiziruScriptCommands::UnitPlayAnimation(uint32_t unit, uint32_t state, int start) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    if (state >= kUnitAnimationStates) return Refuse("an animation state past the table");
    // The order holds no state number; the state and the start reach the unit through
    // PlayAnimation below.
    UnitOrder order = ClearedOrder(UnitOrders_Animate);
    order.m_Commanded = 1;
    u->SetOrder(&order); // without disengaging
    u->PlayAnimation(int32_t(state), start, 1);
}

void RiziruScriptCommands::UnitMorphUnit(uint32_t unit, uint32_t type, int player) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    if (player < 0 || uint32_t(player) >= kUnitCommandPlayers) return Refuse(kBadPlayer);
    // Stops values that would turn negative in the cast: 0xFFFFFFFF would arrive as -1, the type
    // that AcceptScriptTargetOfPlayer passes over.
    if (type > 0x7FFFFFFFu) return Refuse(kBadType);
    u->ChangeType(int32_t(type), player);
}

void RiziruScriptCommands::UnitMoveToGatherpoint(uint32_t unit, uint32_t building) {
    Unit* u = ResolveUnit(unit);
    Building* b = ResolveBuilding(building);
    if (u && b) b->SendUnitToRallyPoint(u);
}

void RiziruScriptCommands::UnitPushBoulder(uint32_t unit, uint32_t boulder, int queue, int flags1) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    // The boulder is not resolved here, just held to 16 bits: 0xFFFF still passes and 0x10000 is
    // refused.
    if (boulder > 0xFFFFu) return Refuse("an id above 0xFFFF");
    UnitOrder order = ClearedOrder(UnitOrders_PushBoulder);
    order.m_Mode = 1;
    order.m_Commanded = flags1;
    order.m_Params[0] = int32_t(boulder);
    // Queueing leaves the present fight alone; the other branch breaks it off first.
    if (queue) u->QueueOrder(&order);
    else GiveUnitOrder(u, order);
}

void RiziruScriptCommands::UnitExtinguishFire(uint32_t unit, uint32_t building) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u || !u->IsPeasant()) return;
    // When the id gives no building, the nearest burning one for the peasant's player is taken
    // instead, searched from where the peasant stands and with its pathing category. If that finds
    // none either, the unit keeps its present order.
    Building* b = ResolveBuilding(building);
    if (!b)
        b = gPeasantManager.FindNearestBurningBuilding(u->m_Player, u->m_Position.x, u->m_Position.y,
                                                       u->GetPathingCategory());
    if (!b) return;
    UnitOrder order = ClearedOrder(UnitOrders_ExtinguishFire);
    order.m_Commanded = 1;
    order.m_Params[0] = int32_t(b->GetHandle());
    GiveUnitOrder(u, order);
}

void RiziruScriptCommands::UnitGuard(uint32_t unit, uint32_t target, int building) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    WorldObject* guarded = nullptr;
    // The point starts as the guard's own position and changes only for a building. With the guard
    // at 10, 20 and a guarded unit at 50, 60 the order carries 10, 20.
    K_Vector3 point = u->m_Position;
    if (building) {
        Building* b = ResolveBuilding(target);
        if (!b || b->IsDestroyed()) return;
        guarded = b;
        point = b->m_Position;
    } else {
        guarded = ResolveLiveUnit(target);
        if (!guarded) return;
    }
    UnitOrder order = ClearedOrder(UnitOrders_Guard);
    order.m_Mode = kOrderModeGuard;
    // Parameters 0 and 1 are floats and go through SetParamFloat, because assigning them like the
    // integer ones would cut 10.5 down to 10. Parameter 2 tells a building from a unit, and 3
    // holds the handle.
    order.SetParamFloat(0, point.x);
    order.SetParamFloat(1, point.y);
    order.m_Params[2] = building ? 1 : 0;
    order.m_Params[3] = int32_t(guarded->GetHandle());
    GiveUnitOrder(u, order);
    // The unit keeps the target and its kind beside the order. Its guard point is where it stands
    // now, even when the order names the building's position, and it starts marked as not valid.
    u->m_GuardTarget = guarded->GetHandle();
    u->m_GuardKind = building ? 1 : 0;
    u->m_GuardPoint = u->m_Position;
    u->m_GuardPointValid = 0;
    u->ClearOrderHold();
}

void RiziruScriptCommands::UnitEnterWatchtower(uint32_t unit, uint32_t tower, int instant) {
    Unit* u = ResolveUnit(unit);
    Building* b = ResolveBuilding(tower);
    if (!u || !b) return;
    // Only a standing tower takes a unit; another building would be climbed like one.
    if (!b->IsWatchtower(1)) return Refuse("a building that is not a standing watchtower");
    // Comes after the tower check, so a wrong building leaves the unit's fight and orders as they
    // were.
    u->Disengage();
    u->ClearEngagePoint();
    if (instant) {
        if (!u->EnterTower(b->GetHandle())) Refuse("a tower held by another unit, or a unit that cannot go in");
        return;
    }
    UnitOrder order = ClearedOrder(UnitOrders_EnterWatchtower);
    order.m_Mode = u->GetOrderMode();
    order.m_Commanded = 1;
    order.m_Held = 1;
    order.m_Params[0] = int32_t(b->GetHandle());
    u->SetOrder(&order);
}

void RiziruScriptCommands::UnitSetLOS(uint32_t unit, int on) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    if (on) gFOW.AddSharedSightUnit(u);
    else gFOW.RemoveSharedSightUnit(u);
}

void RiziruScriptCommands::UnitGrantRiziruGear(uint32_t unit, uint32_t gearType) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    if (gearType > 0x7FFFFFFFu) return Refuse(kBadType);
    u->EquipRiziruGear(int32_t(gearType));
}

void RiziruScriptCommands::UnitChangeToShadowSteed(uint32_t unit) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    u->ChangeType(kShadowSteedType, u->m_Player);
    // If the type did not change, the unit must not get the steed's coat and materials.
    if (u->m_Type != kShadowSteedType) return;
    // The look is the horse's coat: the steed's sounds, its wandering and its drawing read it.
    u->m_Coat = kShadowSteedMaterialSet;
    gpAbilityPresentation->BindMaterialSet(u, kShadowSteedMaterialSet);
}

void RiziruScriptCommands::UnitSetInvincible(uint32_t unit, int on) {
    if (Unit* u = ResolveUnit(unit)) u->m_Invulnerable = on ? 1 : 0;
}

void RiziruScriptCommands::UnitSetCollision(uint32_t unit, int on) {
    // The field is the reverse of the argument: on = 1 stores 0 and on = 0 stores 1.
    if (Unit* u = ResolveUnit(unit)) u->m_CollisionOff = on ? 0 : 1;
}

// The wolf follows the leader and becomes its owner's; refused when it already follows someone
// or the leader leads as many as its type may (the tamers' limit).
void RiziruScriptCommands::UnitGiveWolfToUnit(uint32_t leader, uint32_t wolf) {
    Unit* pLeader = ResolveLiveUnit(leader);
    Unit* pWolf = ResolveLiveUnit(wolf);
    if (!pLeader || !pWolf || pLeader == pWolf) return;
    if (pWolf->m_pClaimer) return Refuse("the wolf already follows a leader");
    const int32_t limit = gCombatSeams.m_pCombat->GetTameLimit(pLeader->m_Type);
    // Both sides are widened to 64 bits so that a negative limit stays negative; compared as
    // unsigned, -1 would become 4294967295 and let every wolf through. With a limit of 3, a leader
    // with 3 followers is refused a fourth.
    if (int64_t(pLeader->m_Followers.GetCount()) >= int64_t(limit))
        return Refuse("the leader leads as many wolves as it may");
    gUnitManager.SetUnitPlayer(pWolf, pLeader->m_Player);
    // The link has two ends, the wolf's claimer and the leader's follower list. Setting one
    // without the other would upset the claimer test or the follower count above.
    pWolf->m_pClaimer = pLeader;
    pWolf->m_Tamed = 1;
    pLeader->m_Followers.AddTail(pWolf);
    // Without a current order nothing else changes; its mode stays.
    if (UnitOrder* pOrder = pWolf->GetCurrentOrder()) {
        pOrder->m_Params[0] = int32_t(kNoHandle);
        pOrder->m_Params[1] = kFollowLeaderState;
    }
}

void RiziruScriptCommands::UnitDeselectAll() { GetScriptPresentation().DeselectAll(); }

void RiziruScriptCommands::DeleteAllUnits() {
    if (!gUnitManager.IsInitialised()) return;
    // Every building lets its units out before the first unit is freed; the other way round, a
    // building could still hold units that are gone.
    for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data) node->m_Data->LetOutUnits();
    K_List<Unit*>::Node* node = gUnitManager.GetActiveList().GetHeadNode();
    while (node) {
        // The next entry first: freeing takes the unit out of the list.
        K_List<Unit*>::Node* next = node->m_pNext;
        if (node->m_Data) gUnitManager.FreeUnit(node->m_Data);
        node = next;
    }
    if (gMagicObjectManager.IsInitialised()) gMagicObjectManager.RemoveAllPlayerMagicObjects();
}

// ---- Buildings.

void RiziruScriptCommands::BuildingMorphBuilding(uint32_t& building, uint32_t type) {
    // The id is also an output: after a replacement it holds the new building's handle, and in
    // every other case the caller's value stays.
    Building* b = ResolveBuilding(building);
    if (!b || b->IsDestroyed()) return;
    if (type > 0x7FFFFFFFu) return Refuse(kBadType);
    if (Building* replaced = gBuildingManager.ReplaceBuilding(b, int32_t(type), b->GetOwner()))
        building = replaced->GetHandle();
}

void RiziruScriptCommands::BuildingChangePlayer(uint32_t building, uint32_t player) {
    Building* b = ResolveBuilding(building);
    if (!b) return;
    // A bad player is refused even for a destroyed building; a destroyed building with a good
    // player is passed over without a count.
    if (player >= kUnitCommandPlayers) return Refuse(kBadPlayer);
    if (!b->IsDestroyed()) gBuildingManager.ChangeOwner(b, int32_t(player));
}

void RiziruScriptCommands::BuildingSetInvincible(uint32_t building, int on) {
    if (Building* b = ResolveBuilding(building)) b->m_Invulnerable = on ? 1 : 0;
}

void RiziruScriptCommands::BuildingSetRevealed(uint32_t building, int on) {
    if (Building* b = ResolveBuilding(building)) GetScriptPresentation().SetBuildingImageRevealed(b, on ? 1 : 0);
}
