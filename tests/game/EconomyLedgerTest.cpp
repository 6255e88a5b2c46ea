// A ledger of every thousandth of rice and water in a four-computer game on the demo level (clans
// 0 and 5): what the peasants take from fields, wells, natural sources and loads is, at the end
// of every turn, what they and their pack horses carry, what lies in loads, what was handed to
// the stocks, or what went where the rules send it (below a unit when whole units are handed
// over, dropped or poured; a harvest share that did not fit; water poured on fields and fires).
// The stocks get what was handed over, with the computer player's bonus, up to their limit; and
// every field loses exactly what its harvest ticks took. Twice the test stirs the game (parts of
// a unit put in the peasants' hands, loads dropped, buildings set on fire) so that each of those
// rules is met.
#include "SkirmishFixture.h"

#include "buildings/PlayerManager.h"
#include "k_standard/K_Fixed.h"
#include "units/EconomyLedger.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <cmath>
#include <map>
#include <sstream>

namespace skirmish_test {

namespace {

constexpr int kFlowCount = int(EconomyFlow::kPouredOnFire) + 1;

struct Ledger final : EconomyLedgerTap {
    // Per resource (0 water, 1 rice): thousandths by flow, taken from fields, handed over.
    uint64_t m_Flows[2][kFlowCount] = {};
    uint64_t m_FromFields = 0;
    uint64_t m_Handed[2] = {};
    // Per player and resource: whole units stored, by the hand-overs' own account.
    int64_t m_Stored[kMaxPlayers][2] = {};
    int64_t m_Bonus[2] = {};
    uint64_t m_OverLimit[2] = {};
    // This turn's 16.16 taken per field; ticks whose take broke the rule.
    std::map<uint32_t, int64_t> m_Removed;
    uint32_t m_Ticks = 0;
    std::string m_BadTick, m_BadBonus;

    void Flow(int32_t, int rice, EconomyFlow flow, uint64_t thousandths) override {
        m_Flows[rice ? 1 : 0][int(flow)] += thousandths;
    }
    void Harvest(int32_t, uint32_t field, uint32_t offered, int32_t removed) override {
        ++m_Ticks;
        m_FromFields += offered;
        m_Removed[field] += removed;
        // r x 10 thousandths to the carriers, r / 100 units (16.16) from the field.
        const int32_t take = FixedDiv(IntToFixed(int32_t(offered / 10u)), IntToFixed(100));
        if (offered % 10u || removed < 0 || removed > take)
            if (m_BadTick.empty())
                m_BadTick = "offered " + std::to_string(offered) + ", removed " + std::to_string(removed);
    }
    void Stored(int32_t player, int rice, uint32_t handed, int64_t bonus, uint32_t overLimit) override {
        const int r = rice ? 1 : 0;
        m_Handed[r] += uint64_t(handed) * 1000u;
        m_Bonus[r] += bonus;
        m_OverLimit[r] += overLimit;
        if (player >= 0 && player < kMaxPlayers) m_Stored[player][r] += int64_t(handed) + bonus - overLimit;
        // The computer player's bonus, when paid (not to a full store): handed x (1 + Intelligence
        // / 100), truncated.
        const Player* p = gPlayerManager.GetPlayer(player);
        const float intelligence = gPlayerServices->GetComputerIntelligence(player);
        const int64_t expected = int64_t(uint32_t(float(handed) * (1.0f + intelligence / 100.0f))) - handed;
        if (bonus != 0 && (!p || !p->IsComputer() || bonus != expected) && m_BadBonus.empty())
            m_BadBonus = "handed " + std::to_string(handed) + ": bonus " + std::to_string(bonus) + ", not " +
                         std::to_string(expected);
    }
    uint64_t Sinks(int r) const {
        uint64_t sum = m_Handed[r];
        for (int f = 0; f < kFlowCount; ++f)
            if (EconomyFlow(f) != EconomyFlow::kFromWell) sum += m_Flows[r][f];
        return sum;
    }
    uint64_t Sources(int r) const {
        return m_Flows[r][int(EconomyFlow::kFromWell)] + (r ? m_FromFields : 0);
    }
};

uint32_t LoadThousandths(const Object& o) {
    return uint32_t((uint64_t(uint32_t(o.GetAmount())) * 1000u) >> 16);
}

// What lies about the world: carried (peasants and horses) and in loads, per resource; each
// unit's carried amounts by handle; each field's amount.
struct Holdings {
    uint64_t m_Carried[2] = {}, m_InLoads[2] = {};
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_ByUnit; // water, rice
    std::map<uint32_t, std::pair<int32_t, int32_t>> m_Fields;   // amount, maximum (16.16)
};

Holdings Look() {
    Holdings h;
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
            h.m_Carried[0] += p->GetWater();
            h.m_Carried[1] += p->GetRice();
            h.m_ByUnit[p->GetHandle()] = {p->GetWater(), p->GetRice()};
        }
    }
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor)) {
        if (o->m_Removed) continue;
        if (o->IsRiceLoad()) h.m_InLoads[1] += LoadThousandths(*o);
        else if (o->IsWaterLoad()) h.m_InLoads[0] += LoadThousandths(*o);
        else if (o->IsRiceField())
            h.m_Fields[o->GetHandle()] = {o->GetAmount(),
                                          o->m_pTypeRecord ? IntToFixed(o->m_pTypeRecord->m_MaxAmount) : 0};
    }
    return h;
}

