// The battle-gear rules a computer player follows when something happens to one of its units:
// it is attacked, it engages or is engaged, it comes to help against an attacker, or it leaves
// a building. Each rule is chosen by the id of the gear the unit carries; the rules switch the
// gear on or off or use it on a unit or a point, and act only on the player's own units.
#include "ai/AI.h"
#include "ai/AIGearRules.h"

#include "buildings/Building.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/UnitTypes.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/SectorMap.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cstdint>

namespace ai_gear_events {

using namespace ai_gear_step;

// The common gate of the event rules: a live unit under no commanded order, its ability not
// busy, its gear switchable now and carried. The gear's id, or -1 when the gate is shut.
int32_t GearBehindGate(Unit& u) {
    // A freed or dying unit is turned away first, before its orders and gear are read.
    if (u.IsFree() || u.IsDeadOrDying()) return -1;
    // A unit without any order passes this test. A commanded order shuts the gate, so the event
    // rules do not disturb a unit that the economy planner has sent to train or to dock, since
    // those orders are given with m_Commanded set.
    const UnitOrder* pNow = u.GetCurrentOrder();
    if ((pNow && pNow->m_Commanded) || u.IsAbilityBusy() || !u.CanToggleRiziruGear()) return -1;
    // A unit without gear gives the same -1 as a shut gate, so callers need no separate test for
    // it.
    const RiziruGear* pGear = u.GetRiziruGear(1);
    return pGear ? pGear->m_GearType : -1;
}

// Tells whether a new use may start. A unit that already has a gear order is refused, so that an
// event which repeats does not stack a second use on the first.
int IdleAndAffords(const Unit& u, int32_t gear) {
    return !u.HasOrderType(UnitOrders_RiziruGear, 1) && CanAfford(u, gear);
}

// Looks at the current order alone and leaves any other kind in place. Once a gear order lies on
// top, the swing would no longer be found here.
void DropFinishingSwing(Unit& u) {
    if (u.GetCurrentOrderType() == UnitOrders_FinishSwing) u.PopOrder();
}

// Turns a gear id into the id of the ability it gives, or -1 when the gear has no record.
int32_t AbilityOfGear(int32_t gear) {
    const Data_RiziruGear* pRow = gDatLoader.FindRiziruGearRecord(gear);
    return pRow ? pRow->m_Ability : -1;
}

// A melee attacker that also has a ranged weapon counts as ranged. The answer picks the mode for
// RateTarget and for the weapon ranges.
int FightsAtRange(Unit& u) {
    return !u.IsMeleeAttacker() || u.m_RangedWeapon;
}

// Passed through the sweep's untyped user pointer: the caller sets the type wanted, and the
// callback raises the count.
struct MagicCount {
    int32_t m_Type;
    int32_t m_Count;
};

// The key is an index into the magic object pool. The answer is 0 just when the pool is not
// initialised or the key lies outside it; an object that is not counted still answers 1.
int CountMagicOfType(uint32_t key, void* pUser) {
    MagicCount& q = *static_cast<MagicCount*>(pUser);
    if (!gMagicObjectManager.IsInitialised() || key >= kMagicObjectPoolSize) return 0;
    const MagicObject* p = gMagicObjectManager.GetMagicObjectByIndex(key);
    if (p && !p->IsFree() && !p->IsDestroyed() && p->GetType() == q.m_Type) ++q.m_Count;
    return 1;
}

// The tally for CountSoundWithout. An ability of -1 turns the ability test off, so that health
// alone decides.
struct SoundOwnCount {
    int32_t m_Player;
    int32_t m_WithoutAbility;
    int32_t m_Count;
};

// Own units at least half healthy without the ability attached (gear 58's helpers).
int CountSoundWithout(uint32_t key, void* pUser) {
    SoundOwnCount& q = *static_cast<SoundOwnCount*>(pUser);
    const Unit* p = gUnitManager.GetUnitByIndex(key);
    if (!p || p->IsFree() || p->m_Type == -1 || p->IsDeadOrDying() || p->m_Player != q.m_Player) return 1;
    if (q.m_WithoutAbility != -1 && p->CountAbilities(q.m_WithoutAbility) != 0) return 1;
    // Exactly half health still counts. Nothing here leaves out the unit at the centre of the
    // search.
    if (HealthShare(*p) >= 0.5f) ++q.m_Count;
    return 1;
}

// Takes half the side, not the whole: a half of 5 gives a square 10 wide, whose corners lie about
// 7.1 from the centre. Searches that use it therefore reach a little further than a circle of that
// radius.
SweepRect SquareAround(float x, float y, float half) {
    return SweepRect{x - half, y - half, x + half, y + half};
}

} // namespace ai_gear_events

