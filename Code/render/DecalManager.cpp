/*
 * Runs a fixed pool of ground decals that fade, grow and expire on game time. DecalManager owns
 * the array and keeps plain pointers to its elements in a free and an active list. Creation sets
 * up the head of the free list, from a database row or from a bare material, and moves it to the
 * active list; UpdateAll moves finished decals back, and DrawAll draws through one shared
 * renderer. Decals read the database, detail level and terrain from gDecalManager, so those have
 * to be set before decals are created from rows.
 */
#include "render/DecalManager.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "render/MaterialManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/GlobalSlot.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

#include <cmath>
#include <new>

namespace decal_internal {
namespace {

constexpr float kDecalLift = 0.05f;

// Seconds to whole milliseconds, truncated, held to the signed range (a row's huge or
// non-finite time gives the nearest end instead of an undefined conversion).
int32_t DecalMs(float seconds) {
    const double ms = double(seconds) * 1000.0;
    // NaN fails the comparison too and is told apart by ms != ms, giving 0. In the normal case
    // 1.2345 seconds become 1234.
    if (!(ms > -2147483648.0)) return ms != ms ? 0 : INT32_MIN;
    if (ms >= 2147483647.0) return INT32_MAX;
    return int32_t(ms);
}

// Brings sums and differences of two 32-bit times, taken in 64 bits, back into range.
int32_t ClampDecalMs(int64_t ms) {
    if (ms < INT32_MIN) return INT32_MIN;
    if (ms > INT32_MAX) return INT32_MAX;
    return int32_t(ms);
}

} // namespace
} // namespace decal_internal

using namespace decal_internal;

// --- Decal ---------------------------------------------------------------------------------

Decal::Decal()
    : m_pMaterial(nullptr), m_StartTime(0), m_Finished(1), m_Type(-1), m_Alpha(1.0f),
      m_FullAlpha(1.0f), m_Width(0.0f), m_Height(0.0f), m_Rotation(0.0f), m_FadeInMs(0),
      m_VisibleMs(0), m_FadeOutMs(0), m_GrowStartMs(0), m_GrowEndMs(0), m_StartWidth(0.0f),
      m_StartHeight(0.0f), m_EndWidth(0.0f), m_EndHeight(0.0f), m_Tint(1.0f, 1.0f, 1.0f, 1.0f),
      m_FadeOnDetailDrop(0), m_RequiredDetail(0), m_InRenderGrid(0) {}

