/*
 * Keeps the terrain vertices each of ten players sees, and turns the local player's view into fog
 * shades. Sight circles go into cached building and unit planes; Update merges these with freshly
 * drawn circles into own planes, and PublishPlanes adds shared sight to make the published planes
 * that visibility queries and shades read. Init must run first, with a sight table that is
 * borrowed, not owned. Invalidate calls only mark caches, which Update redraws on the player's
 * turn. UpdateTerrainShades keeps the displayed shades for the next fade and for GetShade. Save
 * and Load carry the enabled flag and sharing matrix, not planes.
 */
#include "world/FOW.h"

#include "k_standard/K_Color.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "world/GlobalSlot.h"
#include "world/RecordRefusal.h"
#include "world/SightCircleTable.h"
#include "world/SightObject.h"
#include "world/WorldSeams.h"

#include <cfloat>
#include <cstring>

namespace fow_internal {

int IsPlayer(int player) {
    return player >= 0 && player < kFOWPlayerCount;
}

// Vertex k is bit k % 32 of word k / 32, so vertex 37 is bit 5 of word 1. A missing plane reads as
// unseen; the index itself is not checked.
int TestBit(const uint32_t* pPlane, int32_t k) {
    return pPlane && ((pPlane[k >> 5] >> (k & 31)) & 1u);
}

void SetBit(uint32_t* pPlane, int32_t k) {
    pPlane[k >> 5] |= 1u << (k & 31);
}

// sign(v) x v^2 / d2, with sign(0) = +1.
float SignedSquareOver(float v, float d2) {
    // A slope v / distance is compared by its signed square, which keeps the order of slopes
    // without a square root: v = -3 with d2 = 4 gives -2.25, below the -0.25 of v = -1.
    const float q = v * v / d2;
    return v < 0.0f ? -q : q;
}

float Clamp(float v, float low, float high) {
    // Callers convert the result to a grid index, and converting NaN to an integer is undefined.
    if (!(v >= low)) return low; // NaN as well
    if (v > high) return high;
    return v;
}

} // namespace fow_internal

FOW::FOW()
    : m_SaveVersion(kFOWSaveVersion), m_Enabled(0), m_Locked(0), m_NextPlayer(0), m_GridWidth(0),
      m_GridHeight(0), m_VertexCount(0), m_PlaneWords(0), m_FogRed(0.0f), m_FogGreen(0.0f),
      m_FogBlue(0.0f), m_ShadeBase(0.0f), m_ShadeScale(1.0f), m_BuildingSightDirty(),
      m_UnitSightDirty(), m_pBuildingSightPlanes(), m_pUnitSightPlanes(), m_pOwnPlanes(),
      m_pPublishedPlanes(), m_pCurrentShades(nullptr), m_pPreviousShades(nullptr),
      m_VisionSharing(), m_pSightTable(nullptr), m_SharedSightUnits(), m_SharedSightCount(0),
      m_SavedMatrixSize(kFOWPlayerCount) {}

FOW::~FOW() {
    Free();
}

// Planes for all ten players, whether active now or not: a player who becomes active later, or
// whose sight reaches another by sharing, reads empty planes instead of none.
int FOW::Init(SightCircleTable* pSightTable) {
    // Freeing first lets Init run again for another level. It also clears the sharing matrix, so
    // sharing must be set or loaded after Init.
    Free();
    TerrainSeam& terrain = GetTerrainSeam();
    const int32_t w = terrain.GetVertexColumns();
    const int32_t h = terrain.GetVertexRows();
    // A cell needs two vertices each way. The product is formed in 64 bits and kept to half the
    // int32_t range, so the count and its rounding up below cannot overflow. A refusal here leaves
    // the object empty.
    if (w < 2 || h < 2 || !pSightTable || int64_t(w) * h > 0x7FFFFFFF / 2) return 0;
    m_GridWidth = w;
    m_GridHeight = h;
    m_VertexCount = w * h;
    // Rounded up to whole words: 33 vertices need 2 words.
    m_PlaneWords = (m_VertexCount + 31) / 32;
    for (int p = 0; p < kFOWPlayerCount; ++p) {
        m_pBuildingSightPlanes[p] = static_cast<uint32_t*>(K_AllocZeroed(m_PlaneWords, 4));
        m_pUnitSightPlanes[p] = static_cast<uint32_t*>(K_AllocZeroed(m_PlaneWords, 4));
        m_pOwnPlanes[p] = static_cast<uint32_t*>(K_AllocZeroed(m_PlaneWords, 4));
        m_pPublishedPlanes[p] = static_cast<uint32_t*>(K_AllocZeroed(m_PlaneWords, 4));
    }
    m_pCurrentShades = static_cast<uint8_t*>(K_AllocZeroed(m_VertexCount, 1));
    m_pPreviousShades = static_cast<uint8_t*>(K_AllocZeroed(m_VertexCount, 1));
    m_pSightTable = pSightTable;
    // The records' grid offsets hold the grid width: a table built for another level's size
    // would read the wrong vertices.
    if (!pSightTable->IsBuiltFor(w, h)) pSightTable->Build(w, h);
    m_NextPlayer = 0;
    float rgb[3];
    terrain.GetLevelFogColour(rgb);
    m_FogRed = rgb[0];
    m_FogGreen = rgb[1];
    m_FogBlue = rgb[2];
    m_ShadeBase = terrain.GetLevelFogShadeBase();
    // Maps a shade of 0 to the base and 1 to full light: with a base of 0.25 the scale is 0.75,
    // and a shade of 0.5 becomes 0.625.
    m_ShadeScale = 1.0f - m_ShadeBase;
    // Comes after the planes, table and shade values are set, because enabling runs Update, which
    // draws sight circles through the table.
    SetEnabled(1);
    m_SharedSightCount = 0;
    return 1;
}