// Calls RateTarget both ways round, each time with the first unit's own way of fighting, and
// compares the two ratings. An even result counts as stronger, and a null on either side gives 0.
int AI::IsStronger(Unit* pUnit, Unit* pOther) const {
    using namespace ai_gear_events;
    if (!pUnit || !pOther) return 0;
    return Unit::RateTarget(pUnit, pOther, FightsAtRange(*pUnit)) >=
           Unit::RateTarget(pOther, pUnit, FightsAtRange(*pOther));
}

// The radius is half the side of a square, not a true circle. An uninitialised pool gives 0, which
// the gear rules read as no such object being near.
int32_t AI::CountMagicObjectsNear(float x, float y, float radius, int32_t type) const {
    using namespace ai_gear_events;
    MagicCount q{type, 0};
    if (gMagicObjectManager.IsInitialised())
        gSweepIndexes[kSweepMagicObjects].QueryRect(CountMagicOfType, &q, SquareAround(x, y, radius));
    return q.m_Count;
}

// Walks the player's units for the peasant type of its clan and keeps the nearest that can be
// reached from the point. The distance handed back is squared.
Unit* AI::FindNearestPeasantOf(int32_t player, const K_Vector3& point, float* pDistanceSquared) const {
    const Player* pOwner = gPlayerManager.GetPlayer(player);
    const int32_t clan = pOwner ? pOwner->GetClan() : -1;
    const int32_t type = clan == 0 ? 5 : clan == 2 ? 40 : clan == 3 ? 24 : clan == 5 ? 51 : -1;
    // A missing player or a clan without a peasant type ends here, before the distance is written,
    // so the caller's variable keeps its old value.
    if (type < 0) return nullptr;
    SectorMap* pMap = GetSectorMap(3);
    Unit* pBest = nullptr;
    float best = 0.0f;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        if (u->IsFree() || u->IsDeadOrDying() || u->m_Type != type || u->m_Garrisoned) continue;
        const float d = ai_gear_step::DistanceSquared(u->m_Position, point.x, point.y);
        // The distance test comes before the reach test, so reachability is asked just for a
        // peasant that would become the new best. At equal distance the earlier one stays.
        if (pBest && d >= best) continue;
        if (pMap && !pMap->CanReach(point, u->m_Position)) continue;
        pBest = u;
        best = d;
    }
    // This is 0 when no peasant passed, which looks like a very near one, so a caller has to test
    // the returned pointer before it trusts the distance.
    if (pDistanceSquared) *pDistanceSquared = best;
    return pBest;
}

