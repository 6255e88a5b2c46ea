#pragma once
// Beams: coloured, untextured ribbons and tubes along a polyline (projectile trails, magic
// rays). A beam is a chain of segments, the head newest; every game turn each segment grows one
// turn older and takes its type's colour and width for its age, so a trail fades along its
// length and dies from its tail. The game's beam manager owns the one pool and builds the type
// table (from its data table: a seam until then; tests build their own tables).
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

struct BeamType { // 112 bytes as the game's table stores it
    uint32_t m_Id = 0;
    uint32_t m_Kind = 0;                 // 0 ribbon or tube, 1 strip
    float m_Start[5] = {1, 1, 1, 1, 1};  // red, BLUE, GREEN, alpha, width: blue before green
    int32_t m_AgeA = -1;                 // below 0: no stage A
    float m_StageA[5] = {1, 1, 1, 1, 1}; // red, green, blue, alpha, width
    int32_t m_AgeB = -1;
    float m_StageB[5] = {1, 1, 1, 1, 1};
    float m_End[5] = {1, 1, 1, 0, 1};
    uint32_t m_MaxAge = 10; // turns, and segments in a chain
    float m_Lifetime = 1.0f;
    uint32_t m_BlendMode = 0; // 0 alpha blending, 1 additive
    uint32_t m_Sides = 0;     // above 2: a tube of that many sides, else a flat ribbon
};
static_assert(sizeof(BeamType) == 112);

class BeamPool;
class Beam;
using BeamEndCallback = void (*)(void* pUserData, Beam* pBeam);

// Colour and width at one end of a segment.
struct BeamLook {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f, width = 1.0f;
};

struct BeamVertex { // format 0xC2: position, diffuse, specular
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
};

class Beam {
public:
    static constexpr uint32_t kAlive = 2;
    static constexpr uint32_t kDead = 0;

    Beam* Extend(const K_Vector3& point, uint32_t value); // the head to keep
    void GetCentre(K_Vector3& out) const;
    uint32_t GetChainLength() const;

    uint32_t m_Kind = 0;
    const BeamType* m_pType = nullptr;
    uint32_t m_TypeIndex = 0;
    uint32_t m_State = kDead;
    uint32_t m_Value = 0;
    Beam* m_pNewer = nullptr;
    Beam* m_pOlder = nullptr;
    BeamPool* m_pPool = nullptr;
    K_Vector3 m_A, m_B;
    K_Vector3 m_StripA, m_StripB; // a strip's second edge
    BeamLook m_LookA, m_LookB;
    float m_Fade = 1.0f;
    uint32_t m_Age = 0;
    uint32_t m_Updated = 0;
    uint32_t m_Drawn = 0;
    uint32_t m_LifetimeMs = 0;
    BeamEndCallback m_pfnEnd = nullptr;
    void* m_pUserData = nullptr;
};

class BeamPool {
public:
    static constexpr uint32_t kBeamCount = 400;
    static constexpr uint32_t kVertexCount = 2000;
    static constexpr uint32_t kIndexCount = 4000;

    BeamPool();
    ~BeamPool();
    BeamPool(const BeamPool&) = delete;
    BeamPool& operator=(const BeamPool&) = delete;

    int Init(const BeamType* pTypes, uint32_t count);
    void Free();
    // Null when the pool is full or the type index is not in the table.
    Beam* AddBeam(uint32_t typeIndex, const K_Vector3& point, BeamEndCallback pfnEnd,
                  void* pUserData, uint32_t value, float lifetime);
    void Update(uint32_t time);
    void Cull();
    void Release(Beam* pBeam);
    void RemoveAll();
    Beam* FirstVisible();
    Beam* NextVisible();
    // Draws every visible beam: alpha-blended ribbons and tubes, additive ones, then additive
    // strips with culling off. Once a frame, after Cull.
    void Render();

    static constexpr uint32_t kVertexFormat = 0xC2;
    // A colour as the vertices carry it: alpha x fade, red, green, blue, each x 255 truncated.
    static uint32_t Pack(const BeamLook& look, float fade);

    uint32_t GetActiveCount() const { return m_Active.GetCount(); }
    uint32_t GetFreeCount() const { return m_Free.GetCount(); }

    // The look at an age along a chain of n segments: piecewise linear between the start stage
    // (age 0), stages A and B at their ages (when not negative) and the end stage (age n).
    static BeamLook LookAt(const BeamType& type, float age, uint32_t n);

private:
    void End(Beam* pBeam);
    void AgeChain(Beam* pAny);
    void WriteTube(Beam* pHead);
    void WriteRibbon(Beam* pHead, const K_Vector3& eye);
    void WriteStrip(Beam* pHead);
    void FlushList();
    void FlushStrip();
    BeamVertex* Vertex(uint32_t index) { return reinterpret_cast<BeamVertex*>(m_pVertices) + index; }

    Beam* m_pBeams = nullptr;
    K_List<Beam*> m_Active{kBeamCount, 0};
    K_List<Beam*> m_Free{kBeamCount, 0};
    K_List<Beam*> m_Visible{kBeamCount, 0};
    uint8_t* m_pVertices = nullptr; // 20 bytes a vertex
    uint16_t* m_pIndices = nullptr;
    uint32_t m_PendingVertices = 0;
    uint16_t m_PendingIndices = 0;
    BeamType* m_pTypes = nullptr;
    uint32_t m_TypeCount = 0;
};
