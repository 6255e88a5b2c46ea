// The executors that give the sender's selected units orders on a target: the smart orders on a
// unit, a building, a world object and a magic object, the attacks, abilities, training, repair,
// water and rice. Each walks the sender's selection and gives every unit the first order its
// rules choose; a target that no longer resolves makes the command do nothing.
#include "net/NetCommandExecuteInternal.h"

#include "database/BuildingTypes.h"
#include "database/Data_Combat.h"
#include "database/UnitTypes.h"

namespace netexecute_orders {

using namespace netexecute_internal;

constexpr float kBoulderRestSpeed = 0.1f;

// One order of the family a smart order gives: the record, and the repeat test that refreshes
// an order already in the queue instead of adding a second.
struct FamilyOrder {
    UnitOrder m_Order;
    int32_t m_RepeatTypes[2]; // the types that count as a repeat (-1: none)
    int m_MatchTargetB;       // the repeat also matches target B
    int m_MatchKind;          // the repeat also matches the kind word
    int m_RepeatDoesNothing;  // a repeat leaves the queue alone (extinguish)
};

int IsRepeat(const FamilyOrder& f, const UnitOrder& o) {
    if (o.m_Params[0] != f.m_Order.m_Params[0]) return 0;
    if (f.m_MatchTargetB && o.m_Params[1] != f.m_Order.m_Params[1]) return 0;
    if (f.m_MatchKind && o.m_Params[2] != f.m_Order.m_Params[2]) return 0;
    return 1;
}

// The family's steps: a dead unit does nothing; without Shift an order of the type already
// queued for the same target (the first found from the base) is refreshed; else the order is
// given (queued, pending or now). 1 when a new order was built.
int GiveFamily(Unit* pUnit, const FamilyOrder& f, int queued) {
    if (pUnit->IsDeadOrDying()) return 0;
    if (!queued) {
        for (int32_t type : f.m_RepeatTypes) {
            if (type < 0) continue;
            const int32_t index = pUnit->FindOrderIndex(type, 0);
            if (index < 0) continue;
            UnitOrder* pFound = pUnit->GetOrderByIndex(uint32_t(index));
            if (!pFound || !IsRepeat(f, *pFound)) continue;
            if (f.m_RepeatDoesNothing) return 0;
            pFound->m_CommandValue = 1;
            UnitOrder* pCurrent = pUnit->GetCurrentOrder();
            if (pCurrent && pCurrent->m_Type == UnitOrders_Move) pCurrent->m_CommandValue = 1;
            return 0;
        }
    }
    GiveOrder(pUnit, f.m_Order, queued);
    return 1;
}

FamilyOrder Family(int32_t type, int32_t flagA, int32_t flagB, uint32_t target) {
    FamilyOrder f;
    f.m_Order = MakeOrder(type, 0);
    f.m_Order.m_Commanded = flagA;
    f.m_Order.m_CommandValue = flagB;
    f.m_Order.m_Params[0] = int32_t(target);
    f.m_RepeatTypes[0] = type;
    f.m_RepeatTypes[1] = -1;
    f.m_MatchTargetB = 0;
    f.m_MatchKind = 0;
    f.m_RepeatDoesNothing = 0;
    return f;
}

// The family members by order type, on a target: target B, the kind word and the repeat test
// as each member has them.
FamilyOrder Member(int32_t type, int alt, uint32_t target) {
    FamilyOrder f = Family(type, 1, alt, target);
    switch (type) {
    case 43:
    case 44:
        f.m_Order.SetParamFloat(1, 2.5f);
        break;
    case UnitOrders_ExtinguishFire:
        f.m_Order.m_CommandValue = 1;
        f.m_RepeatDoesNothing = 1;
        break;
    case UnitOrders_HarvestRice:
        f.m_Order.m_Params[1] = int32_t(kNoHandle);
        f.m_RepeatTypes[1] = UnitOrders_PeasantAI_WaterRice;
        break;
    case UnitOrders_PeasantAI_WaterRice:
        f.m_Order.m_Params[1] = int32_t(kNoHandle);
        f.m_Order.m_Params[2] = 40;
        break;
    case UnitOrders_PickUpLoad:
        f.m_Order.m_Params[1] = 38;
        break;
    case UnitOrders_StoreRice:
        f.m_Order.m_Params[1] = 34;
        break;
    case UnitOrders_StoreWater:
        f.m_Order.m_Params[1] = 36;
        break;
    case UnitOrders_EnterStable:
        f.m_Order.m_Params[1] = 32;
        break;
    case UnitOrders_EnterToTrain:
        f.m_RepeatTypes[0] = UnitOrders_Repair;
        f.m_RepeatTypes[1] = UnitOrders_EnterToTrain;
        break;
    default:
        break;
    }
    return f;
}

void GiveMember(Unit* pUnit, int32_t type, const Modifiers& m, uint32_t target) {
    GiveFamily(pUnit, Member(type, m.m_Alt, target), m.m_Queued);
}

// Water at a well (kind 6) or at a source (kind 7).
void FetchWater(Unit* pUnit, const Modifiers& m, uint32_t target, int32_t kind) {
    FamilyOrder f = Member(UnitOrders_PeasantAI_GatherWater, m.m_Alt, target);
    f.m_Order.m_Params[1] = int32_t(kNoHandle);
    f.m_Order.m_Params[2] = kind;
    f.m_MatchKind = 1;
    GiveFamily(pUnit, f, m.m_Queued);
}

// Leading a horse; with a stable the horse is taken there.
void LeadHorse(Unit* pUnit, const Modifiers& m, Unit* pHorse, uint32_t stable) {
    FamilyOrder f = Member(UnitOrders_LeadHorse, m.m_Alt, pHorse->GetHandle());
    if (stable == kNoHandle) {
        f.m_Order.m_Params[1] = int32_t(kNoHandle);
        f.m_Order.m_Params[2] = 12;
    } else {
        f.m_Order.m_Params[1] = int32_t(stable);
        f.m_Order.m_Params[2] = 14;
        f.m_MatchTargetB = 1;
    }
    if (GiveFamily(pUnit, f, m.m_Queued))
        Moves().SetLeadsWildHorse(pUnit, pHorse->m_Type == kUnitTypeWildHorse);
}

// Using an ability on a target at a point; the repeat is an order 31 on the same target and
// kind, whatever its ability.
void UseAbility(Unit* pUnit, const Modifiers& m, int32_t ability, int32_t kind, uint32_t target,
                float x, float y) {
    if (pUnit->IsDeadOrDying()) return;
    if (!m.m_Queued) {
        const int32_t index = pUnit->FindOrderIndex(UnitOrders_CastSpell, 0);
        UnitOrder* pFound = index >= 0 ? pUnit->GetOrderByIndex(uint32_t(index)) : nullptr;
        if (pFound && pFound->m_Params[1] == int32_t(target) &&
            pFound->m_Params[2] == (kind & 0xFFFF)) {
            pFound->m_CommandValue = 1;
            UnitOrder* pCurrent = pUnit->GetCurrentOrder();
            if (pCurrent && pCurrent->m_Type == UnitOrders_Move) pCurrent->m_CommandValue = 1;
            return;
        }
    }
    UnitOrder order = MakeOrder(UnitOrders_CastSpell, 0);
    order.m_Commanded = 1;
    order.m_CommandValue = m.m_Alt;
    order.m_Params[0] = ability;
    order.m_Params[1] = int32_t(target);
    order.m_Params[2] = kind & 0xFFFF;
    order.SetParamFloat(3, x);
    order.SetParamFloat(4, y);
    order.m_Params[5] = 1;
    GiveOrder(pUnit, order, m.m_Queued);
}

// The unit type's row, or null.
const Data_Units* Row(const Unit* pUnit) {
    return pUnit->GetTypeRecord();
}

int IsSupportType(const Unit* pUnit) {
    const Data_Units* pRow = Row(pUnit);
    return pRow && pRow->m_AICategory == 1;
}

// The first support ability (4, 11 or 16) of the unit's five slots, -1 none.
int32_t FirstSupportAbility(const Unit* pUnit) {
    const Data_Units* pRow = Row(pUnit);
    if (!pRow) return -1;
    for (int32_t ability : pRow->m_SpecialCommand)
        if (ability == 4 || ability == 11 || ability == 16) return ability;
    return -1;
}

int HasAbility(const Unit* pUnit, int32_t ability) {
    const Data_Units* pRow = Row(pUnit);
    if (!pRow) return 0;
    for (int32_t slot : pRow->m_SpecialCommand)
        if (slot == ability) return 1;
    return 0;
}

void MoveTo(Unit* pUnit, const Modifiers& m, float x, float y) {
    Moves().Move(IssueFor(pUnit, m.m_Queued), pUnit, x, y, m.m_Ctrl, m.m_Alt);
}

// The attack road of the unit operations; dead units and a unit on itself are skipped.
void AttackTarget(Unit* pUnit, const Modifiers& m, int32_t kind, uint32_t target) {
    if (pUnit->IsDeadOrDying()) return;
    if (kind == 0 && pUnit->GetHandle() == target) return;
    Moves().Attack(IssueFor(pUnit, m.m_Queued), pUnit, kind, target, m.m_Alt);
}

// The clan's stable: building type 49 for clan 2, 35 for clan 3, 68 for clan 5, else 10.
int32_t StableTypeOfClan(int clan) {
    return clan == 2 ? 49 : clan == 3 ? 35 : clan == 5 ? 68 : 10;
}

// A selected building of the sender's own takes the point as its rally point: 1 when it did.
// The smart orders ask it once their target resolved: a stale target does nothing at all.
int RallyInstead(int sender, const Modifiers& m, float x, float y) {
    const uint32_t building = OwnSelectedBuilding(sender);
    if (building == kNoHandle) return 0;
    Buildings().SetRallyPoint(building, x, y, m.m_Ctrl, m.m_Alt);
    return 1;
}

// The order-27 member: at a herd stable a unit with its horse takes the horse there.
void EnterToTrain(Unit* pUnit, const Modifiers& m, uint32_t building, int32_t buildingType) {
    Unit* pHorse = pUnit->GetClaimedHorse();
    if (buildingType == kBuildingTypeHerdStable && pHorse && pHorse->m_Type == kUnitTypeHorse) {
        LeadHorse(pUnit, m, pHorse, building);
        return;
    }
    GiveMember(pUnit, UnitOrders_EnterToTrain, m, building);
}

// 38: smart order on a unit.
int UnitTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    Unit* pTarget = GetUnitByHandle(ReadU16(p + 12), 0);
    if (!pTarget || RallyInstead(sender, m, x, y)) return 1;
    const int expansion = Players().IsExpansionGame();
    const int stableType = StableTypeOfClan(Players().GetClan(sender));
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        const uint32_t target = pTarget->GetHandle();
        const Data_Units* pRow = Row(pUnit);
        const Data_Units* pTargetRow = Row(pTarget);
        if (pTarget->m_Type == kUnitTypeHorse) {
            if (!Moves().CanMountHorse(pUnit, pTarget))
                MoveTo(pUnit, m, x, y);
            else if (pUnit->IsPeasant() || (pRow && pRow->m_LeadsHorses))
                LeadHorse(pUnit, m, pTarget, kNoHandle);
            else
                GiveMember(pUnit, UnitOrders_Mount, m, target);
            return;
        }
        if (pUnit->IsPeasant() && pTarget->m_Type == kUnitTypeWildHorse) {
            const Unit* pClaimer = pTarget->GetClaimer();
            if (pClaimer && pClaimer != pUnit)
                MoveTo(pUnit, m, x, y);
            else if (Players().OwnsCompletedBuilding(sender, stableType) || m.m_Queued)
                LeadHorse(pUnit, m, pTarget, kNoHandle);
            else
                MoveTo(pUnit, m, x, y);
            return;
        }
        if (pTarget->IsDeadOrDying() && (pUnit->m_Type == kUnitTypeCorpseEater ||
                                         (expansion && pUnit->m_Type == kUnitTypeUndead))) {
            GiveMember(pUnit, UnitOrders_AbsorbCorpse, m, target);
            return;
        }
        if (expansion && pTarget->HasOrderType(UnitOrders_Captive, 0) &&
            Moves().CanFreeCaptives(pUnit)) {
            GiveFamily(pUnit, Family(UnitOrders_FreeCaptive, m.m_Ctrl, m.m_Alt, target),
                       m.m_Queued);
            return;
        }
        const int allied = Players().AreAllied(pTarget->m_Player, sender);
        if (!allied && !pTarget->m_Garrisoned && Moves().CanAttackTarget(pUnit, 0, target)) {
            AttackTarget(pUnit, m, 0, target);
            return;
        }
        if (IsSupportType(pUnit) && pUnit->m_EngagedTarget == kNoHandle && allied) {
            const int32_t ability = FirstSupportAbility(pUnit);
            if (ability >= 0)
                UseAbility(pUnit, m, ability, int32_t(pTarget->GetKind()), target,
                           pTarget->m_Position.x, pTarget->m_Position.y);
            return;
        }
        if (pTarget->m_Player == sender &&
            ((pRow && pRow->m_ActionFlag) || (m.m_Queued && Moves().AcceptsQueuedAbsorb(pUnit->m_Type))) &&
            pTargetRow && pTargetRow->m_ActionTargetFlag && !pTarget->m_Garrisoned) {
            GiveMember(pUnit, UnitOrders_AbsorbUnit, m, target);
            return;
        }
        MoveTo(pUnit, m, x, y);
    });
    return 1;
}