// Fills the decal from its row, with random variation. The three refusals, for a missing row, too
// low a detail level or the maturity setting, come before Init, so a refused decal has not entered
// the grid or taken a handle.
int Decal::Setup(int32_t type, const K_Matrix* pTarget) {
    const DatLoader* pDatabase = gDecalManager.GetDatabase();
    const Data_Decals* pRow = pDatabase ? pDatabase->FindDecalsRecord(type) : nullptr;
    if (!pRow) return 0;
    if (gDecalManager.GetDetailLevel() < pRow->m_DetailThreshold) return 0;
    if (!gDecalManager.GetMaturity() && pRow->m_Open20) return 0;
    Init(gMaterialManager.GetMaterialData(pRow->m_Material), 1);
    // Set before SetPosition below, which looks up the water rule by type.
    m_Type = type;
    const Data_GameLOD* pLod = pDatabase->FindGameLODRecord(int(gDecalManager.GetGlobalLOD()));
    const float lifetimeFactor = pLod ? pLod->m_DecalTimeFactor14 : 1.0f;
    const float fadeOutFactor = pLod ? pLod->m_DecalTimeFactor13 : 1.0f;

    float sizes[4] = {pRow->m_Extent[0], pRow->m_Extent[1], pRow->m_Extent[2], pRow->m_Extent[3]};
    const float sizeVariation = pRow->m_SizeVariation;
    // One random shift serves all four sizes; a variation of 2 gives -1 to 1.
    float d = gRand.NextFloat(0.0f, sizeVariation) - sizeVariation * 0.5f;
    // Raises the shift until no size falls below zero: sizes 1, 1, 3, 3 with a shift of -1.5 use
    // -1 and become 0, 0, 2, 2.
    for (float& size : sizes)
        if (size + d < 0.0f) d = -size;
    for (float& size : sizes) size += d;
    m_StartWidth = sizes[0];
    m_StartHeight = sizes[1];
    m_EndWidth = sizes[2];
    m_EndHeight = sizes[3];

    const float alphaVariation = pRow->m_OpacityVariation;
    float alpha = gRand.NextFloat(0.0f, alphaVariation) + pRow->m_Opacity - alphaVariation * 0.5f;
    m_FullAlpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);

    const float lifetime = pRow->m_Open14;
    const float lifetimeVariation = pRow->m_Open14Variation;
    float t = gRand.NextFloat(0.0f, lifetimeVariation) - lifetimeVariation * 0.5f;
    // Keeps the varied lifetime from going below zero.
    if (t + lifetime < 0.0f) t = -lifetime;

    m_FadeInMs = DecalMs(pRow->m_Open12);
    m_FadeOutMs = DecalMs(fadeOutFactor * pRow->m_Open13);
    // The lifetime includes the fade-out: 10 s with a 2 s fade-out stays visible for 8000 ms. A
    // fade-out longer than the lifetime makes this negative, and the decal starts partly faded: 1
    // s with a 3 s fade-out begins at a third of its alpha.
    m_VisibleMs = ClampDecalMs(int64_t(DecalMs((t + lifetime) * lifetimeFactor)) - m_FadeOutMs);
    m_GrowStartMs = DecalMs(pRow->m_Open8);
    m_GrowEndMs = DecalMs(pRow->m_Open9);
    m_RequiredDetail = pRow->m_DetailThreshold;
    m_FadeOnDetailDrop = pRow->m_Open19 != 0.0f;

    // Comes after the times are set, because SetSize looks at m_FadeOutMs. For a row without
    // fade-out it also sets the end size, so such a decal keeps its start size.
    SetSize(m_StartWidth, m_StartHeight);
    if (pTarget) {
        K_Vector3 at;
        pTarget->GetTranslation(at);
        SetPosition(at.x, at.y);
    }
    if (!pRow->m_RotationFromPlacer) {
        m_Rotation = gRand.NextFloat(-0.5f, 0.5f) * pRow->m_RotationVariation + pRow->m_Rotation;
    } else if (pTarget) {
        // The second matrix row is the target's y axis, flattened to the ground.
        float fx = pTarget->m[1][0], fy = pTarget->m[1][1];
        const float length = std::sqrt(fx * fx + fy * fy);
        if (length > 0.0f) {
            fx /= length;
            fy /= length;
            // acos gives only the size of the angle, and the sign comes from fx: facing (0, 1)
            // gives 0, (1, 0) gives -pi/2, (-1, 0) gives pi/2. The clamp guards against rounding
            // past 1, where acos returns NaN.
            const float a = std::acos(fy < -1.0f ? -1.0f : (fy > 1.0f ? 1.0f : fy));
            m_Rotation = fx < 0.0f ? a : -a;
        }
    }
    return 1;
}

// The start shared by row decals and raw ones. It leaves m_Type and the times alone, relying on
// the constructor or the last Release to have put them at -1 and 0.
void Decal::Init(K_Material* pMaterial, int inRenderGrid) {
    m_pMaterial = pMaterial;
    m_StartTime = gGameTimer.GetGameTime();
    m_Finished = 0;
    m_Alpha = 1.0f;
    m_Tint = K_Color(1.0f, 1.0f, 1.0f, 1.0f);
    AcquireHandle();
    m_Position.Set(0.0f, 0.0f, 0.0f);
    m_Orientation.SetIdentity();
    m_HalfExtents.Set(0.0f, 0.0f, 0.0f);
    m_InRenderGrid = 0;
    // The decal enters the grid at the origin; SetPosition and SetSize move it there later.
    if (inRenderGrid && gObjectGridTree.IsBuilt()) {
        gObjectGridTree.AddObject(this);
        m_InRenderGrid = 1;
    }
}

