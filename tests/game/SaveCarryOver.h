// What a loaded game is handed by hand to go on turn for turn as the unsaved one: what the file
// leaves out on purpose. A load seeds the random streams again, picks the weather's next target,
// starts the map spawner's timers at its own time and each player's idle-peasant search at the
// head of its list; the kept values put the saved moment's back.
#pragma once

#include "buildings/MapSpawner.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/Weather.h"

#include <cstring>
#include <vector>

namespace save_carry_over {

struct CarryOver {
    std::vector<K_Random> m_Streams;
    float m_Target = 0.0f, m_Step = 0.0f;
    int32_t m_WeatherTimers[3] = {};
    uint32_t m_LastWeatherUpdate = 0;
    uint32_t m_LastHorseSpawn = 0, m_LastKind11Spawn = 0, m_LastKind30Spawn = 0, m_LastReactionPass = 0;
    uint32_t m_LastCreatureSpawn[kAmbientRowCount] = {};
    int32_t m_IdleRound[kUnitPlayerCount] = {};

    static std::vector<K_Random*> Streams() {
        return {&gRand, &gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand, &gModelDisplayRand};
    }
    static CarryOver Take() {
        CarryOver c;
        for (K_Random* r : Streams()) c.m_Streams.push_back(*r);
        c.m_Target = gWeather.m_TargetHumidity;
        c.m_Step = gWeather.m_HumidityStep;
        c.m_WeatherTimers[0] = gWeather.m_TargetTimer;
        c.m_WeatherTimers[1] = gWeather.m_LightningTimer;
        c.m_WeatherTimers[2] = gWeather.m_ThunderTimer;
        c.m_LastWeatherUpdate = gWeather.m_LastUpdateTime;
        c.m_LastHorseSpawn = gMapSpawner.m_LastHorseSpawn;
        c.m_LastKind11Spawn = gMapSpawner.m_LastKind11Spawn;
        c.m_LastKind30Spawn = gMapSpawner.m_LastKind30Spawn;
        c.m_LastReactionPass = gMapSpawner.m_LastReactionPass;
        std::memcpy(c.m_LastCreatureSpawn, gMapSpawner.m_LastCreatureSpawn, sizeof c.m_LastCreatureSpawn);
        for (int32_t player = 0; player < kUnitPlayerCount; ++player)
            if (const UnitListHead* pHead = gUnitManager.GetJobListHead(player, 0))
                c.m_IdleRound[player] = pHead->m_RoundRobin;
        return c;
    }
    void Give() const {
        const std::vector<K_Random*> streams = Streams();
        for (size_t i = 0; i < streams.size() && i < m_Streams.size(); ++i) *streams[i] = m_Streams[i];
        gWeather.m_TargetHumidity = m_Target;
        gWeather.m_HumidityStep = m_Step;
        gWeather.m_TargetTimer = m_WeatherTimers[0];
        gWeather.m_LightningTimer = m_WeatherTimers[1];
        gWeather.m_ThunderTimer = m_WeatherTimers[2];
        gWeather.m_LastUpdateTime = m_LastWeatherUpdate;
        gMapSpawner.m_LastHorseSpawn = m_LastHorseSpawn;
        gMapSpawner.m_LastKind11Spawn = m_LastKind11Spawn;
        gMapSpawner.m_LastKind30Spawn = m_LastKind30Spawn;
        gMapSpawner.m_LastReactionPass = m_LastReactionPass;
        std::memcpy(gMapSpawner.m_LastCreatureSpawn, m_LastCreatureSpawn, sizeof m_LastCreatureSpawn);
        for (int32_t player = 0; player < kUnitPlayerCount; ++player)
            if (UnitListHead* pHead = gUnitManager.GetJobListHead(player, 0)) pHead->m_RoundRobin = m_IdleRound[player];
    }
};

} // namespace save_carry_over
