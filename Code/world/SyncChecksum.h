#pragma once
// The running 32-bit checksum every simulation subsystem folds its synchronised state into
// (units, orders, buildings, objects, peasants, projectiles). Two 16-bit sums of little-endian
// words, folded back into 16 bits each: cheap enough to run over every unit every third turn.
// Peers compare the stored value of each game turn; the same bytes give the same value on every
// machine.
#include <cstdint>

// The checksum of `length` bytes continuing from `seed` (0 to start): chain it over many records
// by passing the previous result. Only length / 4 modulo 32768 whole words-pairs are summed (a
// range longer than 131,071 bytes wraps its pair count); the one to three tail bytes are taken as
// signed bytes.
uint32_t ComputeSyncChecksum(const void* pData, uint32_t length, uint32_t seed);
