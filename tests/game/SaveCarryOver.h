// What a loaded game is handed by hand to go on turn for turn as the unsaved one: what the file
// leaves out on purpose. A load seeds the random streams again, picks the weather's next target,
// starts the map spawner's timers at its own time and each player's idle-peasant search at the
// head of its list; the kept values put the saved moment's back.
#pragma once

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "ai/EconomyManager.h"
#include "buildings/MapSpawner.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/Weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

// What the computer players' saved part leaves out (their working lists, all-out switch and
// diagnostic counters, the sectors' tallies, the planner's request queues and marks, the war
// parties' ranked members), taken from a running game and given to a loaded one. A friend of
// the computer players' classes.
struct AIUnsavedState {
    // One bit array held as a byte per bit, so the vector's length also carries the bit count and
    // an empty array comes back with no bits.
    struct Bits {
        std::vector<uint8_t> m_Bits;
        void Take(const K_BitArray& a) {
            m_Bits.assign(a.GetBitCount(), 0);
            for (uint32_t i = 0; i < a.GetBitCount(); ++i) m_Bits[i] = uint8_t(a.Test(i));
        }
        // Writes only the ones, so it relies on Resize leaving the bits clear: from 1, 0, 1 it
        // resizes to three bits, sets bits 0 and 2 and leaves bit 1 as Resize left it.
        void Give(K_BitArray& a) const {
            a.Resize(uint32_t(m_Bits.size()));
            for (uint32_t i = 0; i < m_Bits.size(); ++i)
                if (m_Bits[i]) a.Set(i);
        }
    };
    // The values of one computer player, all held as copies or handles, so they outlast the game
    // they were taken from.
    struct Slot {
        // 1 when the slot had a computer player at Take; Give insists that the loaded game agrees,
        // in both directions.
        int m_Present = 0;
        std::vector<AISectorInfo> m_Sectors;
        std::vector<uint16_t> m_IdleArmy, m_FreeFighters;
        std::vector<AIBattleReport> m_Reports;
        int32_t m_AllOut = 0;
        // Copied by this array's size in both directions, so its length and element type have to
        // match the computer player's own counters.
        uint32_t m_Counters[27] = {};
        Bits m_Requested, m_OnPath, m_Built;
        // The pool is kept whole and in place, so the node count and the queues' integer heads and
        // tails below still go with the same nodes.
        EconomyRequest m_Requests[kEconomyRequestNodes];
        int32_t m_RequestNodes = 0;
        int32_t m_QueueHead[3] = {}, m_QueueTail[3] = {};
        // Handles rather than pointers, because a load makes its own unit objects; Give looks each
        // one up again.
        std::vector<uint32_t> m_Ranked[kWarPartyCount + 1]; // unit handles; the home party last
    };
    Slot m_Slots[kAISlotCount];

    // Index kWarPartyCount stands for the home party, which is why the loops over parties run up
    // to and including that count.
    static AIWarParty& Party(AI& ai, int i) { return i < kWarPartyCount ? ai.m_WarParties[i] : ai.m_HomeParty; }

