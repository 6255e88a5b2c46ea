// What a unit shows between turns that the turn decides: the effects of its ground and wake
// slots, its looping movement sound and the animals' fades in and out. The ids and the fade
// state follow simulated state only (the ground under the unit, its gait, its type's row, the
// game clock); the effects and sounds themselves are the presentation's, reached through hooks
// a headless game leaves empty, and nothing here reads them back.
#include "units/Unit.h"

#include "buildings/MapSpawner.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_World.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

namespace unit_groundeffects {

constexpr int32_t kRunWake = 621, kWalkWake = 622; // on dry ground of ground type 6
constexpr int32_t kWaterRun = 516, kWaterStill = 513;
constexpr int32_t kBurning = 475;
constexpr int32_t kWakeGroundType = 6;
constexpr int32_t kHorseRunWater = 315, kHorseRunLand = 314;
constexpr int32_t kHorseWalkWater = 317, kHorseWalkLand = 316;
constexpr int32_t kHunterLoop = 750; // type 129
constexpr int32_t kWadeRun = 620, kWadeWalk = 621;
// The share of max health a summoned unit loses on a turn with nothing to show: max health /
// 120 x 0.1.
constexpr int32_t kSummonedDecayShare = 6554; // 0.1 in 16.16
// How long a temporary creature stays after its release, in game ms.
constexpr uint32_t kTemporaryLifetime = 3000;

// The claiming clan's mark on a wild horse: clans 0 and 3, 2, 5; -1 for none.
int32_t ClanMarkEffect(int32_t clan) {
    switch (clan) {
    case 0:
    case 3: return 197;
    case 2: return 198;
    case 5: return 199;
    default: return -1;
    }
}

// A running horse's hooves by the ground type under it; -1 off the known types.
int32_t HoofEffect(int32_t groundType) {
    switch (groundType) {
    case 0:
    case 3:
    case 4: return 149;
    case 1: return 150;
    case 2: return 151;
    case 5: return 152;
    case 6: return 620;
    default: return -1;
    }
}

// Water shows on the unit when its type allows it (Data_Units byte 472 is 0), it is not a
// temporary creature, and a creature's ambient-life row is one that does not fly (byte 40).
int ShowsWater(const Unit& unit) {
    const Data_Units* pRow = unit.GetTypeRecord();
    if (!pRow || pRow->m_NoWaterEffects != 0 || unit.m_TemporaryCreature) return 0;
    if (!unit.IsCreature()) return 1;
    const int32_t row = MapSpawner::GetAmbientRowOfKind(MapSpawner::GetCreatureKind(unit.m_Type));
    const Data_AmbientLife* pLife = row >= 0 ? gDatLoader.FindAmbientLifeRecord(row) : nullptr;
    return pLife && pLife->m_Open11 == 0;
}

int IsInWater(const Unit& unit) {
    return gMoveSeams.m_pTerrain->GetWaterDepth(unit.m_Position.x, unit.m_Position.y) > 0.0f;
}

// An animal's fade runs until its length has passed (a start ahead of the clock, made in the
// turn being run, counts as running), and a temporary creature's while it still stands.
int IsFadeRunning(const Unit& unit, uint32_t now) {
    if (!unit.m_AnimalFadeDirection) return 0;
    if (int32_t(now - unit.m_AnimalFadeStart) < int32_t(unit.m_AnimalFadeLength)) return 1;
    return unit.m_TemporaryCreature && now - unit.m_TemporaryStart <= kTemporaryLifetime;
}

} // namespace unit_groundeffects

int Unit::IsFadingType() const {
    return IsAnimalType(m_Type) || IsCreature() || m_TemporaryCreature;
}

void Unit::StartFadeIn(uint32_t length) {
    if (!IsFadingType()) return;
    m_AnimalFadeStart = gGameTimer.GetGameTime();
    m_AnimalFadeDirection = 1;
    m_AnimalFadeLength = length;
    m_VisibilityLevel = 0.0f;
    m_Alpha = 0.0f;
}

void Unit::StartFadeOut(uint32_t length) {
    if (!IsFadingType()) return;
    m_AnimalFadeStart = gGameTimer.GetGameTime();
    m_AnimalFadeDirection = -1;
    m_AnimalFadeLength = length;
}