void FOW::Free() {
    m_Enabled = 0;
    m_Locked = 0;
    std::memset(m_VisionSharing, 0, sizeof m_VisionSharing);
    for (int p = 0; p < kFOWPlayerCount; ++p) {
        m_BuildingSightDirty[p] = 0;
        m_UnitSightDirty[p] = 0;
        K_Free(m_pBuildingSightPlanes[p]);
        K_Free(m_pUnitSightPlanes[p]);
        K_Free(m_pOwnPlanes[p]);
        K_Free(m_pPublishedPlanes[p]);
        // Cleared pointers keep a second Free, from Init or the destructor, from releasing the
        // same blocks again.
        m_pBuildingSightPlanes[p] = m_pUnitSightPlanes[p] = nullptr;
        m_pOwnPlanes[p] = m_pPublishedPlanes[p] = nullptr;
    }
    K_Free(m_pCurrentShades);
    K_Free(m_pPreviousShades);
    m_pCurrentShades = m_pPreviousShades = nullptr;
    // The table belongs to the caller, so only the pointer is dropped.
    m_pSightTable = nullptr;
    m_SharedSightCount = 0;
    m_GridWidth = m_GridHeight = m_VertexCount = m_PlaneWords = 0;
}

void FOW::SetEnabled(int on) {
    // Set before the Update passes below, which return at once while IsOn() is false.
    m_Enabled = on;
    if (HasPlanes()) {
        if (on) {
            // A previous entry of 0 means nothing was displayed, so the next shade pass takes its
            // targets directly instead of fading from old values. Each Update handles about two
            // active players, so three passes reach about six.
            std::memset(m_pPreviousShades, 0, size_t(m_VertexCount));
            Update();
            Update();
            Update();
        } else {
            // The light level travels in the fourth component, so 1 there shows the vertex fully
            // lit. Without this the terrain would keep its last fog after switching off.
            const uint32_t clear = K_Color(0.0f, 0.0f, 0.0f, 1.0f).packed;
            TerrainSeam& terrain = GetTerrainSeam();
            for (int32_t k = 0; k < m_VertexCount; ++k) terrain.SetVertexFogColour(uint32_t(k), clear);
        }
    }
    GetPresentationSeam().RefreshMiniMap(1);
}

void FOW::SetVisionSharing(int source, int receiver, int share) {
    using namespace fow_internal;
    if (!IsPlayer(source) || !IsPlayer(receiver)) return;
    // Sharing runs one way: the row gives sight and the column receives it. This writes only the
    // always and never values; PublishPlanes treats any other entry as sharing while the two are
    // allied.
    m_VisionSharing[source][receiver] = share ? kShareAlways : kShareNever;
}

int32_t FOW::GetVisionSharing(int source, int receiver) const {
    using namespace fow_internal;
    if (!IsPlayer(source) || !IsPlayer(receiver)) return kShareNever;
    return m_VisionSharing[source][receiver];
}

void FOW::AddSharedSightUnit(SightObject* pUnit) {
    if (!pUnit || m_SharedSightCount >= kMaxSharedSightUnits) return;
    // The handle is kept rather than the pointer, so Update can find out that the unit is gone. A
    // full list ignores the unit, and a unit added twice takes two entries, of which one removal
    // takes one.
    m_SharedSightUnits[m_SharedSightCount++] = pUnit->GetHandle();
}

void FOW::RemoveSharedSightUnit(SightObject* pUnit) {
    if (!pUnit) return;
    const ObjectHandle handle = pUnit->GetHandle();
    for (int32_t i = 0; i < m_SharedSightCount; ++i)
        if (m_SharedSightUnits[i] == handle) {
            // Closes the gap and keeps the order: with 5 entries, removing index 1 moves 3.
            std::memmove(&m_SharedSightUnits[i], &m_SharedSightUnits[i + 1],
                         size_t(m_SharedSightCount - i - 1) * sizeof(ObjectHandle));
            --m_SharedSightCount;
            return;
        }
}