int IsWell(int32_t type) {
    return type == kBuildingTypeWell || type == kBuildingTypeClan3Well ||
           type == kBuildingTypeClan2Well || type == kBuildingTypeClan5Well;
}

// A peasant's road at a building of the sender's side (rule e of the smart order).
int PeasantAtBuilding(Unit* pUnit, const Modifiers& m, uint32_t building,
                      const CommandBuildingFacts& b, int sender, float x, float y) {
    if (!b.m_Complete) {
        GiveMember(pUnit, UnitOrders_HelpBuild, m, building);
        return 1;
    }
    if (IsWell(b.m_Type)) {
        FetchWater(pUnit, m, building, 6);
        return 1;
    }
    if (b.m_PeasantHut && pUnit->m_CarriedRice > 0) {
        GiveMember(pUnit, UnitOrders_StoreRice, m, building);
        return 1;
    }
    if (b.m_PeasantHut && pUnit->m_CarriedWater > 0) {
        GiveMember(pUnit, UnitOrders_StoreWater, m, building);
        return 1;
    }
    if (b.m_Stable && b.m_Owner == sender) {
        Unit* pHorse = pUnit->GetClaimedHorse();
        if (pHorse && pHorse->m_Type == kUnitTypeHorse && !b.m_Full) {
            LeadHorse(pUnit, m, pHorse, building);
            return 1;
        }
        if (!pHorse && b.m_HeldUnits > 0) {
            GiveMember(pUnit, UnitOrders_EnterStable, m, building);
            return 1;
        }
    }
    if (b.m_Damaged) {
        GiveMember(pUnit, UnitOrders_Repair, m, building);
        return 1;
    }
    MoveTo(pUnit, m, x, y);
    return 0;
}

