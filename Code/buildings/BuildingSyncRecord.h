#pragma once
// One building as peers compare it: 204 little-endian bytes, folded into the sync checksum and
// written to the game log as data records of kind 1. Units appear by handle and type only;
// every byte the layout does not name is 0. Read serves the log's tools: it takes only what
// Write makes.
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Building;

constexpr uint32_t kBuildingSyncRecordSize = 204;

struct BuildingSyncRecord {
    uint32_t m_Handle = 0;
    K_Vector3 m_Position;
    K_Vector3 m_SecondVector; // the world object's motion: 0 for buildings
    K_Quaternion m_Rotation{};
    int32_t m_Owner = 0, m_Type = 0, m_State = 0, m_StateTime = 0;
    float m_FireAmount = 0.0f;
    int32_t m_HitPoints = 0, m_TowerPower = 0;
    int16_t m_Clan = 0;
    int32_t m_RallyPointSet = 0;
    float m_RallyX = 0.0f, m_RallyY = 0.0f;
    int32_t m_RallyTargetKind = 0, m_RallyTarget = 0;
    int16_t m_UnitInside = 0;
    int32_t m_FirstHutFlag = 0, m_SpareSync = 0;
    int32_t m_TowerStrikePending = 0, m_TowerStrikeTime = 0;
    K_Vector3 m_TowerStrikePoint;
    uint32_t m_PathingSector = 0;
    int32_t m_BuildPoints = 0;
    // unit type inside, unit handle inside, training progress, saved health, saved stamina,
    // entrance order value, saved war-party mark, ridden horse handle
    int32_t m_Inside[8] = {};
    // second saved unit value, saved battle gear, saved battle-gear value
    int32_t m_Saved[3] = {};
    float m_AnimationPosition = 0.0f;
    int32_t m_AnimationIndex = 0, m_AnimationVariant = 0;
    int32_t m_SecondAIMark = 0;

    void Fill(const Building& building);
    void Write(uint8_t* pOut) const; // kBuildingSyncRecordSize bytes
    // 1, or 0 with a refusal line (source, the failed check, its offset) for a length other
    // than 204 or a byte the layout fixes that holds something else.
    int Read(const uint8_t* pBytes, uint32_t length, const char* pSource);
};