void FOW::InvalidateBuildingSight(int player) {
    // Only marks the plane; the old sight stays in use until the player's next turn in Update.
    if (fow_internal::IsPlayer(player)) m_BuildingSightDirty[player] = 1;
}

void FOW::InvalidateAllBuildingSight() {
    for (int p = 0; p < kFOWPlayerCount; ++p) m_BuildingSightDirty[p] = 1;
}

void FOW::InvalidateUnitSight(int player) {
    // Concerns units with m_CachedSight set; the others are redrawn on each of the player's turns
    // without a mark.
    if (fow_internal::IsPlayer(player)) m_UnitSightDirty[player] = 1;
}

void FOW::InvalidateAllUnitSight() {
    for (int p = 0; p < kFOWPlayerCount; ++p) m_UnitSightDirty[p] = 1;
}

const uint32_t* FOW::GetPublishedPlane(int player) const {
    // This plane includes sight shared by others, while the own plane holds what the player sees
    // without sharing. Either is null while no planes are allocated.
    return fow_internal::IsPlayer(player) ? m_pPublishedPlanes[player] : nullptr;
}

const uint32_t* FOW::GetOwnPlane(int player) const {
    return fow_internal::IsPlayer(player) ? m_pOwnPlanes[player] : nullptr;
}

void FOW::GetFogColour(K_Color& colour) const {
    colour = K_Color(m_FogRed, m_FogGreen, m_FogBlue, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Queries

int FOW::TestQuad(int player, int32_t k) const {
    using namespace fow_internal;
    // A cell is visible when any of its four corner vertices is. Callers keep the cell off the
    // last column and row, so all four indexes stay inside: on a grid 5 wide, k = 7 tests 7, 8, 12
    // and 13.
    const uint32_t* pPlane = m_pPublishedPlanes[player];
    return TestBit(pPlane, k) || TestBit(pPlane, k + 1) || TestBit(pPlane, k + m_GridWidth) ||
           TestBit(pPlane, k + m_GridWidth + 1);
}

int FOW::IsPointVisible(int player, float x, float y) const {
    if (!fow_internal::IsPlayer(player)) return 0;
    // The order decides the edge cases: an invalid player sees nothing, everyone else sees
    // everything while fog is off, and with fog on but no planes nothing is visible.
    if (!IsOn()) return 1;
    if (!HasPlanes()) return 0;
    TerrainSeam& terrain = GetTerrainSeam();
    // The negated tests also refuse NaN.
    if (!(x >= 0.0f) || x >= terrain.GetWorldWidth() || !(y >= 0.0f) ||
        y >= terrain.GetWorldHeight())
        return 0;
    // Vertices stand 2 world units apart, so x = 7.9 falls in cell 3, between the vertices at 6
    // and 8.
    const int32_t cx = int32_t(x * 0.5f);
    const int32_t cy = int32_t(y * 0.5f);
    if (cx > m_GridWidth - 2 || cy > m_GridHeight - 2) return 0;
    return TestQuad(player, cy * m_GridWidth + cx);
}

int FOW::IsCellVisible(int player, int cx, int cy) const {
    if (!fow_internal::IsPlayer(player)) return 0;
    if (!IsOn()) return 1;
    if (!HasPlanes() || cx < 0 || cy < 0 || cx > m_GridWidth - 2 || cy > m_GridHeight - 2)
        return 0;
    return TestQuad(player, cy * m_GridWidth + cx);
}

int FOW::IsUnitVisible(int player, SightObject* pUnit) const {
    if (!pUnit || !fow_internal::IsPlayer(player)) return 0;
    const int owner = GetUnitSeam().GetUnitPlayer(pUnit);
    if (owner == player) return 1;
    // Units of an exposed player are visible wherever they stand, without a look at the plane.
    if (fow_internal::IsPlayer(owner) && GetPlayerSeam().GetExposureState(owner) == kExposedState)
        return 1;
    K_Vector3 position;
    pUnit->GetPosition(position);
    return IsPointVisible(player, position.x, position.y);
}

int FOW::IsBuildingVisible(int player, SightObject* pBuilding) const {
    if (!pBuilding || !fow_internal::IsPlayer(player)) return 0;
    // Unlike units, buildings get no exception for exposed players: another player's building must
    // stand on a seen cell.
    if (GetPlayerSeam().GetBuildingPlayer(pBuilding) == player) return 1;
    return IsPointVisible(player, pBuilding->m_Position.x, pBuilding->m_Position.y);
}

int FOW::IsObjectVisible(int player, WorldObject* pObject) const {
    if (!pObject) return 0;
    return IsPointVisible(player, pObject->m_Position.x, pObject->m_Position.y);
}

int FOW::IsVisualBuildingVisible(WorldObject* pImage) const {
    if (!pImage) return 0;
    const int local = GetPlayerSeam().GetLocalPlayer();
    if (GetPlayerSeam().GetVisualBuildingPlayer(pImage) == local) return 1;
    return IsPointVisible(local, pImage->m_Position.x, pImage->m_Position.y);
}

int FOW::IsVisibleToLocalPlayer(WorldObject* pObject) const {
    if (!pObject) return 0;
    return IsPointVisible(GetPlayerSeam().GetLocalPlayer(), pObject->m_Position.x,
                          pObject->m_Position.y);
}

// ---------------------------------------------------------------------------------------------
// Shades

int FOW::ComputeTargetShade(int32_t vertex, const uint32_t* pPlane) const {
    // Counts the seen vertices in the 3 x 3 block around this one, which softens the edge of
    // sight. All nine give 254 and four give 4 * 254 / 9 = 112. Staying at 254 or below leaves
    // room for the +1 of the displayed entries in a byte.
    const int32_t cx = vertex % m_GridWidth;
    const int32_t cy = vertex / m_GridWidth;
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int32_t x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= m_GridWidth || y >= m_GridHeight)
                ++count; // beyond the border counts as seen
            else if (fow_internal::TestBit(pPlane, y * m_GridWidth + x))
                ++count;
        }
    return count * 254 / 9;
}