// Resets the decal for reuse but does not touch the manager's lists, which the callers handle. The
// type and times have to be cleared, or a raw decal taking this slot next would inherit a row's
// water rule and expiry.
void Decal::Release() {
    if (IsInGridTree()) gObjectGridTree.Remove(this);
    m_InRenderGrid = 0;
    if (!IsFree()) WorldObject::Release();
    m_Finished = 1;
    m_Type = -1;
    m_pMaterial = nullptr;
    m_FadeInMs = m_VisibleMs = m_FadeOutMs = m_GrowStartMs = m_GrowEndMs = 0;
    m_FullAlpha = 1.0f;
}

// Derives alpha and size from the age alone, so skipped calls do no harm. Alpha rises during the
// fade-in, holds, falls during the fade-out, and then the decal is marked finished for UpdateAll
// to collect.
void Decal::Update(uint32_t now) {
    m_Alpha = m_FullAlpha;
    // Times before the start (a clock that went back) count as the start.
    const int64_t t = now >= m_StartTime ? int64_t(now - m_StartTime) : 0;
    const int64_t visible = m_VisibleMs;
    const int64_t fadeOut = m_FadeOutMs;
    if (t < visible + fadeOut) {
        if (t < visible) {
            if (t < m_FadeInMs && m_FadeInMs > 0) m_Alpha *= float(t) / float(m_FadeInMs);
        } else {
            // fadeOut is above zero here, or the outer test would have failed. With 8000 ms
            // visible, a 2000 ms fade-out and full alpha 0.8, an age of 9000 gives 0.4.
            m_Alpha -= m_Alpha * float(t - visible) / float(fadeOut);
        }
    } else if (m_FadeOutMs != 0) {
        m_Finished = 1;
        return;
    }
    if (t < m_GrowStartMs) {
        m_Width = m_StartWidth;
        m_Height = m_StartHeight;
    } else if (t < m_GrowEndMs) {
        // Growth has its own window, independent of the fades. From 1000 to 3000 ms, an age of
        // 1500 gives f = 0.25, so a width going from 2 to 6 is 3.
        const float f = float(t - m_GrowStartMs) / float(int64_t(m_GrowEndMs) - m_GrowStartMs);
        m_Width = m_StartWidth + (m_EndWidth - m_StartWidth) * f;
        m_Height = m_StartHeight + (m_EndHeight - m_StartHeight) * f;
    } else {
        // An empty grow window lands here too: the end size.
        m_Width = m_EndWidth;
        m_Height = m_EndHeight;
    }
}

