// What the ability objects ask of the running game: the battle gear they take away, give or
// switch on, the abilities they grant, the weather's humidity, and the teleport's free spot and
// its way from the owner, and the water an ability pours on the rice fields it reaches; the
// special managers' part: the crypt raises corpses (ability 77 every ally's in its square, 216
// one undead for its raiser, which it allows only with a corpse in reach), the serpent manager
// turns the owner of ability 231 into type 122 and that of 233 into type 121, and the split-pair
// manager splits the owner of 198; ability 43 catches the nearest free wild horse for its player.
// Calling horses from the stables stays the empty seam's.
#include "units/AbilityWiring.h"

#include "buildings/Building.h"
#include "buildings/CrypManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "buildings/SplitPairManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_World.h"
#include "units/MagicAbility.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/PathFinder.h"
#include "world/Weather.h"

#include <cmath>
#include <cstdint>

namespace abilitywiring_internal {

class GameAbilityWorld : public AbilityWorldSeam {
public:
    // The scripts' switch (AllowUnreachableTeleporting), kept by the unit manager.
    int AllowsUnreachableTeleport() override { return gUnitManager.m_UnreachableTeleportingAllowed != 0; }
    int CrypAllows(Unit* pOwner, int32_t radius) override {
        return pOwner && gCrypManager.HasCorpseInReach(pOwner, float(radius));
    }
    void CrypFire(int player, const K_Vector3& at, int32_t radius, int32_t healthPercent,
                  int32_t staminaPercent) override {
        gCrypManager.RaiseCorpsesInArea(player, at, float(radius), healthPercent, staminaPercent);
    }
    void CrypFireOwner(Unit* pOwner, int32_t radius) override {
        if (pOwner) gCrypManager.RaiseUndead(pOwner, float(radius));
    }
    // Ability 231 fires the change into type 122, 233 ends in the change into type 121.
    void TellSerpentManager(int32_t ability, Unit* pOwner) override {
        if (ability == 231) gSerpentManager.TransformToType122(pOwner);
        else if (ability == 233) gSerpentManager.TransformToType121(pOwner);
    }
    void TellSplitPairManager(Unit* pOwner) override {
        if (pOwner && !pOwner->IsDeadOrDying()) gSplitPairManager.Split(pOwner);
    }
    // The nearest free wild horse (type 81, neither ridden nor claimed, not dying) within 600 of
    // the owner on x and y that can walk to the owner becomes a tame horse (79) of the player,
    // comes to within 5.0 of the owner and counts as a horse the player stabled. Units are
    // walked player by player in list order; only a strictly nearer horse replaces the one kept.
    void CatchWildHorse(Unit* pOwner, int player) override {
        if (!pOwner || pOwner->IsDeadOrDying() || player < 0 || player >= kUnitPlayerCount) return;
        const K_Vector3 at = pOwner->m_Position;
        Unit* pBest = nullptr;
        float best = 0.0f;
        for (int32_t p = 0; p < kUnitPlayerCount; ++p) {
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* pHorse = gUnitManager.GetFirstPlayerUnit(p, cursor); pHorse;
                 pHorse = gUnitManager.GetNextPlayerUnit(p, cursor)) {
                if (pHorse->m_Type != 81 || pHorse->IsDeadOrDying() || pHorse->GetRider() ||
                    pHorse->GetClaimer())
                    continue;
                const float dx = pHorse->m_Position.x - at.x, dy = pHorse->m_Position.y - at.y;
                if (std::fabs(dx) > 600.0f || std::fabs(dy) > 600.0f) continue;
                const float d = dx * dx + dy * dy;
                if (pBest && !(d < best)) continue;
                PathFinder* pFinder = pHorse->GetCategoryFinder();
                if (pFinder && !pFinder->CanReach(pHorse->m_Position, at)) continue;
                pBest = pHorse;
                best = d;
            }
        }
        if (!pBest) return;
        pBest->ChangeType(79, player);
        if (pBest->m_Type != 79) return;
        pBest->OrderMove(at.x, at.y, 0, 0, 1, 5.0f);
        gPlayerManager.AddStat(player, kStatHorses);
    }
    void CallHorses(Unit* pOwner, int player) override { Building::CallHorsesFromStables(pOwner, player); }
    void RaiseHumidity(int32_t amount) override {
        float target = gWeather.m_Humidity + float(amount);
        if (target < 0.0f) target = 0.0f;
        if (target > 100.0f) target = 100.0f;
        gWeather.SetTargetHumidity(uint32_t(target), 0);
    }
    int FindFreeSpot(const K_Vector3& point, float size, float radius, K_Vector3& out) override {
        return FindFreePosition(point, size, out, nullptr, radius, nullptr, 0);
    }
    // The owner's walking finder answers for the sectors between it and the spot.
    int AreConnected(Unit* pUnit, const K_Vector3& spot) override {
        Unit* pBody = pUnit ? pUnit->GetMovingBody() : nullptr;
        PathFinder* pFinder = pBody ? pBody->m_pPathFinder : nullptr;
        return !pFinder || pFinder->CanReach(pBody->m_Position, spot);
    }
    // The gear goes back to the pool; its player gets the percent of its costs back.
    void TakeGear(Unit* pUnit, int player, int32_t refundPercent) override {
        const RiziruGear* pGear = pUnit ? pUnit->m_pRiziruGear : nullptr;
        if (!pGear || pGear->m_GearType == pUnit->GetDefaultRiziruGear()) return;
        Player* pPlayer = refundPercent > 0 ? gPlayerManager.GetPlayer(player) : nullptr;
        if (pPlayer && pGear->m_pRow) {
            const int64_t rice = int64_t(pGear->m_pRow->m_RiceCost) * refundPercent / 100;
            const int64_t water = int64_t(pGear->m_pRow->m_WaterCost) * refundPercent / 100;
            if (rice > 0 && rice <= INT32_MAX) pPlayer->AddRice(uint32_t(rice), 0);
            if (water > 0 && water <= INT32_MAX) pPlayer->AddWater(uint32_t(water), 0);
        }
        pUnit->ReleaseRiziruGear();
    }
    void EquipGearOfKind(Unit* pUnit, int32_t kind) override {
        if (const Data_RiziruGear* pRow = pUnit ? pUnit->FindRiziruGearOfKind(kind) : nullptr)
            pUnit->EquipRiziruGear(pRow->m_Id);
    }
    void EquipGear(Unit* pUnit, int32_t gear, int switchOn) override {
        if (!pUnit) return;
        pUnit->EquipRiziruGear(gear);
        if (switchOn && pUnit->m_pRiziruGear) pUnit->SwitchRiziruGearOn(0);
    }
    int CanTakeGearOfKind(Unit* pUnit, int32_t kind) override {
        return pUnit && pUnit->FindRiziruGearOfKind(kind) != nullptr;
    }
    void GrantAbility(Unit* pUnit, int32_t ability) override {
        if (pUnit) pUnit->AddCarriedAbility(ability);
    }
    // Whole units of water, each raising the field's level as much as a peasant's unit does;
    // anything but a rice field takes none.
    void WaterRiceField(WorldObject* pObject, int32_t amount) override {
        if (!pObject || pObject->GetKind() != kObjectKindObject || amount <= 0) return;
        Object* pField = static_cast<Object*>(pObject);
        if (!pField->IsRiceField()) return;
        const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
        const int64_t perUnit = pClimate && pClimate->m_RainGainC > 0 ? pClimate->m_RainGainC : 0;
        const int64_t level = int64_t(amount) * perUnit;
        if (level > 0) pField->AddWater(level > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(level));
    }
};

GameAbilityWorld s_AbilityWorld;
AbilityWorldSeam* s_pPrevious = nullptr;

} // namespace abilitywiring_internal

void InstallAbilityWiring() {
    using namespace abilitywiring_internal;
    if (gpAbilityWorldSeam == &s_AbilityWorld) return;
    s_pPrevious = gpAbilityWorldSeam;
    gpAbilityWorldSeam = &s_AbilityWorld;
}

void RemoveAbilityWiring() {
    using namespace abilitywiring_internal;
    if (gpAbilityWorldSeam != &s_AbilityWorld) return;
    gpAbilityWorldSeam = s_pPrevious;
    s_pPrevious = nullptr;
}