int FOW::GetFadedShade(int32_t vertex, int player, int frameRate) const {
    const int target = ComputeTargetShade(vertex, GetPublishedPlane(player));
    const int p = m_pPreviousShades[vertex];
    // Entries hold the shade plus one, so 0 is free to mean not displayed last time; such a vertex
    // starts at its target without a fade.
    if (p == 0) return target;
    const int diff = target - (p - 1);
    if (diff >= -4 && diff <= 4) return target;
    int step;
    if (diff > 4) {
        // The step grows with the distance left and shrinks with the frame rate. At rate 30 a
        // difference of 100 gives 4 * 3 = 12, and one of 20 gives 1. At rate 2 a difference of 5
        // gives 8, which the next line cuts to 5 so the target is not overshot.
        step = diff > frameRate ? 4 * (diff / frameRate) : 1;
        if (step > diff) step = diff;
    } else {
        step = diff < -frameRate ? 4 * (diff / frameRate) : -1;
        if (step < diff) step = diff;
    }
    return (p - 1) + step;
}

int FOW::FrameRateForFading() const {
    int rate = GetPresentationSeam().GetFrameRate();
    // GetFadedShade divides by this rate, so it must not be zero.
    if (rate < 1) rate = 1;
    if (rate > 254) rate = 254;
    return rate;
}

void FOW::UpdateTerrainShades() {
    if (!m_Enabled || m_Locked || !HasPlanes()) return;
    // Vertices that are not drawn in this pass keep 0, so they take their target at once when they
    // come back into view.
    std::memset(m_pCurrentShades, 0, size_t(m_VertexCount));
    const int rate = FrameRateForFading();
    const int player = GetPlayerSeam().GetLocalPlayer();
    TerrainSeam& terrain = GetTerrainSeam();
    uint32_t batch[9];
    for (int first = 0;;) {
        // Fetches up to nine vertices at a time, with the running total as the next start, until a
        // batch comes back empty.
        const int count = terrain.GetVisibleVertices(first, batch);
        if (count <= 0) break;
        first += count;
        for (int b = 0; b < count && b < 9; ++b) {
            const uint32_t index = batch[b];
            if (index >= uint32_t(m_VertexCount)) continue;
            // Reads the previous buffer while results go to the current one, so a vertex reported
            // twice in a pass still fades by a single step.
            const int c = GetFadedShade(int32_t(index), player, rate);
            m_pCurrentShades[index] = uint8_t(c + 1);
            const int32_t x = int32_t(index) % m_GridWidth;
            const int32_t y = int32_t(index) / m_GridWidth;
            float level = float(c) / 254.0f * m_ShadeScale + m_ShadeBase;
            // The outermost vertices are displayed at full light whatever their shade; the stored
            // entry keeps the computed value.
            if (x == 0 || y == 0 || x == m_GridWidth - 1 || y == m_GridHeight - 1) level = 1.0f;
            terrain.SetVertexFogColour(index, K_Color(0.0f, 0.0f, 0.0f, level).packed);
        }
    }
    // After the swap the previous buffer holds what is now displayed. GetShade therefore reads
    // that one, and the other is cleared at the next pass.
    uint8_t* pSwap = m_pCurrentShades;
    m_pCurrentShades = m_pPreviousShades;
    m_pPreviousShades = pSwap;
}

