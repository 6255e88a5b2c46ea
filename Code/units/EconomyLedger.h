#pragma once
// Where rice and water enter the peasants' hands and where they leave the game's count: a tap
// that a ledger installs to follow every thousandth. The game never installs one and nothing it
// answers reaches the game; with none installed the calls cost a null test.
//
// Amounts are thousandths of a unit. What lies in loads, what peasants and pack horses carry and
// what the players store can be read from the game itself; the tap names only the moves that
// leave no trace there.
#include <cstdint>

enum class EconomyFlow : int32_t {
    kFromWell,        // drawn at a well or a natural source into a carrier
    kHarvestClamped,  // a harvest tick's share that did not fit the carrier
    kBelowUnitLost,   // what is below one unit when whole units are handed over, dropped or poured
    kLoadLeftLost,    // less than a unit left in a load after a pick-up: the load is gone
    kLoadRounding,    // a load's rest stored back in 16.16 and read again in thousandths
    kNoLoadMade,      // whole units dropped while the object pool was full
    kNoOwner,         // handed over to a building without a player
    kPouredOnField,   // whole units of water poured on a rice field
    kPouredOnFire,    // water poured on a burning building
};

class EconomyLedgerTap {
public:
    virtual ~EconomyLedgerTap() {}
    virtual void Flow(int32_t player, int rice, EconomyFlow flow, uint64_t thousandths) = 0;
    // A harvest tick: `offered` thousandths given to the carriers, `removed` (16.16) taken from the
    // field (after the clamp at 0).
    virtual void Harvest(int32_t player, uint32_t field, uint32_t offered, int32_t removed) = 0;
    // Whole units handed to `player`'s stock (`handed`), the computer player's bonus on them and
    // what did not fit below the storage limit; `stored` = handed + bonus - over the limit.
    virtual void Stored(int32_t player, int rice, uint32_t handed, int64_t bonus, uint32_t overLimit) = 0;
};

// Null unless a ledger follows the game.
extern EconomyLedgerTap* gEconomyLedgerTap;

inline void NoteEconomyFlow(int32_t player, int rice, EconomyFlow flow, uint64_t thousandths) {
    if (gEconomyLedgerTap && thousandths) gEconomyLedgerTap->Flow(player, rice, flow, thousandths);
}
