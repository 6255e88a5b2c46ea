#pragma once
// Writes UV-animation files (.uva) of versions 1 to 3 as LoadUvAnimation reads them: the u32
// version, the 48-byte animation block, then from version 2 the texture name in the engine
// string's stored form and from version 3 the rotation. Used by `kdata uva`, by tests and by
// fuzz seeds. Needs nothing but the standard library and the material writer's string form.
#include <cstdint>
#include <string>
#include <vector>

struct UvaSource {
    uint32_t version = 3;
    uint32_t frameCount = 1;
    uint32_t columns = 1;
    float uGap = 0.0f;
    float vGap = 0.0f;
    uint8_t playMode = 0;
    uint8_t padding[3] = {};
    uint32_t triangleFrames = 0;
    float secondsPerFrame = 0.0f;
    float uOrigin = 0.0f;
    float vOrigin = 0.0f;
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    uint32_t startMode = 0;
    std::string texture;   // version 2 and later; empty is written as a string without text
    uint32_t rotation = 0; // version 3 and later
};

class UvaWriter {
public:
    static std::vector<uint8_t> Build(const UvaSource& source);
};