// 39: smart order on a building.
int BuildingTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const int targetMode = ReadU16(p + 4) != 0;
    const float x = ReadF32(p + 6), y = ReadF32(p + 10);
    const uint32_t building = ReadU16(p + 14);
    CommandBuildingFacts b;
    if (!Buildings().GetBuilding(building, &b)) return 1;
    const uint32_t selected = Selections().GetPlayerSelectedBuilding(sender);
    CommandBuildingFacts s;
    if (selected != kNoHandle && Buildings().GetBuilding(selected, &s) && s.m_Owner == sender) {
        // A watchtower's occupant moves across to an empty tower of the sender's.
        if (b.m_Complete && s.m_Type == kBuildingTypeStrikeTower &&
            b.m_Type == kBuildingTypeStrikeTower && b.m_Owner == sender &&
            b.m_Occupant == kNoHandle && s.m_Occupant != kNoHandle) {
            Unit* pOccupant = GetUnitByHandle(s.m_Occupant, 0);
            if (pOccupant && pOccupant->GetCurrentOrderType() != UnitOrders_TeleportWatchtower) {
                UnitOrder order = MakeOrder(UnitOrders_TeleportWatchtower, 0);
                order.m_Params[0] = int32_t(building);
                order.m_Params[1] = int32_t(selected);
                order.m_Params[2] = 48;
                GiveOrder(pOccupant, order, 0);
            }
            return 1;
        }
        float rx = x, ry = y;
        if (!Buildings().GetBonePositionXY(building, 15, &rx, &ry)) {
            rx = x;
            ry = y;
        }
        Buildings().SetRallyPoint(selected, rx, ry, m.m_Ctrl, m.m_Alt);
        if (b.m_Owner == sender) Buildings().RefreshImage(building);
        return 1;
    }
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        int handled = 1;
        const Data_Units* pRow = Row(pUnit);
        if (!Players().AreAllied(b.m_Owner, pUnit->m_Player) &&
            Moves().CanAttackTarget(pUnit, 1, building)) {
            AttackTarget(pUnit, m, 1, building);
        } else if (pUnit->IsPeasant() && b.m_Burning) {
            GiveMember(pUnit, UnitOrders_ExtinguishFire, m, building);
        } else if (pUnit->IsPeasant() && targetMode && b.m_Damaged) {
            GiveMember(pUnit, UnitOrders_Repair, m, building);
        } else {
            handled = -1; // the rules below
        }
        if (handled < 0 && b.m_Complete && b.m_Owner == pUnit->m_Player) {
            handled = 1;
            const int gear = s_Services.m_pGear->CanGetGearAt(pUnit, b.m_Type);
            if (b.m_Watchtower && !b.m_Destroyed && b.m_Occupant == kNoHandle && pRow &&
                pRow->m_Open98) {
                if (pUnit->GetCurrentOrderType() != UnitOrders_TeleportWatchtower) {
                    FamilyOrder f = Member(UnitOrders_EnterWatchtower, m.m_Alt, building);
                    GiveFamily(pUnit, f, m.m_Queued);
                }
            } else if (gear == 2 || (gear == 1 && m.m_Queued)) {
                if (!b.m_Destroyed && !b.m_EquipsUnit) GiveMember(pUnit, UnitOrders_Train, m, building);
            } else if (Buildings().GetTrainingResult(building, pUnit->m_Type) != -1 &&
                       b.m_TypeEnabled) {
                EnterToTrain(pUnit, m, building, b.m_Type);
            } else if (pUnit->m_Type == b.m_EnteringUnitType ||
                       (m.m_Queued && Buildings().AcceptsUnit(building, pUnit))) {
                GiveMember(pUnit, UnitOrders_EnterToDock, m, building);
            } else {
                handled = -1;
            }
        }
        if (handled < 0) {
            if (!pUnit->IsPeasant()) {
                Unit* pHorse = pUnit->GetClaimedHorse();
                if (b.m_Stable && b.m_Complete && b.m_Type != kBuildingTypeHerdStable &&
                    b.m_HeldUnits > 0 && b.m_Owner == pUnit->m_Player && !pHorse && pRow &&
                    pRow->m_RideableHorseType == kUnitTypeHorse) {
                    GiveMember(pUnit, UnitOrders_EnterStable, m, building);
                    handled = 1;
                } else if (b.m_Type == kBuildingTypeHerdStable && b.m_HeldUnits > 0 &&
                           b.m_Owner == pUnit->m_Player && pRow && pRow->m_FollowerCapacity) {
                    GiveMember(pUnit, UnitOrders_EnterStable, m, building);
                    handled = 1;
                } else {
                    MoveTo(pUnit, m, x, y);
                    handled = 0;
                }
            } else {
                handled = PeasantAtBuilding(pUnit, m, building, b, sender, x, y);
            }
        }
        if (handled) Buildings().RefreshImage(building);
    });
    return 1;
}