float FOW::Bilinear(float fx, float fy, const int* v) const {
    // The corners come as (0,0), (1,0), (0,1), (1,1). Both sides are blended along y first, then
    // across x: {0, 254, 0, 254} at fx = 0.25 gives 63.5 / 254 = 0.25.
    const float left = float(v[0]) + (float(v[2]) - float(v[0])) * fy;
    const float right = float(v[1]) + (float(v[3]) - float(v[1])) * fy;
    return (left + (right - left) * fx) / 254.0f;
}

float FOW::GetShade(float x, float y) const {
    if (!IsOn()) return 1.0f;
    if (!HasPlanes()) return 0.0f;
    using namespace fow_internal;
    TerrainSeam& terrain = GetTerrainSeam();
    x = Clamp(x, 0.0f, terrain.GetWorldWidth());
    y = Clamp(y, 0.0f, terrain.GetWorldHeight());
    int32_t cx = int32_t(x / 2.0f), cy = int32_t(y / 2.0f);
    // A point on the far border falls into the last cell with a fraction of 1. With 5 columns, x =
    // 8 gives cell 4, lowered to 3, and fx = (8 - 6) / 2 = 1.
    if (cx > m_GridWidth - 2) cx = m_GridWidth - 2;
    if (cy > m_GridHeight - 2) cy = m_GridHeight - 2;
    const float fx = (x - 2.0f * float(cx)) / 2.0f;
    const float fy = (y - 2.0f * float(cy)) / 2.0f;
    const int32_t k = cy * m_GridWidth + cx;
    const int32_t at[4] = {k, k + 1, k + m_GridWidth, k + m_GridWidth + 1};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const int e = m_pPreviousShades[at[i]];
        // Undoes the +1 of the entries; a vertex that was not displayed counts as dark.
        v[i] = e ? e - 1 : 0;
    }
    return Bilinear(fx, fy, v);
}

float FOW::GetDisplayedLitShade(float x, float y) const {
    return GetShade(x, y) * m_ShadeScale + m_ShadeBase;
}

// The faded shades are values already (not displayed entries): they are taken as they are.
float FOW::GetCurrentShade(float x, float y) const {
    if (!IsOn()) return 1.0f;
    if (!HasPlanes()) return 0.0f;
    using namespace fow_internal;
    TerrainSeam& terrain = GetTerrainSeam();
    x = Clamp(x, 0.01f, terrain.GetWorldWidth() - 0.01f);
    y = Clamp(y, 0.01f, terrain.GetWorldHeight() - 0.01f);
    int32_t cx = int32_t(x / 2.0f), cy = int32_t(y / 2.0f);
    if (cx > m_GridWidth - 2) cx = m_GridWidth - 2;
    if (cy > m_GridHeight - 2) cy = m_GridHeight - 2;
    const float fx = (x - 2.0f * float(cx)) / 2.0f;
    const float fy = (y - 2.0f * float(cy)) / 2.0f;
    const int32_t k = cy * m_GridWidth + cx;
    const int32_t at[4] = {k, k + 1, k + m_GridWidth, k + m_GridWidth + 1};
    const int rate = FrameRateForFading();
    const int player = GetPlayerSeam().GetLocalPlayer();
    int v[4];
    // Works the fade out afresh from the published plane, so it also serves vertices outside the
    // drawn area. Nothing is stored, so calling it does not advance the fade.
    for (int i = 0; i < 4; ++i) v[i] = GetFadedShade(at[i], player, rate);
    return Bilinear(fx, fy, v);
}

float FOW::GetLitShade(float x, float y) const {
    return GetCurrentShade(x, y) * m_ShadeScale + m_ShadeBase;
}

// ---------------------------------------------------------------------------------------------
// Sight

void FOW::ClearPlane(uint32_t* pPlane) const {
    std::memset(pPlane, 0, size_t(m_PlaneWords) * 4);
}