    void Take() {
        for (int slot = 0; slot < kAISlotCount; ++slot) {
            Slot& s = m_Slots[slot];
            // Clears what an earlier Take left; without it the ranked handles would be appended to
            // the old ones, and a slot now empty would still count as present.
            s = Slot();
            AI* pAI = gAIManager.GetAI(slot);
            if (!pAI) continue;
            s.m_Present = 1;
            s.m_Sectors = pAI->m_Sectors;
            s.m_IdleArmy = pAI->m_IdleArmy;
            s.m_FreeFighters = pAI->m_FreeFighters;
            s.m_Reports = pAI->m_RiziruReports;
            s.m_AllOut = pAI->m_AllOut;
            std::memcpy(s.m_Counters, pAI->m_Counters, sizeof s.m_Counters);
            const EconomyManager& e = *pAI->m_pEconomy;
            s.m_Requested.Take(e.m_RequestedUnitTypes);
            s.m_OnPath.Take(e.m_UnitTypesOnPath);
            s.m_Built.Take(e.m_BuiltThisPass);
            std::copy(e.m_RequestPool, e.m_RequestPool + kEconomyRequestNodes, s.m_Requests);
            s.m_RequestNodes = e.m_NumRequestNodes;
            std::memcpy(s.m_QueueHead, e.m_QueueHead, sizeof s.m_QueueHead);
            std::memcpy(s.m_QueueTail, e.m_QueueTail, sizeof s.m_QueueTail);
            // Walked from head to tail, the order in which Give adds the members back, so the
            // ranking survives.
            for (int i = 0; i <= kWarPartyCount; ++i)
                for (const K_List<Unit*>::Node* n = Party(*pAI, i).m_Ranked.GetHeadNode(); n; n = n->m_pNext)
                    s.m_Ranked[i].push_back(n->m_Data->GetHandle());
        }
    }
    // Call it once the load has brought back the computer players and the units. A failed
    // assertion leaves only this function: slots already handled keep the given values, the rest
    // stay as loaded, and the caller runs on unless it checks for the failure.
    void Give() const {
        for (int slot = 0; slot < kAISlotCount; ++slot) {
            const Slot& s = m_Slots[slot];
            AI* pAI = gAIManager.GetAI(slot);
            ASSERT_EQ(pAI != nullptr, s.m_Present != 0) << "computer player " << slot;
            if (!pAI) continue;
            // The copy below writes into existing elements, so the loaded game must have as many
            // sectors as the saved one.
            ASSERT_EQ(pAI->m_Sectors.size(), s.m_Sectors.size());
            // Element by element: the sector groups hold the records' addresses.
            for (size_t i = 0; i < s.m_Sectors.size(); ++i) pAI->m_Sectors[i] = s.m_Sectors[i];
            pAI->m_IdleArmy = s.m_IdleArmy;
            pAI->m_FreeFighters = s.m_FreeFighters;
            pAI->m_RiziruReports = s.m_Reports;
            pAI->m_AllOut = s.m_AllOut;
            std::memcpy(pAI->m_Counters, s.m_Counters, sizeof s.m_Counters);
            EconomyManager& e = *pAI->m_pEconomy;
            s.m_Requested.Give(e.m_RequestedUnitTypes);
            s.m_OnPath.Give(e.m_UnitTypesOnPath);
            s.m_Built.Give(e.m_BuiltThisPass);
            std::copy(s.m_Requests, s.m_Requests + kEconomyRequestNodes, e.m_RequestPool);
            e.m_NumRequestNodes = s.m_RequestNodes;
            std::memcpy(e.m_QueueHead, s.m_QueueHead, sizeof s.m_QueueHead);
            std::memcpy(e.m_QueueTail, s.m_QueueTail, sizeof s.m_QueueTail);
            for (int i = 0; i <= kWarPartyCount; ++i) {
                K_List<Unit*>& ranked = Party(*pAI, i).m_Ranked;
                // Emptied first, or members the loaded party already ranks would stand ahead of
                // the kept ones or appear twice.
                ranked.RemoveAll();
                for (uint32_t h : s.m_Ranked[i]) {
                    Unit* pUnit = GetUnitByHandle(h, 0);
                    // A missing unit stops the test instead of being skipped, since a shorter
                    // ranking would let the two games drift apart with no sign of the cause.
                    ASSERT_NE(pUnit, nullptr) << "ranked member " << h << " did not come back";
                    ranked.AddTail(pUnit);
                }
            }
        }
    }
};


namespace save_carry_over {

// A snapshot by value of global state outside the computer players; it can be taken from one game
// and given to the next, as it holds no pointers.
struct CarryOver {
    // In the order of Streams(), which is all that ties a kept state to its generator.
    std::vector<K_Random> m_Streams;
    float m_Target = 0.0f, m_Step = 0.0f;
    // The target, lightning and thunder timers, in that order.
    int32_t m_WeatherTimers[3] = {};
    uint32_t m_LastWeatherUpdate = 0;
    uint32_t m_LastHorseSpawn = 0, m_LastKind11Spawn = 0, m_LastKind30Spawn = 0, m_LastReactionPass = 0;
    uint32_t m_LastCreatureSpawn[kAmbientRowCount] = {};
    // Stays 0 for a player who had no list head at Take.
    int32_t m_IdleRound[kUnitPlayerCount] = {};

    // Take and Give pair streams by position here: the tenth entry, gWeatherRand, is kept at index
    // 9 and returned from there. A stream added to this list is carried over by both.
    static std::vector<K_Random*> Streams() {
        return {&gRand, &gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand, &gModelDisplayRand};
    }
    static CarryOver Take() {
        CarryOver c;
        // Copies the generator itself, so its place in the sequence is kept and not just a seed.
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
    // Belongs after the load and right before play goes on: the load seeds the streams again, and
    // a number drawn between this call and the next turn would shift the sequence.
    void Give() const {
        const std::vector<K_Random*> streams = Streams();
        // Both bounds are checked, so a default-made CarryOver leaves the streams alone, though
        // the weather and spawner values below are still overwritten with zeros.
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
        // A player without a list head in the loaded game is passed over, and the kept value is
        // dropped.
        for (int32_t player = 0; player < kUnitPlayerCount; ++player)
            if (UnitListHead* pHead = gUnitManager.GetJobListHead(player, 0)) pHead->m_RoundRobin = m_IdleRound[player];
    }
};

} // namespace save_carry_over