// Works from the general to the particular: the gate yields the gear id, a few facts about the
// unit are read once, and the switch then applies the one rule of that gear. A gear without a case
// does nothing.
void AI::OnUnitAttacked(Unit* pUnit, Unit* pAttacker) {
    using namespace ai_gear_events;
    if (!m_FightingEnabled || !pUnit || !pAttacker || pUnit->m_Player != m_PlayerId) return;
    Unit& u = *pUnit;
    Unit& a = *pAttacker;
    const int32_t gear = GearBehindGate(u);
    if (gear < 0) return;
    const float x = u.m_Position.x, y = u.m_Position.y;
    const uint32_t A = u.GetAttackerCount();
    const float hf = HealthShare(u);
    const int E1 = u.m_Engaged != 0;
    // Without an enemy player the count is 0, so the rules that need enemies nearby stay quiet.
    // The first argument is the centre, which is the unit itself in some rules and its attacker in
    // others.
    auto count = [&](const Unit& at, float r, int32_t player, const UnitCountFilter& f) {
        return player < 0 ? 0 : CountUnitsNear(at.m_Position.x, at.m_Position.y, r, player, f);
    };
    // This filter field takes a gear id, whereas SoundOwnCount takes an ability id and needs
    // AbilityOfGear first.
    auto without = [](int32_t g) {
        UnitCountFilter f;
        f.m_WithoutGearAbility = g;
        return f;
    };
    auto atMostHalfHealthy = []() {
        UnitCountFilter f;
        f.m_MaxHealth = 0.5f;
        return f;
    };
    const UnitCountFilter any;
    // Left as a call rather than a stored value, so the two ratings are worked out just in the
    // rules that reach it.
    auto stronger = [&]() { return IsStronger(&u, &a); };

    if (gear == 66) {
        // Kept on only while the unit still fights a living target that can fight back.
        const Unit* pTarget =
            u.m_AttackTargetKind == kObjectKindUnit ? GetUnitByHandle(u.m_AttackTarget, 0) : nullptr;
        const int fighting = E1 && pTarget && !pTarget->IsDeadOrDying() && pTarget->m_Stamina > 0;
        if (!fighting) Stop(u);
        return;
    }
    // Gear 66 is handled above this test because stopping it must not depend on the unit being
    // able to pay for a new use.
    if (!IdleAndAffords(u, gear)) return;
    switch (gear) {
    case 2: case 4: case 13: case 76: case 78: case 80: case 104:
        if (A >= 2) On(u);
        break;
    case 9: case 95:
        if (A >= 3) On(u);
        break;
    case 14:
        if (hf < 0.15f) On(u);
        break;
    case 17:
        if (hf < 0.4f) On(u);
        break;
    case 30: case 31: case 32: case 41: case 72:
        if (hf < 0.35f) On(u);
        break;
    case 5:
        if (count(u, 5.0f, m_EnemyPlayer, any) >= 1) {
            // The fewer hurt friends there are, the worse off the unit itself must be. With two of
            // them the rule fires at health 0.35 or at stamina 0.1, but not at health 0.45 with
            // stamina 0.5; three are enough by themselves.
            const int32_t c = count(u, 5.0f, m_PlayerId, atMostHalfHealthy());
            if (c > 2 || (hf < 0.4f && c >= 1) || (StaminaShare(u) < 0.15f && c > 1)) On(u);
        }
        break;
    case 6:
        // The enemies are counted around the attacker, not around the unit, because the attacker
        // is also what the gear is used on.
        if (count(a, 5.0f, m_EnemyPlayer, without(6)) >= 2) u.UseRiziruGearOnUnit(&a);
        break;
    case 107:
        if (count(a, 5.0f, m_EnemyPlayer, without(107)) >= 2) On(u);
        break;
    case 10:
        if (!a.m_EngagePoint) On(u);
        break;
    case 12:
        On(u);
        break;
    case 22:
        // The riding test comes first, so a random number is drawn just for a riding attacker; a
        // draw below 75 out of 100 passes.
        if (a.m_Riding && gAIRand.NextFloat(0.0f, 100.0f) < 75.0f) On(u);
        break;
    case 23:
        if (A >= 2 || (stronger() && E1)) On(u);
        break;
    case 27:
        if (A >= 2 || stronger()) {
            float d = 0.0f;
            // Looks for a peasant of the attacker's owner, nearest to the unit under attack.
            Unit* pPeasant = FindNearestPeasantOf(a.m_Player, u.m_Position, &d);
            K_Vector3 spot;
            // The distance is squared, so the limit of 30 is squared too and becomes 900. The spot
            // is filled by FindFreePosition and is used just when that succeeds; with no room near
            // the peasant the gear stays unused.
            if (pPeasant && d < 30.0f * 30.0f &&
                FindFreePosition(pPeasant->m_Position, u.GetRadius(), spot, &u, 35.0f, nullptr, 0))
                u.UseRiziruGearAtPosition(spot.x, spot.y);
        }
        break;
    case 34: case 131:
        if (a.m_EngagePoint && count(u, 5.0f, m_PlayerId, any) >= 3) On(u);
        break;
    case 39:
        if (hf < 0.3f) {
            Unit* v = FindHealthiestUnitNear(x, y, 10.0f, m_PlayerId);
            // The healthiest unit nearby may be the unit itself, which has to be ruled out. Gear
            // 39 also wants its partner above 0.6 health, a demand gear 65 does not make.
            if (v && v != &u && HealthShare(*v) > 0.6f) u.UseRiziruGearOnUnit(v);
        }
        break;
    case 65:
        if (hf < 0.5f) {
            Unit* v = FindHealthiestUnitNear(x, y, 5.0f, m_PlayerId);
            if (v && v != &u) u.UseRiziruGearOnUnit(v);
        }
        break;
    case 40:
        if (a.GetDefense1(&a) > 1.2f || count(a, 5.0f, m_EnemyPlayer, any) > 2) On(u);
        break;
    case 58:
        if (count(u, 10.0f, m_EnemyPlayer, any) >= 4) {
            // If gear 58 has no record the ability is -1, and then every own unit nearby with at
            // least half its health counts as a helper.
            SoundOwnCount q{m_PlayerId, AbilityOfGear(58), 0};
            gSweepIndexes[kSweepUnits].QueryRect(CountSoundWithout, &q, SquareAround(x, y, 10.0f));
            if (q.m_Count >= 3) On(u);
        }
        break;
    case 60:
        if (count(a, 5.0f, m_EnemyPlayer, any) >= 3) On(u);
        break;
    case 96:
        if (count(u, 5.0f, m_EnemyPlayer, any) >= 3) On(u);
        break;
    case 67:
        if (hf < 0.6f && stronger()) On(u);
        break;
    case 81:
        if (A >= 3 || (stronger() && hf < 0.3f)) On(u);
        break;
    case 73:
        if (a.IsHero() || (hf < 0.3f && stronger())) On(u);
        break;
    case 84:
        if (count(u, 5.0f, m_PlayerId, atMostHalfHealthy()) >= 2) On(u);
        break;
    case 88:
        if (stronger() || A >= 3) On(u);
        break;
    case 89: case 130:
        // The aim is the centre of the home sector; without such a sector nothing is done.
        if (hf < 0.2f && stronger())
            if (const AISectorInfo* pHome = GetSector(m_HomeSector))
                u.UseRiziruGearAtPosition(pHome->m_Centre.x, pHome->m_Centre.y);
        break;
    case 93:
        if (A >= 3 || stronger()) u.UseRiziruGearOnUnit(&a);
        break;
    case 100:
        if (A >= 2 || (stronger() && E1)) u.ToggleRiziruGear(0);
        break;
    default:
        break;
    }
}