// Adds the vertices the observer sees to the plane and clears none, so circles can be laid over
// each other and the caller clears first if needed. Returns the number of table records walked, 0
// when nothing was walked.
int FOW::DrawSightCircle(SightObject* pObserver, uint32_t* pPlane, int revealed) {
    using namespace fow_internal;
    if (!pObserver || !pPlane || !m_pSightTable || !HasPlanes()) return 0;
    TerrainSeam& terrain = GetTerrainSeam();
    // The grid's extent: every vertex the disc marks lies in the planes.
    const float width = 2.0f * float(m_GridWidth - 1);
    const float height = 2.0f * float(m_GridHeight - 1);
    const float sx = pObserver->m_SightPosition.x;
    const float sy = pObserver->m_SightPosition.y;
    // Rounds to the nearest vertex: 4.8 goes to vertex 2 at 4.0 and 5.2 to vertex 3 at 6.0. The
    // clamp keeps the centre inside the planes.
    const int32_t cx = int32_t((Clamp(sx, 0.0f, 2.0f * float(m_GridWidth - 1)) + 1.0f) * 0.5f);
    const int32_t cy = int32_t((Clamp(sy, 0.0f, 2.0f * float(m_GridHeight - 1)) + 1.0f) * 0.5f);
    const float vx = 2.0f * float(cx);
    const float vy = 2.0f * float(cy);
    const int32_t centre = cy * m_GridWidth + cx;

    float r2 = pObserver->m_SightRadius * pObserver->m_SightRadius;
    int32_t n = pObserver->m_SightRadiusCells;
    if (revealed) {
        // A revealed unit shows only a radius of 3 world units. Three cells span 6, so the exact
        // distance test below sets the limit.
        n = 3;
        r2 = 9.0f;
    }
    if (n > kSightTableMaxRadius) n = kSightTableMaxRadius;
    // Set before the radius test, so an observer with no radius still sees the vertex it stands
    // at.
    SetBit(pPlane, centre);
    if (n <= 0) return 0;

    const int onCover = terrain.IsCoverVertex(uint32_t(centre));
    const int ignores =
        pObserver->GetKind() == uint32_t(kObjectKindUnit) ? GetUnitSeam().IgnoresCover(pObserver) : 0;
    if (onCover) {
        float f = pObserver->GetCoverSightFactor();
        if (ignores && f < 0.0f) f = 1.0f;
        // The factor scales the radius, so the squared radius takes it squared: 0.5 leaves a
        // quarter of r2.
        r2 = f * f * r2;
    }
    float eye = terrain.GetHeight(sx, sy) + 2.0f;
    if (pObserver->GetKind() == uint32_t(kObjectKindBuilding)) eye += 3.0f;

    // Heights and cover read in place where the terrain offers them (as the seam reads them).
    const TerrainVertexView view = terrain.GetVertexView();
    auto heightAt = [&terrain, &view](uint32_t v) {
        if (!view.m_pHeights) return terrain.GetVertexHeight(v);
        if (v >= view.m_VertexCount) return 0.0f;
        float h;
        // Copied bytewise because a height inside a strided vertex record need not be aligned for
        // a float.
        std::memcpy(&h, view.m_pHeights + size_t(v) * view.m_Stride, sizeof(h));
        return h;
    };
    auto coverAt = [&terrain, &view](uint32_t v) {
        if (!view.m_pHeights) return terrain.IsCoverVertex(v);
        return v < view.m_CoverCount ? int((view.m_pCoverWords[v / 32] >> (v % 32)) & 1u) : 0;
    };
    // Working space inside the shared table, overwritten by each call, so two circles must not be
    // drawn at the same time.
    float* horizon = m_pSightTable->m_Horizon;
    const SightRecord* pEnd = m_pSightTable->GetDiscEnd(n);
    int walked = 0;
    for (const SightRecord* r = m_pSightTable->GetRecords(); r != pEnd; ++r) {
        ++walked;
        const float px = vx + r->m_XOffset;
        const float py = vy + r->m_YOffset;
        // Tested before the grid offset is used: past a side border the index would wrap into a
        // neighbouring row.
        if (px < 0.0f || px > width || py < 0.0f || py > height) continue;
        const float dx = px - sx;
        const float dy = py - sy;
        const float d2 = dx * dx + dy * dy;
        if (d2 > r2) continue; // before the terrain is asked: the square's corners lie outside
        const int32_t c = centre + r->m_GridOffset;
        float h = heightAt(uint32_t(c));
        // Cover stands 10 above the ground and hides what lies behind it, except for observers
        // that stand on cover themselves or ignore it.
        if (!onCover && !ignores && coverAt(uint32_t(c))) h += 10.0f;
        // Parents are strictly closer to the vertex and never farther from the observer, so
        // both horizons were written earlier in this call.
        const float s = SignedSquareOver(h - eye, d2);
        const float a = horizon[r->m_ParentA];
        const float b = horizon[r->m_ParentB];
        // The new horizon is the highest of both parents and this vertex, so an obstacle goes on
        // shading everything behind it.
        if (a > b)
            horizon[r->m_SquareIndex] = a > s ? a : s;
        else
            horizon[r->m_SquareIndex] = b > s ? b : s;
        // The target is a point 1 above the surface, and reaching the lower of both parent
        // horizons is enough. With the eye at 12, ground at 10 and d2 = 16, t is -1/16. Flat
        // parents at d2 = 4 have -1, so the vertex is seen; parents at height 14 have +1 and hide
        // it.
        const float t = SignedSquareOver(h + 1.0f - eye, d2);
        if (t >= a || t >= b) SetBit(pPlane, c);
    }
    return walked;
}

