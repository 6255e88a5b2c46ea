#pragma once
// Recording fakes of the world model's seams: a terrain with settable heights and cover, players
// with alliances, exposure and set-up slots, units, buildings and magic objects as plain sight
// objects, and a presentation that counts minimap redraws. FakeWorld installs them all and puts
// the empty world back when it goes.
#include "world/SightObject.h"
#include "world/WorldSeams.h"

#include "k_standard/K_Random.h"

#include <cstdint>
#include <string>
#include <vector>

namespace world_fakes {

// A unit, building or magic object as the fog sees it.
class FakeObserver : public SightObject {
public:
    FakeObserver(uint32_t slot, uint32_t kind, int player) : m_Player(player) {
        InitId(slot, kind);
        AcquireHandle();
    }
    float GetCoverSightFactor() override { return m_CoverFactor; }
    void Place(float x, float y, float radius) {
        m_Position = K_Vector3(x, y, 0.0f);
        m_SightPosition = m_Position;
        SetSightRadius(radius);
    }

    int m_Player;
    float m_CoverFactor = 1.0f;
    int m_IgnoresCover = 0;
    int m_Inactive = 0;
};

class FakeTerrain : public TerrainSeam {
public:
    void Resize(int32_t w, int32_t h) {
        m_W = w;
        m_H = h;
        m_Heights.assign(size_t(w * h), 0.0f);
        m_Cover.assign(size_t(w * h), 0);
        m_FogColours.assign(size_t(w * h), 0u);
        m_Visible.clear();
    }
    // Heights 0..maxHeight and cover on coverPercent of the vertices, from a fixed seed.
    void Randomise(uint32_t seed, float maxHeight, int coverPercent) {
        K_Random random;
        random.Seed(seed);
        for (size_t k = 0; k < m_Heights.size(); ++k) {
            m_Heights[k] = float(random.NextBelow(1000)) * maxHeight / 1000.0f;
            m_Cover[k] = int(random.NextBelow(100)) < coverPercent;
        }
    }
    void ShowAllVertices() {
        m_Visible.clear();
        for (int32_t k = 0; k < m_W * m_H; ++k) m_Visible.push_back(uint32_t(k));
    }

    int32_t GetVertexColumns() override { return m_W; }
    int32_t GetVertexRows() override { return m_H; }
    float GetWorldWidth() override { return 2.0f * float(m_W - 1); }
    float GetWorldHeight() override { return 2.0f * float(m_H - 1); }
    // The nearest vertex's height, inside the grid.
    float GetHeight(float x, float y) override {
        int32_t cx = int32_t(x * 0.5f + 0.5f), cy = int32_t(y * 0.5f + 0.5f);
        if (!(x >= 0.0f)) cx = 0;
        if (!(y >= 0.0f)) cy = 0;
        if (cx > m_W - 1) cx = m_W - 1;
        if (cy > m_H - 1) cy = m_H - 1;
        return m_Heights[size_t(cy * m_W + cx)];
    }
    float GetVertexHeight(uint32_t vertex) override { return m_Heights.at(vertex); }
    int IsCoverVertex(uint32_t vertex) override { return m_Cover.at(vertex); }
    void SetVertexFogColour(uint32_t vertex, uint32_t argb) override {
        m_FogColours.at(vertex) = argb;
        ++m_FogColourWrites;
    }
    int GetVisibleVertices(int first, uint32_t* pIndexes) override {
        int n = 0;
        for (size_t k = size_t(first); k < m_Visible.size() && n < 9; ++k) pIndexes[n++] = m_Visible[k];
        return n;
    }
    void GetLevelFogColour(float* pRgb) override {
        pRgb[0] = m_FogRgb[0];
        pRgb[1] = m_FogRgb[1];
        pRgb[2] = m_FogRgb[2];
    }
    float GetLevelFogShadeBase() override { return m_ShadeBase; }

