/*
 * Answers the game's tower-strike calls with drawing through the effect, lightning, weather and
 * decal managers. Installing points a global presentation pointer at one static object, and the
 * start and landing calls then arrive through that object's overrides. The landing call takes its
 * point from the caller and reads nothing the start call left behind. What persists here is a
 * random stream for the scorch marks and a table of effect pointers by building slot.
 */
#include "render/TowerStrikeDrawing.h"

#include "buildings/AreaDamage.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/LightningManager.h"
#include "world/FOW.h"
#include "world/ObjectHandle.h"
#include "world/Weather.h"

namespace tower_strike_drawing {
namespace {

constexpr int32_t kStartEffect = 278;
constexpr int32_t kLandingEffect = 279;
constexpr uint32_t kBoltDuration = 250;
constexpr int32_t kBoltEndEffect = 278;
constexpr int32_t kBoltSound = 354;
constexpr int32_t kFirstScorchKind = 3;

// The scorch marks vary by a draw of the drawing's own: a draw from a simulation stream here
// would depend on what the local player sees, and peers would part ways.
K_Random sScorchRandom;

int32_t NextScorchKind() {
    return kFirstScorchKind + sScorchRandom.NextInRange(0, 2);
}

// Per building slot: the start effect it owns while it burns.
Effect* sStartEffects[kBuildingPoolSize] = {};

class TowerStrikeDrawing : public TowerStrikePresentation {
public:
    void ShowStrikeStart(Building* pTower, const K_Vector3& bone, const K_Vector3& point) override {
        // A null tower gets kBuildingPoolSize, one past the last slot, so the range check below
        // yields a null owner pointer and the table is not indexed.
        const uint32_t slot = pTower ? GetHandleSlot(uint32_t(pTower->GetHandle())) : kBuildingPoolSize;
        Effect** ppSlot = slot < kBuildingPoolSize ? &sStartEffects[slot] : nullptr;
        if (Effect* pEffect = gEffectManager.CreateEffect(kStartEffect, ppSlot)) pEffect->SetPosition(bone);
        if (gLightningManager.HasModels())
            gLightningManager.AddBolt(bone, point, kBoltDuration, -1, kBoltEndEffect, kBoltSound);
        // Equality counts: the flash comes once humidity reaches the threshold, compared as signed
        // values.
        if (int32_t(gWeather.m_Humidity) >= int32_t(gWeather.m_LightningThreshold))
            gWeather.FlashLightning(1, &point);
    }
    void ShowStrikeLanding(Building*, const K_Vector3& point) override {
        if (Effect* pEffect = gEffectManager.CreateEffect(kLandingEffect, nullptr)) pEffect->SetPosition(point);
        const int32_t local = gPlayerManager.GetLocalPlayerId();
        // The landing effect above is already made by now, so fog or a negative local player id
        // suppresses the scorch mark alone.
        if (local < 0 || !gFOW.IsPointVisible(local, point.x, point.y)) return;
        K_Matrix at;
        at.SetTranslation(point.x, point.y, 0.0f);
        gDecalManager.CreateDecal(NextScorchKind(), &at);
    }
};

TowerStrikeDrawing sDrawing;

} // namespace
} // namespace tower_strike_drawing

void InstallTowerStrikeDrawing() {
    gpTowerStrikePresentation = &tower_strike_drawing::sDrawing;
}

void RemoveTowerStrikeDrawing() {
    // Resets only while this object is still the installed one, so a presentation set since then
    // stays in place.
    if (gpTowerStrikePresentation == &tower_strike_drawing::sDrawing) ResetTowerStrikePresentation();
}

