#include "world/WorldSeams.h"

TerrainSeam::~TerrainSeam() {}
int32_t TerrainSeam::GetVertexColumns() {
    return 0;
}
int32_t TerrainSeam::GetVertexRows() {
    return 0;
}
float TerrainSeam::GetWorldWidth() {
    return 0.0f;
}
float TerrainSeam::GetWorldHeight() {
    return 0.0f;
}
float TerrainSeam::GetHeight(float, float) {
    return 0.0f;
}
float TerrainSeam::GetVertexHeight(uint32_t) {
    return 0.0f;
}
int TerrainSeam::IsCoverVertex(uint32_t) {
    return 0;
}
void TerrainSeam::SetVertexFogColour(uint32_t, uint32_t) {}
int TerrainSeam::GetVisibleVertices(int, uint32_t*) {
    return 0;
}
void TerrainSeam::GetLevelFogColour(float* pRgb) {
    pRgb[0] = pRgb[1] = pRgb[2] = 0.0f;
}
float TerrainSeam::GetLevelFogShadeBase() {
    return 0.0f;
}

UnitSeam::~UnitSeam() {}
SightObject* UnitSeam::GetFirstPlayerUnit(int, int&) {
    return nullptr;
}
SightObject* UnitSeam::GetNextPlayerUnit(int, int&) {
    return nullptr;
}
SightObject* UnitSeam::GetFirstPlayerMagicObject(int, int&) {
    return nullptr;
}
SightObject* UnitSeam::GetNextPlayerMagicObject(int, int&) {
    return nullptr;
}
int UnitSeam::GetUnitPlayer(SightObject*) {
    return -1;
}
int UnitSeam::IgnoresCover(SightObject*) {
    return 0;
}
int UnitSeam::IsInactive(SightObject*) {
    return 1;
}
SightObject* UnitSeam::GetUnitByHandle(uint16_t) {
    return nullptr;
}
int UnitSeam::HasSelection(int) {
    return 0;
}

PlayerSeam::~PlayerSeam() {}
int PlayerSeam::IsPlayerActive(int) {
    return 0;
}
int PlayerSeam::AreAllied(int, int) {
    return 0;
}
int PlayerSeam::GetExposureState(int) {
    return 0;
}
int PlayerSeam::GetSetupSlotTeam(int) {
    return 0;
}
int PlayerSeam::GetLocalPlayer() {
    return 0;
}
SightObject* PlayerSeam::GetFirstPlayerBuilding(int, int&) {
    return nullptr;
}
SightObject* PlayerSeam::GetNextPlayerBuilding(int, int&) {
    return nullptr;
}
int PlayerSeam::GetBuildingPlayer(SightObject*) {
    return -1;
}
int PlayerSeam::GetVisualBuildingPlayer(WorldObject*) {
    return -1;
}

PresentationSeam::~PresentationSeam() {}
void PresentationSeam::RefreshMiniMap(int) {}
int PresentationSeam::GetFrameRate() {
    return 1;
}

namespace world_seams {

TerrainSeam sNoTerrain;
UnitSeam sNoUnits;
PlayerSeam sNoPlayers;
PresentationSeam sNoPresentation;

} // namespace world_seams

WorldSeams gWorldSeams = {&world_seams::sNoTerrain, &world_seams::sNoUnits,
                          &world_seams::sNoPlayers, &world_seams::sNoPresentation};

void ResetWorldSeams() {
    gWorldSeams = {&world_seams::sNoTerrain, &world_seams::sNoUnits, &world_seams::sNoPlayers,
                   &world_seams::sNoPresentation};
}