void FOW::RebuildBuildingSight(int player) {
    if (!fow_internal::IsPlayer(player) || !m_BuildingSightDirty[player] || !HasPlanes()) return;
    // The mark is cleared only once the redraw is certain; without planes it stays for later.
    m_BuildingSightDirty[player] = 0;
    uint32_t* pPlane = m_pBuildingSightPlanes[player];
    ClearPlane(pPlane);
    PlayerSeam& players = GetPlayerSeam();
    int cursor = 0;
    for (SightObject* b = players.GetFirstPlayerBuilding(player, cursor); b;
         b = players.GetNextPlayerBuilding(player, cursor))
        DrawSightCircle(b, pPlane, 0);
}

void FOW::RebuildUnitSight(int player) {
    if (!fow_internal::IsPlayer(player) || !m_UnitSightDirty[player] || !HasPlanes()) return;
    m_UnitSightDirty[player] = 0;
    uint32_t* pPlane = m_pUnitSightPlanes[player];
    ClearPlane(pPlane);
    UnitSeam& units = GetUnitSeam();
    int cursor = 0;
    // Units without m_CachedSight are left out here, since Update draws them straight into the own
    // plane. A unit whose flag changes needs its player's sight invalidated.
    for (SightObject* u = units.GetFirstPlayerUnit(player, cursor); u;
         u = units.GetNextPlayerUnit(player, cursor))
        if (u->m_CachedSight) DrawSightCircle(u, pPlane, 0);
}

// Each turn the next two active players in index order get new own planes (one active player
// is redrawn twice). A turn that finds no active player in a whole cycle of the ten stops there.
void FOW::Update() {
    if (!IsOn() || !HasPlanes()) return;
    PlayerSeam& players = GetPlayerSeam();
    UnitSeam& units = GetUnitSeam();
    const int32_t start = m_NextPlayer;
    int32_t i = start;
    int processed = 0;
    int first = 1;
    int idleRun = 0;
    // The second condition gives one further step when a turn ends exactly where it began, so the
    // next turn starts elsewhere.
    while (processed < 2 || (!first && i == start)) {
        // Wrapped here rather than after each increment, so m_NextPlayer may hold 10 between
        // turns.
        if (i >= kFOWPlayerCount) i = 0;
        if (!players.IsPlayerActive(i)) {
            ++i;
            first = 0;
            if (++idleRun >= kFOWPlayerCount) break;
            continue;
        }
        idleRun = 0;
        ++processed;
        RebuildBuildingSight(i);
        RebuildUnitSight(i);
        uint32_t* pOwn = m_pOwnPlanes[i];
        // An observer with nothing selected sees the whole map; with a selection the ordinary
        // sight below applies.
        if (players.GetSetupSlotTeam(i) == kObserverTeam && !units.HasSelection(i)) {
            std::memset(pOwn, 0xFF, size_t(m_PlaneWords) * 4);
            ++i;
            continue;
        }
        const uint32_t* pBuildings = m_pBuildingSightPlanes[i];
        const uint32_t* pUnits = m_pUnitSightPlanes[i];
        // Overwrites the last turn's own plane, so this must come before the circles that are
        // drawn on top of it.
        for (int32_t w = 0; w < m_PlaneWords; ++w) pOwn[w] = pBuildings[w] | pUnits[w];
        int cursor = 0;
        for (SightObject* u = units.GetFirstPlayerUnit(i, cursor); u;
             u = units.GetNextPlayerUnit(i, cursor))
            if (!u->m_CachedSight) DrawSightCircle(u, pOwn, 0);
        cursor = 0;
        for (SightObject* m = units.GetFirstPlayerMagicObject(i, cursor); m;
             m = units.GetNextPlayerMagicObject(i, cursor))
            DrawSightCircle(m, pOwn, 0);
        // These units give sight to every player handled here. Entries whose unit is gone are
        // removed on the way, and e stays put because the next entry has moved into its place.
        for (int32_t e = 0; e < m_SharedSightCount;) {
            SightObject* pUnit = units.GetUnitByHandle(m_SharedSightUnits[e]);
            if (!pUnit || units.IsInactive(pUnit)) {
                std::memmove(&m_SharedSightUnits[e], &m_SharedSightUnits[e + 1],
                             size_t(m_SharedSightCount - e - 1) * sizeof(ObjectHandle));
                --m_SharedSightCount;
                continue;
            }
            DrawSightCircle(pUnit, pOwn, 0);
            ++e;
        }
        for (int j = 0; j < kFOWPlayerCount - 1; ++j) {
            if (j == i || players.GetExposureState(j) != kExposedState) continue;
            cursor = 0;
            for (SightObject* u = units.GetFirstPlayerUnit(j, cursor); u;
                 u = units.GetNextPlayerUnit(j, cursor))
                DrawSightCircle(u, pOwn, 1);
        }
        ++i;
        first = 0;
    }
    m_NextPlayer = i;
    PublishPlanes();
}

