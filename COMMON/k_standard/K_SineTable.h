#pragma once
// Sines by tenths of a degree for projectiles, the terrain and the free-position search: one
// table of 4500 floats (0 to 449.9 degrees) filled once at start-up; the cosine reads it 900
// entries further on. Main thread only.

void InitSineTable(); // fills the table on the first call; later calls do nothing

// Any integer angle in tenths of a degree, reduced mathematically modulo 3600 (-1 reads entry
// 3599). Both read 0 before InitSineTable.
float SinTenthDegrees(int tenths);
float CosTenthDegrees(int tenths);
