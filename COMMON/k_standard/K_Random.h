#pragma once
// One random stream: the MT19937 Mersenne Twister with its draw count. Every random draw of the
// simulation comes from a named stream of these (the game's streams are built by the frame),
// so the sequence must be the published generator's, bit for bit, on every peer.
// Seeding is the linear-congruential fill (seed | 1, then x 69069), not std::mt19937's.
#include <cstdint>

class K_Random {
public:
    K_Random(); // seeded with 12345

    void Seed(uint32_t seed); // also resets the draw count
    uint32_t NextUInt32();
    uint32_t NextBelow(uint32_t n); // draw mod n; 0 without drawing when n is 0
    // a + NextBelow(b - a + 1), inclusive at both ends; a without drawing when a = b. The range
    // width is taken as unsigned, so (3, 2) asks for NextBelow (0) and gives 3.
    int NextInRange(int a, int b);
    // a + draw x (b - a) / 4294967295 in double, rounded to float once: a and b both reachable.
    float NextFloat(float a, float b);

    uint32_t GetDrawCount() const { return m_DrawCount; }

private:
    static constexpr int kStateWords = 624;

    uint32_t Reload();

    uint32_t m_State[kStateWords];
    int32_t m_Next;       // index of the next word to hand out
    int32_t m_Left;       // words still available before the next reload
    uint32_t m_DrawCount; // NextUInt32 calls since the last seeding
};
