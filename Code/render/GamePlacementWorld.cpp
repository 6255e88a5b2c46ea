#include "render/GamePlacementWorld.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "render/VisualBuilding.h"
#include "buildings/PlayerManager.h"
#include "render/VisualObject.h"
#include "world/Object.h"
#include "world/PlacementGrid.h"
#include "world/WorldIndexes.h"

#include <cmath>
#include <vector>

namespace game_placement_images_internal {
namespace {


// The copies taken for the current round of interface tests, by pool slot: every active
// building copy (with the half sizes of its type's footprint, turned as the copy, for one whose
// building is gone), and the active boulder copies.
struct BuildingImage {
    uint32_t m_Slot;
    float m_HalfX, m_HalfY;
};
std::vector<BuildingImage> sBuildingImages;
std::vector<uint32_t> sBoulderImages;
// The footprints of the types met, measured once a game (their models are loaded for it).
struct TypeFootprint {
    int32_t m_Type;
    int m_Found;
    float m_Width, m_Depth;
};
std::vector<TypeFootprint> sFootprints;

int Overlaps(const PlacementBox& box, const SweepRect& rect) {
    const float x0 = rect.x0 < rect.x1 ? rect.x0 : rect.x1, x1 = rect.x0 < rect.x1 ? rect.x1 : rect.x0;
    const float y0 = rect.y0 < rect.y1 ? rect.y0 : rect.y1, y1 = rect.y0 < rect.y1 ? rect.y1 : rect.y0;
    return box.m_CentreX - box.m_HalfX <= x1 && box.m_CentreX + box.m_HalfX >= x0 &&
           box.m_CentreY - box.m_HalfY <= y1 && box.m_CentreY + box.m_HalfY >= y0;
}

int GoneBuildingHalves(const VisualBuilding& copy, float& halfX, float& halfY) {
    const TypeFootprint* pFound = nullptr;
    for (const TypeFootprint& footprint : sFootprints)
        if (footprint.m_Type == copy.m_BuildingType) pFound = &footprint;
    if (!pFound) {
        TypeFootprint footprint{copy.m_BuildingType, 0, 0.0f, 0.0f};
        footprint.m_Found =
            Building::GetPlacementFootprint(copy.m_BuildingType, footprint.m_Width, footprint.m_Depth);
        sFootprints.push_back(footprint);
        pFound = &sFootprints.back();
    }
    if (!pFound->m_Found) return 0;
    K_Vector3 across(0.5f * pFound->m_Width, 0.0f, 0.0f), along(0.0f, 0.5f * pFound->m_Depth, 0.0f);
    copy.m_Rotation.RotateVector(across);
    copy.m_Rotation.RotateVector(along);
    halfX = std::fabs(across.x) + std::fabs(along.x);
    halfY = std::fabs(across.y) + std::fabs(along.y);
    return 1;
}

int IsBuildingUnseen(Building* pBuilding) {
    const VisualBuilding* pCopy = gVisualBuildingManager.FindByBuilding(pBuilding);
    return pCopy && !pCopy->m_Seen;
}

// A seen copy: its building's box while the building stands (buildings never move; the copy
// takes the building's place only when updated), else where the local player last saw it, with
// the half sizes taken with it.
int BuildingImageBox(const VisualBuilding& copy, const BuildingImage& image, int localPlayer,
                     PlacementBox& box) {
    if (!copy.IsActive() || !copy.m_Seen) return 0;
    if (copy.m_Owner == kWildPlayer && copy.m_Viewer != localPlayer) return 0;
    const Building* pBuilding = copy.m_pBuilding;
    if (pBuilding)
        box = PlacementBox{pBuilding->m_Position.x, pBuilding->m_Position.y,
                           pBuilding->m_HalfExtents.x, pBuilding->m_HalfExtents.y};
    else
        box = PlacementBox{copy.m_Position.x, copy.m_Position.y, image.m_HalfX, image.m_HalfY};
    return box.m_HalfX > 0.0f || box.m_HalfY > 0.0f;
}

// A boulder copy where the local player last saw it, its box its boulder's (or, the boulder
// gone, its rolling radius).
int BoulderImageBox(const VisualObject& copy, PlacementBox& box) {
    if (!copy.IsActive() || copy.m_IsStatic || !IsBoulderObjectType(copy.m_ObjectType)) return 0;
    const float halfX = copy.m_pObject ? copy.m_pObject->m_HalfExtents.x : copy.m_Radius;
    const float halfY = copy.m_pObject ? copy.m_pObject->m_HalfExtents.y : copy.m_Radius;
    box = PlacementBox{copy.m_Position.x, copy.m_Position.y, halfX, halfY};
    return 1;
}

void QueryImages(int kind, const SweepRect& rect, int (*callback)(const PlacementBox& box, void* pUser),
                 void* pUser) {
    PlacementBox box{};
    if (kind == kPlacementVisualBuildings) {
        for (const BuildingImage& image : sBuildingImages) {
            const VisualBuilding* pCopy = gVisualBuildingManager.GetBySlot(image.m_Slot);
            if (pCopy && BuildingImageBox(*pCopy, image, GetGamePlacementLocalPlayer(), box) && Overlaps(box, rect) &&
                !callback(box, pUser))
                return;
        }
    } else if (kind == kPlacementVisualObjects) {
        for (uint32_t slot : sBoulderImages) {
            const VisualObject* pCopy = gVisualObjectManager.GetBySlot(slot);
            if (pCopy && BoulderImageBox(*pCopy, box) && Overlaps(box, rect) && !callback(box, pUser)) return;
        }
    }
}

} // namespace
} // namespace game_placement_images_internal

void ResetPlacementImages() {
    using namespace game_placement_images_internal;
    sBuildingImages.clear();
    sBoulderImages.clear();
    sFootprints.clear();
}

PlacementImageHooks LocalViewPlacementHooks() {
    using namespace game_placement_images_internal;
    return PlacementImageHooks{IsBuildingUnseen, QueryImages};
}

void TakePlacementImages() {
    using namespace game_placement_images_internal;
    sBuildingImages.clear();
    sBoulderImages.clear();
    if (gVisualBuildingManager.GetActiveCount())
        for (uint32_t slot = 0; slot < kVisualBuildingPoolSize; ++slot) {
            const VisualBuilding* pCopy = gVisualBuildingManager.GetBySlot(slot);
            if (!pCopy) break;
            if (!pCopy->IsActive() || !pCopy->m_Seen) continue;
            BuildingImage image{slot, 0.0f, 0.0f};
            if (pCopy->m_pBuilding || GoneBuildingHalves(*pCopy, image.m_HalfX, image.m_HalfY))
                sBuildingImages.push_back(image);
        }
    if (gVisualObjectManager.GetActiveCount())
        for (uint32_t slot = 0; slot < kVisualObjectPoolSize; ++slot) {
            const VisualObject* pCopy = gVisualObjectManager.GetBySlot(slot);
            if (!pCopy) break;
            if (pCopy->IsActive() && !pCopy->m_IsStatic && IsBoulderObjectType(pCopy->m_ObjectType))
                sBoulderImages.push_back(slot);
        }
}
