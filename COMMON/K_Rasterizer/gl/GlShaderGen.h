#pragma once
// Shader generation for the fixed-function pipeline the engine was written against. The device
// reduces its render, stage and light state to a GlShaderKey; each distinct key gets one GLSL
// program (vertex transform and lighting, the texture-stage cascade, specular add, fog, alpha
// test), kept in the device's cache. Values that change without changing the code (matrices,
// colours, light parameters) are uniforms.
#include <cstdint>
#include <cstring>
#include <string>

constexpr int kGlMaxStages = 8;
constexpr int kGlMaxLights = 8;

struct GlStageKey {
    uint8_t colorOp;   // device operation numbers (1 disable ... 24 dot product 3)
    uint8_t colorArg1; // argument with its complement (0x10) and alpha-replicate (0x20) bits
    uint8_t colorArg2;
    uint8_t alphaOp;
    uint8_t alphaArg1;
    uint8_t alphaArg2;
    uint8_t texCoordSet; // coordinate set of the vertex (0-7)
    uint8_t texGen;      // 0 from the vertex, 1 view normal, 2 view position, 3 reflection
    uint8_t hasTexture;  // 0: the stage samples opaque white
    uint8_t pad[3];
};

// Plain bytes, compared and hashed as such: every byte (padding included) is set.
struct GlShaderKey {
    uint8_t preTransformed;
    uint8_t hasNormal;
    uint8_t hasDiffuse;
    uint8_t hasSpecular;
    uint8_t texCount;
    uint8_t lighting;
    uint8_t specularEnable;
    uint8_t localViewer;
    uint8_t normalizeNormals;
    uint8_t flat;
    uint8_t fogKind;    // 0 none, 1 vertex specular alpha, 2 vertex fog from depth, 3 pixel fog
    uint8_t fogMode;    // 1 exp, 2 exp2, 3 linear
    uint8_t alphaFunc;  // 0 alpha test off, else the comparison 1-8
    uint8_t stageCount; // stages before the first disabled one
    uint8_t pad[2];
    uint8_t lightTypes[kGlMaxLights]; // 0 unused, 1 point, 2 spot, 3 directional
    uint8_t sources[4]; // diffuse, ambient, specular, emissive: 0 material, 1 diffuse, 2 specular
    GlStageKey stages[kGlMaxStages];

    GlShaderKey() { std::memset(this, 0, sizeof(*this)); }
    bool operator==(const GlShaderKey& other) const {
        return std::memcmp(this, &other, sizeof(*this)) == 0;
    }
};

struct GlShaderKeyHash {
    size_t operator()(const GlShaderKey& key) const {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key);
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(key); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

// Vertex attribute slots the generated code binds.
enum GlAttribute : unsigned {
    kGlAttribPosition = 0,
    kGlAttribNormal = 1,
    kGlAttribDiffuse = 2,
    kGlAttribSpecular = 3,
    kGlAttribTex0 = 4, // sets 0-7 at 4-11
};

void GlGenerateShaders(const GlShaderKey& key, std::string& vertexSource,
                       std::string& fragmentSource);
