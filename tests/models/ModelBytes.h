#pragma once
// Model files laid out by hand, byte by byte, for the tests: independent of the writer, so a
// layout fault shared by the writer and the readers shows. Each builder takes the few values a
// test wants to break.
#include "k_standard/K_File.h"
#include "support/TempDir.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace model_test {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
    Bytes& F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    Bytes& U16(uint16_t v) {
        b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes& Wide(const char* ascii) { // form 0, size with terminator, UTF-16 units
        b.push_back(0);
        const uint32_t n = uint32_t(std::strlen(ascii));
        U32(n + 1);
        for (uint32_t i = 0; i <= n; ++i) U16(uint8_t(ascii[i]));
        return *this;
    }
    Bytes& Narrow(const char* ascii) { // form 1, bytes with terminator
        b.push_back(1);
        const uint32_t n = uint32_t(std::strlen(ascii));
        U32(n + 1);
        for (uint32_t i = 0; i <= n; ++i) b.push_back(uint8_t(ascii[i]));
        return *this;
    }
    Bytes& Raw(std::initializer_list<uint8_t> raw) {
        b.insert(b.end(), raw);
        return *this;
    }
    Bytes& Bits(uint32_t bitCount, std::initializer_list<uint32_t> words, uint32_t setCount) {
        U32(1).U32(setCount).U32(bitCount);
        for (uint32_t w : words) U32(w);
        return *this;
    }
    size_t Size() const { return b.size(); }
};

// What the hand-made definition may break.
struct DefinitionFaults {
    uint32_t version = 301;
    uint32_t childVersion = 101;
    uint32_t eventVersion = 100;
    uint32_t eventLength = 6;
    uint32_t eventOffset = 2;
    uint32_t eventDataBytes = 8;
    uint32_t variantEvent = 0;
    uint32_t animationCount = 1;
    uint32_t kindCount = 3;
    uint32_t effectCount = 2; // written as count 7; version 301 stores no effect records
    bool narrowSkinName = true;
};

// A version 301 (or 300) definition: one animation with one variant, one child, an attach-point
// table with kinds (2, 0, 1), two levels of detail, one marker, one event over 8 data bytes and
// one material set.
inline std::vector<uint8_t> HandDefinition(const DefinitionFaults& f = {}) {
    Bytes d;
    d.U32(f.version).I32(7).Wide("walker");
    // Name index: a block of one name and one value.
    Bytes block;
    block.U32(1).U32(6).U16('a').U16('b').U16(0);
    d.U32(uint32_t(block.Size()));
    d.b.insert(d.b.end(), block.b.begin(), block.b.end());
    d.U32(1).U32(77);
    const uint32_t counts[13] = {f.animationCount, 1, 1, 1, 1, 9, f.effectCount, 9,
                                 f.eventDataBytes,  2, 1, 1, 4};
    for (uint32_t i = 0; i < (f.version == 300 ? 12u : 13u); ++i) d.U32(counts[i]);
    d.Wide("walker.jnt");
    d.Wide("walker.msh");
    if (f.narrowSkinName) {
        d.Narrow("walker.skn");
    } else {
        d.Wide("walker.skn");
    }
    // Animation 100: loops, one variant.
    d.U32(100).I32(-5).I32(6).U32(3).U32(1).U32(1);
    d.U32(100).I32(11).I32(0).I32(12).I32(-1).U32(3); // variant: clip 0, no mesh animation, weight 3
    d.U32(1).U32(f.variantEvent);                       // events
    d.U32(2).U32(0).U32(5);                             // markers (the 5 is only stored)
    d.Bits(1, {1}, 1);                                  // child set
    d.U32(0);                                           // effect set absent
    d.U32(0).Bits(40, {0x80000001u, 0x1u}, 3);          // set C absent, set D
    // Child.
    d.U32(f.childVersion).Wide("sword.mdf").I32(1).I32(1).I32(4).I32(2).I32(0).I32(-1).I32(0);
    d.I32(8).U32(9);
    if (f.childVersion >= 102) d.U32(1);
    if (f.childVersion >= 103) d.I32(2);
    d.Bits(2, {3}, 2); // LOD mask: both levels
    if (f.childVersion >= 101) d.U32(0).U32(2).I32(-3).I32(4);
    // Attach points: kinds (2, 0, 1).
    d.U32(100).U32(f.kindCount);
    const uint32_t perKind[3] = {2, 0, 1};
    for (uint32_t k = 0; k < f.kindCount && k < 3; ++k) d.U32(perKind[k]);
    for (int p = 0; p < 3; ++p) {
        d.U32(100).I32(p == 2 ? 1 : 0).I32(p).I32(-1).U32(p == 2);
        for (int i = 0; i < 10; ++i) d.F32(float(p * 10 + i) * 0.5f);
    }
    d.I32(0).I32(-1); // LOD meshes
    d.U32(100).I32(1).I32(2).I32(3).Wide("hit").I32(4).F32(0.25f);
    // Event, then its data block.
    d.U32(f.eventVersion).I32(-1).I32(-2).I32(-3).I32(-4).F32(0.5f).U32(f.eventLength).U32(f.eventOffset);
    if (f.eventVersion == 101) d.U32(0);
    for (uint32_t i = 0; i < f.eventDataBytes; ++i) d.b.push_back(uint8_t(0xA0 + i));
    // Material set: two levels, two names.
    d.U32(100).U32(2).U32(2).I32(0).I32(1).Wide("skin_a").Wide("skin_b");
    return d.b;
}