// Unlike the attack event, this one also has rules that switch gear off, so being able to pay is
// noted in a flag and not made a condition for going on.
void AI::OnUnitEngaged(Unit* pUnit, WorldObject* pTarget) {
    using namespace ai_gear_events;
    if (!m_FightingEnabled || !pUnit || !pTarget || pUnit->m_Player != m_PlayerId) return;
    Unit& u = *pUnit;
    const int32_t gear = GearBehindGate(u);
    if (gear < 0) return;
    const float x = u.m_Position.x, y = u.m_Position.y;
    if (u.m_Type == kUnitTypeCharger)
        if (Unit* pFallen = FindNearestFallenUnit(x, y, 10.0f)) TakeUpFallen(u, *pFallen);
    // Taking up a fallen unit acts on this one, so its life and its gear are tested again before a
    // gear rule runs.
    if (u.IsDeadOrDying() || !u.GetRiziruGear(1)) return;
    // Stays null for a target that is not a unit. A target that is neither unit nor building
    // leaves both this and the building flag unset, and the rules that need one of them do not
    // fire.
    Unit* t = pTarget->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pTarget) : nullptr;
    const int building = pTarget->GetKind() == kObjectKindBuilding;
    const int ready = IdleAndAffords(u, gear);
    const float hf = HealthShare(u);
    const UnitCountFilter any;
    // Takes a point as its centre and gives 0 while no enemy player is set, so the rules that ask
    // for enemies cannot fire then.
    auto e = [&](const K_Vector3& at, float r, const UnitCountFilter& f) {
        return m_EnemyPlayer < 0 ? 0 : CountUnitsNear(at.x, at.y, r, m_EnemyPlayer, f);
    };
    auto o = [&](const K_Vector3& at, float r, const UnitCountFilter& f) {
        return CountUnitsNear(at.x, at.y, r, m_PlayerId, f);
    };
    auto without = [](int32_t g) {
        UnitCountFilter f;
        f.m_WithoutGearAbility = g;
        return f;
    };
    // The finishing swing goes first, so that the gear's order is the one on top.
    auto onAndDrop = [&]() {
        DropFinishingSwing(u);
        On(u);
    };
    auto useAndDrop = [&](Unit* v) {
        DropFinishingSwing(u);
        u.UseRiziruGearOnUnit(v);
    };

    switch (gear) {
    case 0: case 15:
        // These two gears are meant for buildings here. Any other target stops them whether or not
        // the unit could pay, while starting them needs the ready flag.
        if (!building) {
            Stop(u);
        } else if (ready) {
            if (gear == 0) DropFinishingSwing(u);
            On(u);
        }
        break;
    case 1: case 56: case 82:
        Stop(u);
        break;
    case 3:
        if (ready && building) onAndDrop();
        break;
    case 7:
        if (ready && t) {
            UnitCountFilter f = without(7);
            f.m_SkipRanged = 1;
            if (e(t->m_Position, 5.0f, f) >= 2) useAndDrop(t);
        }
        break;
    case 9:
        // Reads the position of the target itself, so unlike the rules that use t it also works
        // for a building.
        if (ready && e(pTarget->m_Position, 5.0f, any) >= 3) onAndDrop();
        break;
    case 11:
        if (!u.m_Engaged)
            Off(u);
        else if (ready)
            On(u);
        break;
    case 21:
        if (ready && t) On(u);
        break;
    case 24: case 64:
        if (ready) {
            Object* pField = gPeasantManager.FindRiceFieldWithRice(m_PlayerId, x, y, 0.0f, 3);
            // The distance is squared, so 25 means the field must lie within 5 of the unit.
            if (!pField || DistanceSquared(pField->m_Position, x, y) > 25.0f) break;
            const float fx = pField->m_Position.x, fy = pField->m_Position.y;
            Building* pOwn = gPeasantManager.FindNearestPeasantHut(m_PlayerId, fx, fy, 3);
            Building* pTheirs =
                m_EnemyPlayer < 0 ? nullptr : gPeasantManager.FindNearestPeasantHut(m_EnemyPlayer, fx, fy, 3);
            // The huts are measured from the field, not from the unit. With the enemy's hut 6 away
            // and an own hut 8 away, 36 is below 64 and the gear is used; at equal distance the
            // field counts as the player's own. Without any own hut the gear is used whatever the
            // enemy has.
            if (!pOwn || (pTheirs && DistanceSquared(pTheirs->m_Position, fx, fy) <
                                         DistanceSquared(pOwn->m_Position, fx, fy)))
                onAndDrop();
        }
        break;
    case 26: case 59:
        if (ready) onAndDrop();
        break;
    case 28:
        // Too few enemies around the target switches the gear off, but a unit that is merely not
        // ready keeps the gear as it is.
        if (t && e(t->m_Position, 5.0f, any) >= 3) {
            if (ready) On(u);
        } else {
            Off(u);
        }
        break;
    case 35: case 36:
        // Each of the two gears looks for its own object type, 2 for gear 35 and 21 for gear 36,
        // and holds back while one of that type is already near the target.
        if (ready && t && CountMagicObjectsNear(t->m_Position.x, t->m_Position.y, 5.0f, gear == 35 ? 2 : 21) == 0)
            useAndDrop(t);
        break;
    case 37: case 99:
        if (building || (t && t->GetDefense3(t) > 1.2f)) {
            if (ready) On(u);
        } else {
            Off(u);
        }
        break;
    case 40:
        if (ready && t && (e(t->m_Position, 5.0f, any) > 2 || t->GetDefense1(t) > 1.2f)) On(u);
        break;
    case 53: case 57:
        // A target that already has the gear's ability attached is passed over, so the effect is
        // not spent on it twice.
        if (ready && t && t->CountAbilities(AbilityOfGear(gear)) == 0) useAndDrop(t);
        break;
    case 55:
        if (ready && t) {
            const int32_t n = e(t->m_Position, 5.0f, without(55));
            // Wants more than one and a half enemies for each own unit around the target. With two
            // own units the bound is 3, so four enemies are needed; with no own unit there, the
            // minimum of two decides.
            if (n >= 2 && float(n) > 1.5f * float(o(t->m_Position, 5.0f, any))) onAndDrop();
        }
        break;
    case 60: case 75:
        if (ready && t && e(t->m_Position, 5.0f, any) >= 3) onAndDrop();
        break;
    case 61:
        if (!u.m_EngagePoint)
            Off(u);
        else if (ready)
            onAndDrop();
        break;
    case 62: {
        const Data_Abilities* pRow = GearAbilityRow(62);
        if (ready && pRow && AbsoluteStamina(u) >= float(pRow->m_StaminaNeededPercent)) On(u);
        break;
    }
    case 66: case 124: case 126:
        if (ready) On(u);
        break;
    case 68:
        if (ready && t && t->m_pRiziruGear) On(u);
        break;
    case 69: case 70:
        Off(u);
        break;
    case 71:
        if (ready && !u.m_RiziruGearOn && t && o(u.m_Position, 10.0f, any) >= 4 &&
            CountMagicObjectsNear(x, y, 10.0f, 22) == 0) {
            // The order of these steps matters. The target's place is copied before the unit lets
            // go of the fight, and the old orders are cleared before the gear is used, since
            // clearing them afterwards would remove the gear's order as well.
            const float tx = t->m_Position.x, ty = t->m_Position.y;
            u.Disengage();
            u.ClearEngagePoint();
            u.ClearOrders();
            DropFinishingSwing(u);
            u.UseRiziruGearAtPosition(tx, ty);
        }
        break;
    case 73:
        // The health limit is 0.4 here, against 0.3 when the same gear answers an attack.
        if (ready && t && (t->IsHero() || (hf < 0.4f && IsStronger(&u, t)))) On(u);
        break;
    case 77:
        // The count the rule reads: the enemies fighting the unit.
        if (ready && u.GetAttackerCount() <= 1) On(u);
        break;
    case 81:
        if (ready && t && (u.GetAttackerCount() >= 3 || (IsStronger(&u, t) && hf < 0.4f))) On(u);
        break;
    case 85:
        if (ready && o(u.m_Position, 5.0f, without(85)) >= 3) On(u);
        break;
    case 86:
        if (ready && StaminaShare(u) > 0.8f && o(u.m_Position, 5.0f, any) >= 3) On(u);
        break;
    case 87:
        if (!ready) break;
        if (building || (t && (HealthShare(*t) > 0.5f || IsStronger(&u, t)) && t->GetDefense3(t) > 0.8f)) On(u);
        break;
    case 90:
        if (ready && u.m_EngagePoint) onAndDrop();
        break;
    case 91:
        if (ready && o(u.m_Position, 5.0f, without(91)) >= 2 && e(u.m_Position, 5.0f, any) >= 2) On(u);
        break;
    case 97: {
        UnitCountFilter rested;
        rested.m_MinStamina = 0.5f;
        if (ready && e(u.m_Position, 5.0f, rested) >= 3) On(u);
        break;
    }
    case 110:
        if (ready && t && e(t->m_Position, 5.0f, any) >= 2) On(u);
        break;
    default:
        break;
    }
}