void Decal::Draw(GroundDecalRenderer& renderer) {
    renderer.SetMaterial(m_pMaterial);
    K_Color colour = m_Tint;
    colour.a = m_Tint.a * m_Alpha;
    colour.UpdatePacked();
    renderer.SetColor(colour);
    renderer.SetLift(kDecalLift);
    renderer.Build(m_Position.x, m_Position.y, m_Width, m_Height, m_Rotation);
    renderer.Draw();
    K_Vector3 min, max;
    renderer.GetBounds(min, max);
    // Takes the extents from the geometry just built; bounds with min above max keep the previous
    // ones.
    if (min.x <= max.x && min.y <= max.y && min.z <= max.z) {
        m_HalfExtents.Set((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f);
    }
}

// Ends the visible phase at the current age, so the fade-out starts now. At age 3000, 8000 visible
// ms become 3000; a decal already fading is left alone.
void Decal::ShortenLife(uint32_t now) {
    const int64_t t = int64_t(now) - int64_t(m_StartTime);
    if (t < m_VisibleMs) m_VisibleMs = ClampDecalMs(t);
}

// Puts the decal on the terrain, at height 0 when there is none. Raw decals have type -1 and skip
// the water rule.
void Decal::SetPosition(float x, float y) {
    const Terrain* pTerrain = gDecalManager.GetTerrain();
    const float z = pTerrain ? pTerrain->GetHeight(x, y) : 0.0f;
    m_Position.Set(x, y, z);
    if (IsInGridTree()) gObjectGridTree.MoveObject(this);
    if (m_Type < 0 || !pTerrain) return;
    const DatLoader* pDatabase = gDecalManager.GetDatabase();
    const Data_Decals* pRow = pDatabase ? pDatabase->FindDecalsRecord(m_Type) : nullptr;
    if (pRow && !pRow->m_AllowedOverWater && pTerrain->IsWaterAt(x, y, 0)) {
        // Ends a decal that may not lie on water: started at time 0 with a life of 1 ms, it
        // finishes at the next Update. The fade-out has to be 1, since 0 would mean no expiry.
        m_StartTime = 0;
        m_FadeInMs = 0;
        m_VisibleMs = 0;
        m_FadeOutMs = 1;
    }
}

void Decal::SetSize(float width, float height) {
    // Negative and NaN sizes become 0.
    if (!(width > 0.0f)) width = 0.0f;
    if (!(height > 0.0f)) height = 0.0f;
    m_Width = width;
    m_Height = height;
    m_HalfExtents.Set(width, height, width > height ? width : height);
    // Update overwrites the size from the start and end sizes, so for a decal without fade-out
    // both have to take the new value or it would be lost.
    if (m_FadeOutMs == 0) {
        m_StartWidth = m_EndWidth = width;
        m_StartHeight = m_EndHeight = height;
    }
    if (IsInGridTree()) gObjectGridTree.MoveObject(this);
}

// --- DecalManager --------------------------------------------------------------------------

DecalManager::DecalManager()
    : m_pDecals(nullptr), m_pRenderer(nullptr), m_DetailLevel(kDefaultDetailLevel),
      m_pDatabase(nullptr), m_pTerrain(nullptr), m_LocalPlayer(0), m_Maturity(1),
      m_GlobalLOD(0), m_DrawnCount(0) {}

DecalManager::~DecalManager() {
    Shutdown();
}

// Starts from Shutdown, so a second call rebuilds the pool. On a failed allocation it returns 0
// with both lists empty and creation then returns null.
int DecalManager::Init() {
    Shutdown();
    m_pDecals = new (std::nothrow) Decal[kDecalCount];
    if (!m_pDecals) return 0;
    for (uint32_t i = 0; i < kDecalCount; ++i) {
        // The id is the array index, the same number GetDecalBySlot takes.
        m_pDecals[i].InitId(i, kObjectKindDecal);
        m_Free.AddTail(&m_pDecals[i]);
    }
    return 1;
}

void DecalManager::Shutdown() {
    if (m_pDecals)
        for (uint32_t i = 0; i < kDecalCount; ++i)
            if (m_pDecals[i].IsInGridTree()) gObjectGridTree.Remove(&m_pDecals[i]);
    delete[] m_pDecals;
    m_pDecals = nullptr;
    m_Active.RemoveAll();
    m_Free.RemoveAll();
}

void DecalManager::Reset() {
    if (!m_pDecals) return;
    for (auto* pNode = m_Active.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        pNode->m_Data->Release();
    m_Active.RemoveAll();
    m_Free.RemoveAll();
    // Refills in array order, the same order Init leaves.
    for (uint32_t i = 0; i < kDecalCount; ++i) m_Free.AddTail(&m_pDecals[i]);
}

// Only looks at the head; the decal stays in the free list until the caller knows that setup
// succeeded.
Decal* DecalManager::TakeFree() {
    return m_Free.GetHeadNode() ? m_Free.GetHeadNode()->m_Data : nullptr;
}

Decal* DecalManager::CreateDecal(int32_t type, const K_Matrix* pTarget) {
    if (pTarget) {
        K_Vector3 at;
        pTarget->GetTranslation(at);
        // Decals are not created where the local player cannot see. Without a target there is no
        // position to test and the check is skipped.
        if (!gFOW.IsPointVisible(m_LocalPlayer, at.x, at.y)) return nullptr;
    }
    Decal* pDecal = TakeFree();
    if (!pDecal) return nullptr;
    if (!pDecal->Setup(type, pTarget)) {
        // The decal is still at the head of the free list, so clearing it is enough.
        pDecal->Release();
        return nullptr;
    }
    m_Free.Remove(m_Free.GetHeadNode());
    m_Active.AddTail(pDecal);
    return pDecal;
}

// A raw decal has no row, so no fades and no expiry: its owner sets position and size and ends it
// with ReleaseDecal.
Decal* DecalManager::CreateRawDecal(int32_t materialId, int inRenderGrid) {
    Decal* pDecal = TakeFree();
    if (!pDecal) return nullptr;
    pDecal->Init(gMaterialManager.GetMaterialData(materialId), inRenderGrid);
    m_Free.Remove(m_Free.GetHeadNode());
    m_Active.AddTail(pDecal);
    return pDecal;
}

// Searching the active list makes a second release of the same decal do nothing. Only the pointer
// is compared and slots are reused, so callers have to drop the pointer once a decal has ended.
void DecalManager::ReleaseDecal(Decal* pDecal) {
    if (!pDecal) return;
    auto* pNode = m_Active.GetHeadNode();
    while (pNode && pNode->m_Data != pDecal) pNode = pNode->m_pNext;
    if (!pNode) return;
    pDecal->Release();
    m_Active.Remove(pNode);
    m_Free.AddTail(pDecal);
}

void DecalManager::UpdateAll(uint32_t now) {
    for (auto* pNode = m_Active.GetHeadNode(); pNode;) {
        Decal* pDecal = pNode->m_Data;
        // Read before the update, because the node may be removed from the list below.
        auto* pNext = pNode->m_pNext;
        pDecal->Update(now);
        if (pDecal->m_Finished) {
            pDecal->Release();
            m_Active.Remove(pNode);
            m_Free.AddTail(pDecal);
        }
        pNode = pNext;
    }
}

// The grid tree's visible-decal list when a visibility pass ran with a view; otherwise every
// active decal whose sphere the rasterizer's frustum takes, but for raw decals kept out of the
// grid, which their owners draw.
void DecalManager::DrawAll() {
    m_DrawnCount = 0;
    if (!m_pRenderer || !Rasterizer::IsReady()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    // The setters return the previous state, which is put back in reverse order after drawing.
    const int lighting = table.SetLighting(0, 0);
    const int zWrite = table.SetZWrite(0);
    const int colourVertex = table.SetColorVertex(1);
    if (gObjectGridTree.IsBuilt() && gObjectGridTree.GetView()) {
        K_List<WorldObject*>& list = gObjectGridTree.GetVisibleList(kVisibleDecals);
        for (auto* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
            static_cast<Decal*>(pNode->m_Data)->Draw(*m_pRenderer);
            ++m_DrawnCount;
        }
    } else {
        for (auto* pNode = m_Active.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
            Decal* pDecal = pNode->m_Data;
            if (pDecal->m_Type < 0 && !pDecal->m_InRenderGrid) continue;
            const float radius = pDecal->m_Width > pDecal->m_Height ? pDecal->m_Width : pDecal->m_Height;
            if (!Rasterizer::TestSphere(&pDecal->m_Position, radius, nullptr)) continue;
            pDecal->Draw(*m_pRenderer);
            ++m_DrawnCount;
        }
    }
    table.SetColorVertex(colourVertex);
    table.SetZWrite(zWrite);
    table.SetLighting(lighting, 0);
}

// Raising the level changes nothing for live decals. Lowering it from 3 to 1 starts the fade-out
// of decals that need 2 or 3, if their row asks for that.
void DecalManager::SetDetailLevel(int32_t level) {
    const int32_t previous = m_DetailLevel;
    m_DetailLevel = level;
    if (level >= previous) return;
    const uint32_t now = gGameTimer.GetGameTime();
    for (auto* pNode = m_Active.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        Decal* pDecal = pNode->m_Data;
        if (pDecal->m_FadeOnDetailDrop && pDecal->m_RequiredDetail > level) pDecal->ShortenLife(now);
    }
}

// Also returns decals that are not active; null comes back only for a slot out of range or before
// Init.
Decal* DecalManager::GetDecalBySlot(uint32_t slot) {
    return m_pDecals && slot < kDecalCount ? &m_pDecals[slot] : nullptr;
}

namespace decal_manager_globals {
GlobalSlot<DecalManager> sDecalManager;
void BuildDecalManager() {
    BuildGlobalSlot<DecalManager, sDecalManager>();
}
void DestroyDecalManager() {
    DestroyGlobalSlot<DecalManager, sDecalManager>();
}
} // namespace decal_manager_globals

// constinit binds the reference without run-time initialisation, so the order of static
// initialisers in other files does not affect it.
constinit DecalManager& gDecalManager = decal_manager_globals::sDecalManager.m_Object;