// 40: smart order on a world object. Only one unit of a command pushes a boulder.
int ObjectTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const int targetMode = ReadU16(p + 4) != 0;
    const float x = ReadF32(p + 6), y = ReadF32(p + 10);
    const uint32_t object = ReadU16(p + 14);
    CommandObjectFacts o;
    if (!s_Services.m_pObjects->GetObject(2, object, &o) || RallyInstead(sender, m, x, y))
        return 1;
    const int watering = Players().IsRiceWateringOn();
    int pushing = 0;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        const int peasant = pUnit->IsPeasant();
        if (peasant && o.m_RiceField && targetMode && watering) {
            GiveMember(pUnit, UnitOrders_PeasantAI_WaterRice, m, object);
        } else if (peasant && o.m_RiceField) {
            GiveMember(pUnit, UnitOrders_HarvestRice, m, object);
        } else if (o.m_Boulder && !pushing && !pUnit->GetMount() && !peasant &&
                   !pUnit->IsCloaked() && o.m_Speed < kBoulderRestSpeed) {
            pushing = 1;
            GiveMember(pUnit, UnitOrders_PushBoulder, m, object);
        } else if (peasant && o.m_Load) {
            GiveMember(pUnit, UnitOrders_PickUpLoad, m, object);
        } else {
            MoveTo(pUnit, m, x, y);
        }
    });
    return 1;
}