    int32_t m_W = 0, m_H = 0;
    std::vector<float> m_Heights;
    std::vector<int> m_Cover;
    std::vector<uint32_t> m_FogColours;
    std::vector<uint32_t> m_Visible;
    int m_FogColourWrites = 0;
    float m_FogRgb[3] = {0.5f, 0.25f, 0.125f};
    float m_ShadeBase = 0.25f;
};

// Units and magic objects per player; logs "u<p>" for each walk of a player's units and "s<p>"
// for each selection question.
class FakeUnits : public UnitSeam {
public:
    SightObject* GetFirstPlayerUnit(int player, int& cursor) override {
        m_Log.push_back("u" + std::to_string(player));
        cursor = 0;
        return Walk(m_Units, player, cursor);
    }
    SightObject* GetNextPlayerUnit(int player, int& cursor) override {
        return Walk(m_Units, player, cursor);
    }
    SightObject* GetFirstPlayerMagicObject(int player, int& cursor) override {
        cursor = 0;
        return Walk(m_MagicObjects, player, cursor);
    }
    SightObject* GetNextPlayerMagicObject(int player, int& cursor) override {
        return Walk(m_MagicObjects, player, cursor);
    }
    int GetUnitPlayer(SightObject* pUnit) override {
        return static_cast<FakeObserver*>(pUnit)->m_Player;
    }
    int IgnoresCover(SightObject* pUnit) override {
        return static_cast<FakeObserver*>(pUnit)->m_IgnoresCover;
    }
    int IsInactive(SightObject* pUnit) override {
        return static_cast<FakeObserver*>(pUnit)->m_Inactive;
    }
    SightObject* GetUnitByHandle(uint16_t handle) override {
        for (FakeObserver* p : m_Units)
            if (p->GetHandle() == handle) return p;
        return nullptr;
    }
    int HasSelection(int player) override {
        m_Log.push_back("s" + std::to_string(player));
        return m_Selected[player];
    }

    static SightObject* Walk(std::vector<FakeObserver*>& list, int player, int& cursor) {
        while (cursor < int(list.size())) {
            FakeObserver* p = list[size_t(cursor++)];
            if (p->m_Player == player) return p;
        }
        return nullptr;
    }

    std::vector<FakeObserver*> m_Units;
    std::vector<FakeObserver*> m_MagicObjects;
    int m_Selected[10] = {};
    std::vector<std::string> m_Log;
};

class FakePlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return m_Active[player]; }
    int AreAllied(int player, int other) override { return m_Allied[player][other]; }
    int GetExposureState(int player) override { return m_Exposure[player]; }
    int GetSetupSlotTeam(int player) override { return m_Team[player]; }
    int GetLocalPlayer() override { return m_Local; }
    SightObject* GetFirstPlayerBuilding(int player, int& cursor) override {
        cursor = 0;
        return FakeUnits::Walk(m_Buildings, player, cursor);
    }
    SightObject* GetNextPlayerBuilding(int player, int& cursor) override {
        return FakeUnits::Walk(m_Buildings, player, cursor);
    }
    int GetBuildingPlayer(SightObject* pBuilding) override {
        return static_cast<FakeObserver*>(pBuilding)->m_Player;
    }

    int m_Active[10] = {};
    int m_Allied[10][10] = {};
    int m_Exposure[10] = {};
    int m_Team[10] = {};
    int m_Local = 0;
    std::vector<FakeObserver*> m_Buildings;
};

class FakePresentation : public PresentationSeam {
public:
    void RefreshMiniMap(int forced) override { m_Refreshes.push_back(forced); }
    int GetFrameRate() override { return m_FrameRate; }

    std::vector<int> m_Refreshes;
    int m_FrameRate = 30;
};

struct FakeWorld {
    FakeWorld() {
        gWorldSeams = {&m_Terrain, &m_Units, &m_Players, &m_Presentation};
    }
    ~FakeWorld() { ResetWorldSeams(); }
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    FakeTerrain m_Terrain;
    FakeUnits m_Units;
    FakePlayers m_Players;
    FakePresentation m_Presentation;
};

} // namespace world_fakes