int Unit::IsFading(uint32_t now) const {
    return m_FadeFlag || unit_groundeffects::IsFadeRunning(*this, now);
}

void Unit::FinishFade(uint32_t now) {
    if (!m_AnimalFadeDirection || unit_groundeffects::IsFadeRunning(*this, now)) return;
    m_VisibilityLevel = m_AnimalFadeDirection > 0 ? 1.0f : 0.0f;
    m_AnimalFadeStart = 0;
    m_AnimalFadeDirection = 0;
    m_AnimalFadeLength = 0;
}

float Unit::GetVisibilityLevel(uint32_t now) const {
    if (!m_AnimalFadeDirection) return m_VisibilityLevel;
    const int32_t since = int32_t(now - m_AnimalFadeStart);
    float share = 1.0f;
    if (since <= 0) share = 0.0f;
    else if (uint32_t(since) < m_AnimalFadeLength) share = float(since) / float(m_AnimalFadeLength);
    return m_AnimalFadeDirection > 0 ? share : 1.0f - share;
}

void Unit::GetGroundEffectRequest(int32_t& ground, int32_t& groundPlacement, int32_t& wake) const {
    using namespace unit_groundeffects;
    const Data_Units* pRow = GetTypeRecord();
    const int running = IsRunning();
    const int walking = !running && IsWalking();
    const int inWater = IsInWater(*this);
    const int32_t groundType = inWater ? -1 : gMoveSeams.m_pTerrain->GetGroundType(m_Position.x, m_Position.y);

    wake = -1;
    if (pRow && groundType == kWakeGroundType) {
        if (running && pRow->m_RunWakeEffect != -1) wake = kRunWake;
        else if (walking && pRow->m_WalkWakeEffect != -1) wake = kWalkWake;
    }

    ground = -1;
    groundPlacement = kEffectFollowing;
    if (inWater && ShowsWater(*this)) {
        ground = running ? kWaterRun : kWaterStill;
        groundPlacement = kEffectAtPosition;
        return;
    }
    // A claimed wild horse carries its claimer's clan as its clan value: that is its mark.
    if (m_Type == kUnitTypeWildHorse && m_pClaimer && (ground = ClanMarkEffect(m_ClanLook)) != -1) {
        groundPlacement = kEffectAtHead;
        return;
    }
    if (IsHorseType(m_Type) && running) {
        ground = HoofEffect(groundType);
        if (ground != -1) return;
    }
    if (m_Burning) ground = kBurning;
}

void Unit::UpdateGroundEffects() {
    using namespace unit_groundeffects;
    int32_t ground, placement, wake;
    GetGroundEffectRequest(ground, placement, wake);
    UnitPresentation& presentation = *gUnitSeams.m_pPresentation;
    presentation.ShowSlotEffect(this, kUnitWakeSlot, wake, kEffectFollowing);
    presentation.ShowSlotEffect(this, kUnitGroundSlot, ground, placement);
    if (ground != -1 || m_Burning) return;
    // The gear's id is read from the gear item itself: there is no cached copy to refresh.
    if (m_Summoned && !IsDeadOrDying()) {
        const int32_t perTurn = FixedDiv(IntToFixed(GetMaxHealth(this)), IntToFixed(120));
        ChangeHealth(-FixedMul(perTurn, kSummonedDecayShare));
    }
}

int32_t Unit::GetMoveSoundRequest() const {
    using namespace unit_groundeffects;
    if (m_pMount && m_Riding) return -1; // the horse sounds for both
    const int running = IsRunning();
    const int walking = !running && IsWalking();
    if (!running && !walking) return -1;
    if (IsHorseType(m_Type)) {
        const int inWater = IsInWater(*this);
        if (running) return inWater ? kHorseRunWater : kHorseRunLand;
        return inWater ? kHorseWalkWater : kHorseWalkLand;
    }
    if (m_Type == kUnitTypeHuntingAnimal) return kHunterLoop;
    if (IsInWater(*this) && ShowsWater(*this)) return running ? kWadeRun : kWadeWalk;
    return -1;
}

void Unit::UpdateMoveSound() {
    const int32_t previous = m_LoopingSoundId;
    m_LoopingSoundId = GetMoveSoundRequest();
    gUnitSeams.m_pPresentation->UpdateMoveSound(this, previous, m_LoopingSoundId);
}