// 51: smart order on a magic object.
int MagicObjectTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    const uint32_t object = ReadU16(p + 12);
    CommandObjectFacts o;
    if (!s_Services.m_pObjects->GetObject(11, object, &o) || RallyInstead(sender, m, x, y))
        return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        if (o.m_Attackable && !Players().AreAllied(o.m_Owner, sender) &&
            Moves().CanAttackTarget(pUnit, 11, object))
            AttackTarget(pUnit, m, 11, object);
        else
            MoveTo(pUnit, m, x, y);
    });
    return 1;
}

// 7, 42 and 43: each eligible unit attacks the object (world objects of types 54 to 56 not).
int AttackObjectOfKind(const uint8_t* p, int sender, int32_t kind) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const uint32_t object = ReadU16(p + 12);
    CommandObjectFacts o;
    if (!s_Services.m_pObjects->GetObject(kind, object, &o)) return 1;
    if (kind == 2 && o.m_Type >= 54 && o.m_Type <= 56) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (IsEligible(pUnit, sender)) AttackTarget(pUnit, m, kind, object);
    });
    return 1;
}

int AttackStaticObject(const uint8_t* p, int sender) {
    return AttackObjectOfKind(p, sender, 3);
}

int AttackWorldObject(const uint8_t* p, int sender) {
    return AttackObjectOfKind(p, sender, 2);
}

