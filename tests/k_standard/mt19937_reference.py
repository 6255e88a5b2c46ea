#!/usr/bin/env python3
"""Expected values for K_RandomTest.cpp, from the published 1998 MT19937 generator.

Written from the 1998 reference (sgenrand's 69069 linear congruential fill, genrand's
recurrence and tempering), independently of the engine's code. The engine seeds with
seed | 1, so sgenrand is called with that value. Run it and paste the output into the test.
"""
import struct

N, M = 624, 397
MATRIX_A = 0x9908B0DF
UPPER_MASK, LOWER_MASK = 0x80000000, 0x7FFFFFFF
MAG01 = (0, MATRIX_A)


class MT1998:
    def __init__(self, seed):
        # sgenrand: mt[0] = seed, mt[i] = 69069 * mt[i-1] mod 2^32
        self.mt = [0] * N
        self.mt[0] = seed & 0xFFFFFFFF
        for i in range(1, N):
            self.mt[i] = (69069 * self.mt[i - 1]) & 0xFFFFFFFF
        self.mti = N

    def genrand(self):
        mt = self.mt
        if self.mti >= N:
            for kk in range(N - M):
                y = (mt[kk] & UPPER_MASK) | (mt[kk + 1] & LOWER_MASK)
                mt[kk] = mt[kk + M] ^ (y >> 1) ^ MAG01[y & 1]
            for kk in range(N - M, N - 1):
                y = (mt[kk] & UPPER_MASK) | (mt[kk + 1] & LOWER_MASK)
                mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ MAG01[y & 1]
            y = (mt[N - 1] & UPPER_MASK) | (mt[0] & LOWER_MASK)
            mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ MAG01[y & 1]
            self.mti = 0
        y = mt[self.mti]
        self.mti += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


def engine_stream(seed):
    return MT1998(seed | 1)


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def main():
    # Sanity check of this script against the 1998 reference output for sgenrand(4357).
    ref = MT1998(4357)
    print('// sgenrand(4357) first outputs:', [ref.genrand() for _ in range(3)])

    print('// seed: draws 1-4, then draws 624, 625 and 1249')
    for seed in (12345, 0, 1, 4357, 0xFFFFFFFE, 0x80000000):
        g = engine_stream(seed)
        draws = [g.genrand() for _ in range(1249)]
        picked = draws[:4] + [draws[623], draws[624], draws[1248]]
        print('    {0x%08Xu, {%s}},' % (seed, ', '.join('0x%08Xu' % v for v in picked)))

    print('// NextBelow (n) on a fresh seed-12345 stream, one call each in order')
    g = engine_stream(12345)
    for n in (1, 2, 7, 100, 0x80000000, 0xFFFFFFFF):
        print('    {%du, %du},' % (n, g.genrand() % n))

    print('// NextInRange (a, b) on a fresh seed-777 stream, one call each in order')
    g = engine_stream(777)
    for a, b in ((-5, 5), (0, 1), (-2147483648, -2147483647), (10, 20), (2147483646, 2147483647),
                 (-1000000, 1000000)):
        width = (b - a + 1) & 0xFFFFFFFF
        r = g.genrand() % width
        v = (a + r) & 0xFFFFFFFF
        if v >= 0x80000000:
            v -= 0x100000000
        print('    {%d, %d, %d},' % (a, b, v))

    print('// NextFloat (a, b) on a fresh seed-2024 stream, one call each in order (result bits)')
    g = engine_stream(2024)
    for a, b in ((0.0, 1.0), (-3.5, 2.25), (100.0, 100.5), (1.0, -1.0), (0.1, 0.3)):
        a32, b32 = f32(a), f32(b)
        d = b32 - a32                      # double difference of the two floats
        u = float(g.genrand())
        v = f32(a32 + (u * d) / 4294967295.0)
        print('    {%sf, %sf, 0x%08Xu},  // %r' % (repr(a32), repr(b32), f32_bits(v), v))


if __name__ == '__main__':
    main()
