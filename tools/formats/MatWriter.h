#pragma once
// Writes material files (.mat) of every version as K_Material::Load reads them: a u32 version,
// then the fields of that version in their stored order, names in the engine string's stored
// form (form byte 0, u32 size in UTF-16 units with the terminator, the units). Used by
// `kdata mat` and by tests and fuzz seeds for their fixtures. Needs nothing but the standard
// library, so throw-away seed programs can compile it on its own.
#include <cstdint>
#include <string>
#include <vector>

struct MatStageSource {
    uint32_t wordA = 0x36810044;
    uint32_t wordB = 0;
    std::string texture; // written only when the stage's mask bit is set
};

// Every field any version stores; a version writes the ones it has and ignores the rest.
struct MatSource {
    uint32_t version = 6;
    std::string name; // UTF-8; empty is written as a string without text (size 0)
    uint32_t textureFactor = 0xFFFFFFFF; // version 6
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t ambient = 0xFFFFFFFF;
    uint32_t specular = 0;
    uint32_t emissive = 0xFF000000;
    float power = 0.0f;
    // Versions 1, 2 and 4.
    uint32_t minFilter = 2;
    uint32_t magFilter = 2;
    uint32_t flags = 0;      // bit 0: a texture name follows
    std::string texture;     // written when flags bit 0 is set
    uint32_t addressing = 3; // versions 2 and 4
    uint32_t unused = 0;     // versions 2 and 4: stored, never read for anything
    // Versions 4, 5 and 6.
    uint32_t diffuseSource = 1;
    uint32_t ambientSource = 1;
    uint32_t specularSource = 2;
    uint32_t emissiveSource = 0;
    // Versions 5 and 6.
    uint32_t stageMask = 0;
    MatStageSource stages[8];
};

class MatWriter {
public:
    // The whole file. A version outside 1-6 writes only the version word (version 3 stores
    // nothing else either).
    static std::vector<uint8_t> Build(const MatSource& source);
    // The stored string form of UTF-8 text.
    static void AppendString(std::vector<uint8_t>& out, const std::string& utf8);
    static void AppendU32(std::vector<uint8_t>& out, uint32_t value);
    static void AppendF32(std::vector<uint8_t>& out, float value);

    // Writes the bytes to a native (Linux) path, replacing any file there.
    static bool WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                          std::string* error = nullptr);
};