// 8: with the rice-watering option on, peasants water the rice field.
int WaterRice(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender) || !Players().IsRiceWateringOn()) return 1;
    const Modifiers m(ReadU16(p + 2));
    const uint32_t object = ReadU16(p + 12);
    CommandObjectFacts o;
    if (!s_Services.m_pObjects->GetObject(2, object, &o)) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (IsEligible(pUnit, sender) && pUnit->IsPeasant())
            GiveMember(pUnit, UnitOrders_PeasantAI_WaterRice, m, object);
    });
    return 1;
}

// 10: units enter a building that trains their type; the others move to the point.
int EnterBuildingToTrain(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    const uint32_t building = ReadU16(p + 12);
    CommandBuildingFacts b;
    if (!Buildings().GetBuilding(building, &b)) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        if (Buildings().GetTrainingResult(building, pUnit->m_Type) != -1)
            EnterToTrain(pUnit, m, building, b.m_Type);
        else
            MoveTo(pUnit, m, x, y);
    });
    return 1;
}

// 15: an ability on a target of kind 0 unit, 1 building, 2 world object, 3 static object.
int UseAbilityOnTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const int32_t ability = int32_t(ReadU16(p + 4));
    const uint32_t target = ReadU16(p + 6);
    const int32_t kind = int32_t(ReadU16(p + 8));
    const float x = ReadF32(p + 10), y = ReadF32(p + 14);
    float tx = 0.0f, ty = 0.0f;
    if (kind == 0) {
        Unit* pTarget = GetUnitByHandle(target, 0);
        if (!pTarget) return 1;
        tx = pTarget->m_Position.x;
        ty = pTarget->m_Position.y;
    } else if (kind == 1) {
        CommandBuildingFacts b;
        if (!Buildings().GetBuilding(target, &b)) return 1;
        tx = b.m_X;
        ty = b.m_Y;
    } else {
        CommandObjectFacts o;
        if (!s_Services.m_pObjects->GetObject(kind, target, &o)) return 1;
        tx = o.m_X;
        ty = o.m_Y;
    }
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender) || pUnit->m_EngagedTarget != kNoHandle) return;
        if (HasAbility(pUnit, ability))
            UseAbility(pUnit, m, ability, kind, target, x, y);
        else
            MoveTo(pUnit, m, tx, ty);
    });
    return 1;
}