// What the demo's round numbers never give: every peasant carrying something gets 333
// thousandths more (its capacity permitting; counted as put in), so that parts of a unit reach
// the hand-overs, the pours and the harvest's capacity; every third of them drops what it and its
// pack horse carry where they stand; each player's first complete building catches fire.
void Disturb(uint32_t turn, uint64_t injected[2]) {
    uint32_t carriers = 0;
    for (int32_t player = 0; player < 4; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
            if (!p->IsPeasant() || p->IsDeadOrDying() || (!p->GetRice() && !p->GetWater())) continue;
            const uint32_t rice = p->GetRice(), water = p->GetWater();
            if (rice) p->SetRice(rice + 333u);
            if (water) p->SetWater(water + 333u);
            injected[1] += p->GetRice() - rice;
            injected[0] += p->GetWater() - water;
            if (++carriers % 3 == 0) {
                p->DropRice();
                p->DropWater();
            }
        }
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b;
             b = gBuildingManager.GetNextPlayerBuilding(player, at))
            if (b->IsComplete() && !b->IsDestroyed()) {
                b->SetFireAmount(turn == 1000 ? 0.4f : 0.7f);
                break;
            }
    }
}

} // namespace

TEST_F(FourComputers, ALedgerAccountsForEveryThousandthOfRiceAndWater) {
    constexpr uint32_t kTurns = 4000;
    gAIPlayerProfileManager.Load();
    StartFour();
    Ledger ledger;
    gEconomyLedgerTap = &ledger;
    const Holdings start = Look();
    Holdings last = start;
    uint32_t collected[kMaxPlayers][2] = {};
    for (int32_t player = 0; player < kMaxPlayers; ++player) {
        collected[player][0] = gPlayerManager.GetStat(player, kStatWaterCollected);
        collected[player][1] = gPlayerManager.GetStat(player, kStatRiceCollected);
    }
    uint64_t goneWithUnits[2] = {}, injected[2] = {};
    std::string mismatch, fieldMismatch;
    std::vector<uint32_t> values;
    uint32_t turn = 0;
    while (turn < kTurns && mismatch.empty() && gInGameMarker.IsSet()) {
        values = Play(++turn, {100}, values);
        if (values.size() < turn) break;
        if (turn == 1000 || turn == 2000) Disturb(turn, injected);
        const Holdings now = Look();
        // A unit gone from the game takes what it carried (a dying peasant drops its loads first).
        for (const auto& [handle, carried] : last.m_ByUnit)
            if (!now.m_ByUnit.count(handle)) {
                goneWithUnits[0] += carried.first;
                goneWithUnits[1] += carried.second;
            }
        for (int r = 0; r < 2 && mismatch.empty(); ++r) {
            const uint64_t in = start.m_Carried[r] + start.m_InLoads[r] + ledger.Sources(r) + injected[r];
            const uint64_t out = now.m_Carried[r] + now.m_InLoads[r] + ledger.Sinks(r) + goneWithUnits[r];
            if (in != out) {
                std::ostringstream text;
                text << "turn " << turn << ", " << (r ? "rice" : "water") << ": taken " << ledger.Sources(r)
                     << " (fields " << ledger.m_FromFields << ") + at the start " << start.m_Carried[r] << " carried, "
                     << start.m_InLoads[r] << " in loads; now " << now.m_Carried[r] << " carried, " << now.m_InLoads[r]
                     << " in loads, " << ledger.m_Handed[r] << " handed over, " << goneWithUnits[r]
                     << " with units gone; flows";
                for (int f = 0; f < kFlowCount; ++f) text << " " << ledger.m_Flows[r][f];
                text << "; off by " << int64_t(in) - int64_t(out);
                mismatch = text.str();
            }
        }
        // Each field lost what its ticks took; anything else is growth of whole units, or up to
        // its maximum.
        for (const auto& [handle, field] : now.m_Fields) {
            const auto before = last.m_Fields.find(handle);
            if (before == last.m_Fields.end()) continue;
            const auto removed = ledger.m_Removed.find(handle);
            const int64_t taken = removed == ledger.m_Removed.end() ? 0 : removed->second;
            const int64_t grown = int64_t(field.first) - before->second.first + taken;
            if ((grown < 0 || (grown % 65536 != 0 && field.first != field.second)) && fieldMismatch.empty())
                fieldMismatch = "turn " + std::to_string(turn) + ": a field went from " +
                                std::to_string(before->second.first) + " to " + std::to_string(field.first) +
                                " with " + std::to_string(taken) + " taken";
        }
        ledger.m_Removed.clear();
        last = now;
    }
    gEconomyLedgerTap = nullptr;
    int64_t stored[2] = {};
    std::string stockMismatch;
    for (int32_t player = 0; player < kMaxPlayers; ++player)
        for (int r = 0; r < 2; ++r) {
            const uint32_t now = gPlayerManager.GetStat(player, r ? kStatRiceCollected : kStatWaterCollected);
            stored[r] += ledger.m_Stored[player][r];
            if (int64_t(now - collected[player][r]) != ledger.m_Stored[player][r] && stockMismatch.empty())
                stockMismatch = "player " + std::to_string(player) + (r ? " rice" : " water") + ": collected " +
                                std::to_string(now - collected[player][r]) + ", stored by the hand-overs " +
                                std::to_string(ledger.m_Stored[player][r]);
        }
    const uint32_t played = turn;
    EndGame();
    gAIPlayerProfileManager.Reset();
    std::printf("%u turns, %u harvest ticks: rice from fields %llu, water drawn %llu; handed over rice %llu, water "
                "%llu (thousandths); stored rice %lld, water %lld (bonus %lld, %lld; over the limit %llu, %llu); "
                "below a unit lost rice %llu, water %llu; poured on fields %llu, on fires %llu; gone with units "
                "%llu, %llu\n",
                played, ledger.m_Ticks, (unsigned long long)ledger.m_FromFields,
                (unsigned long long)ledger.m_Flows[0][int(EconomyFlow::kFromWell)],
                (unsigned long long)ledger.m_Handed[1], (unsigned long long)ledger.m_Handed[0], (long long)stored[1],
                (long long)stored[0], (long long)ledger.m_Bonus[1], (long long)ledger.m_Bonus[0],
                (unsigned long long)ledger.m_OverLimit[1], (unsigned long long)ledger.m_OverLimit[0],
                (unsigned long long)ledger.m_Flows[1][int(EconomyFlow::kBelowUnitLost)],
                (unsigned long long)ledger.m_Flows[0][int(EconomyFlow::kBelowUnitLost)],
                (unsigned long long)ledger.m_Flows[0][int(EconomyFlow::kPouredOnField)],
                (unsigned long long)ledger.m_Flows[0][int(EconomyFlow::kPouredOnFire)],
                (unsigned long long)goneWithUnits[1], (unsigned long long)goneWithUnits[0]);
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(fieldMismatch, "");
    EXPECT_EQ(stockMismatch, "");
    EXPECT_EQ(ledger.m_BadTick, "");
    EXPECT_EQ(ledger.m_BadBonus, "");
    // The economy ran: fields harvested, water drawn, both handed over, the computer's bonus paid.
    EXPECT_GE(played, 2000u) << "the game ended early";
    EXPECT_GT(ledger.m_Ticks, 100u);
    EXPECT_GT(ledger.m_Flows[0][int(EconomyFlow::kFromWell)], 0u);
    EXPECT_GT(ledger.m_Handed[0], 0u);
    EXPECT_GT(ledger.m_Handed[1], 0u);
    EXPECT_GT(ledger.m_Bonus[0] + ledger.m_Bonus[1], 0);
    EXPECT_GT(injected[0] + injected[1], 0u);
    EXPECT_GT(ledger.m_Flows[1][int(EconomyFlow::kBelowUnitLost)] + ledger.m_Flows[0][int(EconomyFlow::kBelowUnitLost)], 0u);
    EXPECT_GT(ledger.m_Flows[0][int(EconomyFlow::kPouredOnFire)], 0u);
}

} // namespace skirmish_test