void FOW::PublishPlanes() {
    if (!HasPlanes()) return;
    PlayerSeam& players = GetPlayerSeam();
    for (int i = 0; i < kFOWPlayerCount; ++i) {
        if (!players.IsPlayerActive(i)) continue;
        uint32_t* pOut = m_pPublishedPlanes[i];
        std::memcpy(pOut, m_pOwnPlanes[i], size_t(m_PlaneWords) * 4);
        for (int j = 0; j < kFOWPlayerCount; ++j) {
            if (j == i) continue;
            const int32_t entry = m_VisionSharing[j][i];
            if (entry == kShareNever || players.GetSetupSlotTeam(j) == kObserverTeam) continue;
            if (entry != kShareAlways && !players.AreAllied(j, i)) continue;
            // Takes the other's own plane, not the published one, so sharing does not pass on: if
            // A shares with B and B with C, C does not get A's sight through B.
            const uint32_t* pOther = m_pOwnPlanes[j];
            for (int32_t w = 0; w < m_PlaneWords; ++w) pOut[w] |= pOther[w];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The saved part

int FOW::Save(K_File& file) const {
    return SaveAs(file, kFOWSaveVersion, kFOWPlayerCount);
}

int FOW::SaveAs(K_File& file, int32_t version, int32_t size) const {
    if ((version != kFOWSaveVersion && version != kFOWSaveVersionFlagOnly) || size < 0 ||
        size > kFOWPlayerCount)
        return 0;
    // The flag-only form ends after these 8 bytes. The full form adds the size and size x size
    // entries, so size 10 makes 12 + 400 = 412 bytes.
    if (!file.Write(&version, 4, 1) || !file.Write(&m_Enabled, 4, 1)) return 0;
    if (version == kFOWSaveVersionFlagOnly) return 1;
    if (!file.Write(&size, 4, 1)) return 0;
    for (int32_t row = 0; row < size; ++row)
        if (size && !file.Write(m_VisionSharing[row], 4, uint32_t(size))) return 0;
    return 1;
}

// A matrix of up to 10 x 10 is read into the top-left of the matrix; a larger one would not fit
// and fails the load.
int FOW::Load(K_File& file) {
    const int64_t start = file.Tell();
    int32_t version = 0, enabled = 0, size = 0;
    if (!ReadRecordField(file, &version, 4, "fog of war version")) return 0;
    if (version != kFOWSaveVersion && version != kFOWSaveVersionFlagOnly) {
        ReportRecordRefusal(file, "fog of war version is not 100 or 101", start);
        return 0;
    }
    if (!ReadRecordField(file, &enabled, 4, "fog of war enabled flag")) return 0;
    int32_t matrix[kFOWPlayerCount][kFOWPlayerCount];
    // Reading goes into locals, so a failed load leaves the object unchanged. Starting from the
    // present matrix keeps the entries outside a smaller saved one: size 4 replaces only rows and
    // columns 0 to 3.
    std::memcpy(matrix, m_VisionSharing, sizeof matrix);
    if (version == kFOWSaveVersion) {
        const int64_t sizeAt = file.Tell();
        if (!ReadRecordField(file, &size, 4, "fog of war sharing matrix size")) return 0;
        if (size < 0 || size > kFOWPlayerCount) {
            ReportRecordRefusal(file, "fog of war sharing matrix size is not 0 to 10", sizeAt);
            return 0;
        }
        for (int32_t row = 0; row < size; ++row)
            for (int32_t column = 0; column < size; ++column)
                if (!ReadRecordField(file, &matrix[row][column], 4, "fog of war sharing entry"))
                    return 0;
    }
    m_SaveVersion = version;
    m_SavedMatrixSize = version == kFOWSaveVersion ? size : 0;
    // Sets the flag alone; unlike SetEnabled, this neither runs Update nor recolours the terrain.
    m_Enabled = enabled;
    std::memcpy(m_VisionSharing, matrix, sizeof matrix);
    // The planes are not in the file, so both caches are marked for redrawing.
    InvalidateAllBuildingSight();
    InvalidateAllUnitSight();
    return 1;
}

// ---------------------------------------------------------------------------------------------

namespace fow_globals {

GlobalSlot<SightCircleTable> sSightCircleTable;
GlobalSlot<FOW> sFOW;

void BuildSightCircleTable() {
    BuildGlobalSlot<SightCircleTable, sSightCircleTable>();
}
void DestroySightCircleTable() {
    DestroyGlobalSlot<SightCircleTable, sSightCircleTable>();
}
void BuildFOW() {
    BuildGlobalSlot<FOW, sFOW>();
}
void DestroyFOW() {
    DestroyGlobalSlot<FOW, sFOW>();
}

} // namespace fow_globals

// Bound during static initialisation, so other code may refer to it at any time, but the object
// needs BuildFOW before its use.
constinit FOW& gFOW = fow_globals::sFOW.m_Object;
constinit SightCircleTable& gSightCircleTable = fow_globals::sSightCircleTable.m_Object;