// The foe whose distance, riding and engage point are read is pOther; pTarget serves as the centre
// of gear 9's enemy count. The rules here just switch gear on or leave it, so readiness is tested
// once in front.
void AI::OnTargetAcquired(Unit* pUnit, Unit* pTarget, Unit* pOther) {
    using namespace ai_gear_events;
    if (!m_FightingEnabled || !pUnit || !pTarget || !pOther || pUnit->m_Player != m_PlayerId) return;
    Unit& u = *pUnit;
    const int32_t gear = GearBehindGate(u);
    if (gear < 0 || !IdleAndAffords(u, gear)) return;
    const float x = u.m_Position.x, y = u.m_Position.y;
    UnitCountFilter any;
    switch (gear) {
    case 8: {
        float minimum = 0.0f, maximum = 0.0f;
        u.GetWeaponRanges(FightsAtRange(u), &u, minimum, maximum);
        // Fires when the foe is beyond the weapon's far limit; the near limit plays no part. With
        // a maximum of 6, the squared distance must be above 36.
        if (DistanceSquared(pOther->m_Position, x, y) > maximum * maximum) On(u);
        break;
    }
    case 9:
        // CountUnitsNear is called directly here, so the test for a missing enemy player has to be
        // written out.
        if (m_EnemyPlayer >= 0 &&
            CountUnitsNear(pTarget->m_Position.x, pTarget->m_Position.y, 5.0f, m_EnemyPlayer, any) >= 3)
            On(u);
        break;
    case 22:
        if (pOther->m_Riding && gAIRand.NextFloat(0.0f, 100.0f) < 75.0f) On(u);
        break;
    case 34:
        if (pOther->m_EngagePoint && CountUnitsNear(x, y, 5.0f, m_PlayerId, any) >= 3) On(u);
        break;
    case 84:
        // Narrows the filter for this one case; it is made anew on each call.
        any.m_MaxHealth = 0.5f;
        if (CountUnitsNear(x, y, 5.0f, m_PlayerId, any) >= 2) On(u);
        break;
    default:
        break;
    }
}

void AI::OnUnitLeftBuilding(Unit* pUnit) {
    using namespace ai_gear_events;
    if (!m_FightingEnabled || !pUnit || pUnit->m_Player != m_PlayerId) return;
    Unit& u = *pUnit;
    // A shut gate gives -1, so this one comparison turns away both a unit that may not act and one
    // with another gear.
    if (GearBehindGate(u) != 65 || !CanAfford(u, 65) || u.HasOrderType(UnitOrders_RiziruGear, 1)) return;
    for (AIWarParty& w : m_WarParties) {
        if (!w.IsActive() || w.GetMission() != kMissionDefend) continue;
        if (Unit* pLeader = w.GetLeader()) u.UseRiziruGearOnUnit(pLeader);
        // The first active defending party settles the matter: if it has no leader, later parties
        // are not tried.
        return;
    }
}
