#pragma once
// Sines by tenths of a degree for projectiles, the terrain and the free-position search: one
// table of 4500 floats (0 to 449.9 degrees); the cosine reads it 900 entries further on. The
// table fills itself on the first read (once, safe from any thread), so a game played in a
// process that never ran the program's start-up reads the same values as one that did.

void InitSineTable(); // fills the table now if no read has yet; later calls do nothing

// Any integer angle in tenths of a degree, reduced mathematically modulo 3600 (-1 reads entry
// 3599).
float SinTenthDegrees(int tenths);
float CosTenthDegrees(int tenths);
