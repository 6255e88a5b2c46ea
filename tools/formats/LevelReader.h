#pragma once
// Reads a level file of any version from 0.49 on back into the writer's source, field by field
// and without interpreting anything, so that the data tool can show every stored word and build
// the same bytes again. Sector maps and camera-path splines are kept as their stored bytes (their
// lengths found by the engine's own readers).
#include "formats/LevelWriter.h"

class K_String;

// 1 when the whole file was read into out; 0 after reporting a refusal (path, check, offset)
// for a short or malformed file, a version outside 0.49 and later, or bytes after the end.
int ReadLevelSource(const K_String& path, LevelSource& out);