// 18: units take a repair order on the building; a stale handle is a normal race.
int RepairBuilding(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const int queued = (ReadU16(p) & kNetCommandVariantFlag) != 0;
    const uint32_t building = ReadU16(p + 4);
    CommandBuildingFacts b;
    if (!Buildings().GetBuilding(building, &b) || b.m_Destroyed) return 1;
    UnitOrder order = MakeOrder(UnitOrders_Repair, 0);
    order.m_Commanded = m.m_Ctrl;
    order.m_CommandValue = m.m_Alt;
    // The repair step reads its building from the first target word; the second keeps it too.
    order.m_Params[0] = int32_t(building);
    order.m_Params[1] = int32_t(building);
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        if (queued)
            pUnit->QueueOrder(&order);
        else
            pUnit->SetOrder(&order);
    });
    return 1;
}

// 41: peasants fetch water from the nearest source of the kind (a static object); the others
// move to the point.
int FetchWaterCommand(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    const int32_t kind = int32_t(ReadU16(p + 12));
    const uint32_t selected = OwnSelectedBuilding(sender);
    CommandBuildingFacts b;
    if (selected != kNoHandle && Buildings().GetBuilding(selected, &b) && !b.m_Destroyed) {
        const uint32_t source =
            s_Services.m_pObjects->FindNearestSourceFrom(b.m_X, b.m_Y, x, y, kind, 3);
        CommandObjectFacts o;
        if (source != kNoHandle && s_Services.m_pObjects->GetObject(3, source, &o))
            Buildings().SetRallyPoint(selected, o.m_X, o.m_Y, m.m_Ctrl, m.m_Alt);
    }
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        if (!pUnit->IsPeasant()) {
            MoveTo(pUnit, m, x, y);
            return;
        }
        const Data_Units* pRow = Row(pUnit);
        const uint32_t source = s_Services.m_pObjects->FindNearestSource(
            pUnit->m_Position.x, pUnit->m_Position.y, kind, pRow ? pRow->m_PathingCategory : 0);
        if (source != kNoHandle) FetchWater(pUnit, m, source, 7);
    });
    return 1;
}

// 48: a support ability on an allied unit, by the sender's own units.
int AbilityOnUnit(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const Modifiers m(ReadU16(p + 2));
    Unit* pTarget = GetUnitByHandle(ReadU16(p + 12), 0);
    if (!pTarget || !Players().AreAllied(pTarget->m_Player, sender)) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (pUnit->m_Player != sender || !IsSupportType(pUnit) ||
            pUnit->m_EngagedTarget != kNoHandle)
            return;
        const int32_t ability = FirstSupportAbility(pUnit);
        if (ability < 0) return;
        UseAbility(pUnit, m, ability, int32_t(pTarget->GetKind()), pTarget->GetHandle(),
                   pTarget->m_Position.x, pTarget->m_Position.y);
    });
    return 1;
}

} // namespace netexecute_orders

void netexecute_internal::InstallOrderExecutors(NetCommands& commands) {
    using namespace netexecute_orders;
    commands.SetExecutor(7, AttackStaticObject);
    commands.SetExecutor(8, WaterRice);
    commands.SetExecutor(10, EnterBuildingToTrain);
    commands.SetExecutor(15, UseAbilityOnTarget);
    commands.SetExecutor(18, RepairBuilding);
    commands.SetExecutor(38, UnitTarget);
    commands.SetExecutor(39, BuildingTarget);
    commands.SetExecutor(40, ObjectTarget);
    commands.SetExecutor(41, FetchWaterCommand);
    commands.SetExecutor(42, AttackWorldObject);
    commands.SetExecutor(43, AttackStaticObject);
    commands.SetExecutor(48, AbilityOnUnit);
    commands.SetExecutor(51, MagicObjectTarget);
}
