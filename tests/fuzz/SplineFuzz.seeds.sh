#!/usr/bin/env bash
# Seeds for SplineFuzz: a rotation spline and two position splines laid out field by field
# (little-endian words; floats given by their bit patterns).
# Usage: SplineFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"

u32() {
    local v=$1
    printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
    printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}
repeat() { # count word
    local i
    for ((i = 0; i < $1; i++)); do u32 "$2"; done
}
one=0x3f800000 half=0x3f000000 four=0x40800000 root_half=0x3f3504f3

# Rotation spline, mode 2: the identity and a quarter turn about z, tangents 0.
{
    u32 101; u32 2; u32 1000; u32 2
    u32 0; u32 $one; repeat 3 0; repeat 12 0; u32 0; u32 0; u32 $one; u32 0; repeat 3 0
    u32 1; u32 $root_half; repeat 2 0; u32 $root_half; repeat 12 0
    u32 0; u32 0; u32 0x3f6c835e; u32 0x3ec3ef15; repeat 3 0
} >"$corpus/quat-two-keys"

# Position spline without tables: keys at x = 0 and 4, Catmull-Rom tangents 4.
{
    u32 101; u32 0; u32 1000; u32 $four; u32 0; u32 0; u32 2
    u32 0; u32 0; repeat 3 0; u32 $four; repeat 2 0; repeat 6 0; repeat 3 0
    u32 1; u32 $four; u32 $four; repeat 2 0; u32 $four; repeat 2 0; repeat 6 0; repeat 3 0
} >"$corpus/vector-two-keys"

# Position spline walked at constant speed: three keys, two tables of 100 entries.
{
    u32 101; u32 2; u32 1000; u32 $four; u32 1; u32 1; u32 2; u32 100
    repeat 100 $half; repeat 100 $one
    u32 3
    u32 0; u32 0; repeat 3 0; repeat 9 0; repeat 3 0
    u32 1; u32 $half; u32 $half; repeat 2 0; repeat 9 0; repeat 3 0
    u32 2; u32 $four; u32 $four; repeat 2 0; repeat 9 0; repeat 3 0
} >"$corpus/vector-tables"