// A mesh of one triangle over three vertices sharing two positions, with one vertex animation
// of two frames moving the positions.
struct MeshFaults {
    uint32_t triangleIndex = 2;
    uint32_t posIndex = 1;
    uint32_t shareCount = 2;
    uint32_t animatedPositions = 2;
    uint32_t frameCount = 2;
    uint32_t thirdShared = 2; // the vertex listed third among the position entries' vertices
};

inline std::vector<uint8_t> HandMesh(const MeshFaults& f = {}) {
    Bytes m;
    m.U32(1).Wide("tri").Wide("tri.mat");
    m.U32(1).U32(1).U32(3);                          // A, T, V
    m.U32(2).U32(0).U32(1).U32(0);                   // P, N, C, U
    m.U32(f.animatedPositions).U32(0).U32(0).U32(0); // P' ...
    m.F32(0).F32(0).F32(0).F32(1).F32(2).F32(3);     // positions
    m.F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).U32(0x80402010); // colour
    m.U16(0).U16(1).U16(uint16_t(f.triangleIndex));
    m.U32(0).U32(f.posIndex).U32(1); // position indices
    m.U32(0).U32(0).U32(0);          // colour indices
    m.U32(1).U32(f.shareCount);      // positions: entry 0 one vertex, entry 1 two
    m.U32(0).U32(1).U32(f.thirdShared);
    m.U32(3).U32(0).U32(1).U32(2);   // colours: all three share entry 0
    m.Wide("wave").U32(f.frameCount).U32(0x10101).F32(2.0f);
    for (uint32_t i = 0; i < f.frameCount; ++i) m.F32(float(i));
    for (uint32_t fr = 0; fr < f.frameCount; ++fr)
        for (uint32_t e = 0; e < f.animatedPositions; ++e) m.F32(float(fr)).F32(float(e)).F32(9);
    return m.b;
}

// Three joints in a chain, one clip moving the root from (0,0,0) to (2,0,0).
struct JointFaults {
    uint32_t jointCount = 3;
    uint32_t rootIndex = 0;
    int32_t lastParent = 1;
    uint32_t rootKeys = 2;
};

inline std::vector<uint8_t> HandJoints(const JointFaults& f = {}) {
    Bytes j;
    j.U32(101).U32(f.jointCount).U32(2).U32(1).U32(f.rootIndex);
    j.U32(5).U32(6);
    for (uint32_t i = 0; i < f.jointCount; ++i) j.F32(float(i)).F32(0).F32(0);
    for (uint32_t i = 0; i < f.jointCount; ++i) j.F32(0).F32(float(i)).F32(0);
    for (uint32_t i = 0; i < f.jointCount; ++i) j.F32(1).F32(0).F32(0).F32(0);
    const char* names[3] = {"root", "arm", "hand"};
    for (uint32_t i = 0; i < f.jointCount; ++i)
        j.Wide(names[i % 3]).U32(i == 2 ? 8 : 0).I32(i == 0 ? -1 : i == 2 ? f.lastParent : 0).U32(0).U32(i);
    j.Wide("walk").F32(1.5f);
    for (uint32_t i = 0; i < f.jointCount; ++i) {
        if (i == 0) {
            j.U32(f.rootKeys).U32(1).U32(0);
            for (uint32_t k = 0; k < f.rootKeys; ++k) j.F32(float(k));
            for (uint32_t k = 0; k < f.rootKeys; ++k) j.F32(2.0f * float(k)).F32(0).F32(0);
        } else {
            j.U32(0).U32(0).U32(0);
        }
    }
    return j.b;
}

struct SkinFaults {
    uint32_t secondFirst = 1;
    uint32_t influenceJoint = 1;
};

// Two positions: the first without influences, the second with two.
inline std::vector<uint8_t> HandSkin(const SkinFaults& f = {}) {
    Bytes s;
    s.U32(1).U32(2).U32(3).U32(2);
    s.U32(0).U32(0).U32(f.secondFirst).U32(2);
    s.U32(0).F32(1.0f).U32(0).F32(0.25f).U32(f.influenceJoint).F32(0.75f);
    s.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    return s.b;
}

// Opens the bytes as a file on disk, so the readers see exactly these bytes.
class FileOfBytes {
public:
    explicit FileOfBytes(const std::vector<uint8_t>& bytes) : m_Scratch("model.bin") {
        m_Scratch.WriteBytes(bytes);
    }
    const char16_t* Path() const { return m_Scratch.Path(); }
    bool Open(K_File& file) const { return file.Open(m_Scratch.Path()) != 0; }

private:
    testing_support::ScratchFile m_Scratch;
};

} // namespace model_test
