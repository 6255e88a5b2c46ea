/*
 * Draws the meter bars, group digits and selection corners over the 3-D scene. BeginFrame derives
 * the sizes from the screen and applies the meter material, BeginOverlay sets the render states,
 * the Draw methods project world points and queue quads or triangles in one shared vertex and
 * index buffer, and Flush sends that buffer out. EndOverlay puts the states back and does not
 * flush, so the queue has to be flushed before it. The ground corners are the exception: they go
 * through the ground decal and are drawn at once.
 */
#include "render/StatusMeters.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_String.h"
#include "render/DecalManager.h"
#include "render/MaterialManager.h"
#include "world/GlobalSlot.h"
#include "world/Terrain.h"

#include <cmath>

namespace status_meters_internal {
namespace {

// Indexed by the art constants that GetArt takes, so the order of the names has to follow them.
const char16_t* const kMeterArtFiles[StatusMeters::kArtCount] = {
    u"Console_Meter_Small.uva", u"Console_Meter_Large.uva", u"Console_Meter_Full.uva",
    u"Console_D_Corner.uva",    u"Console_S_Corner.uva",    u"Console_L_Corner.uva",
    u"Console_W_Corner.uva",
};
// Index 0 holds the file numbered 1 and index 9 the file numbered 0, so a group index is one less
// than the number in its file name, apart from the last.
const char16_t* const kMeterDigitFiles[StatusMeters::kDigitCount] = {
    u"Console_Group_1.uva", u"Console_Group_2.uva", u"Console_Group_3.uva", u"Console_Group_4.uva",
    u"Console_Group_5.uva", u"Console_Group_6.uva", u"Console_Group_7.uva", u"Console_Group_8.uva",
    u"Console_Group_9.uva", u"Console_Group_0.uva",
};

constexpr uint32_t kMeterScratchSize = 6000;
constexpr float kMeterDepth = 0.0001f;

constexpr K_Color kMeterLow(0.8f, 0.18f, 0.11f);
constexpr K_Color kMeterMiddle(0.85f, 0.82f, 0.08f);
constexpr K_Color kMeterHigh(0.22f, 0.64f, 0.17f);
constexpr K_Color kMeterOrange(1.0f, 0.5f, 0.0f);
constexpr K_Color kMeterSecond(0.02f, 0.53f, 0.78f);
constexpr K_Color kMeterResearch(0.22f, 1.0f, 0.86f);
constexpr K_Color kMeterWhite(1.0f, 1.0f, 1.0f);
constexpr K_Color kMeterBlack(0.0f, 0.0f, 0.0f);

uint32_t MeterPacked(const K_Color& colour) {
    // The packed value is refreshed on a copy, because the palette colours above are constants.
    K_Color c = colour;
    c.UpdatePacked();
    return c.packed;
}

// NaN counts as empty.
float MeterClamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

void MeterFrameCorners(const UvAnimDesc* pDesc, UvCorner corners[4]) {
    if (pDesc) {
        // Frame 0 alone is used, so meter art does not animate. Without a descriptor the corners
        // cover the whole texture, in the order upper left, upper right, lower left, lower right
        // of texture space.
        pDesc->GetFrameUVs(0, corners);
        return;
    }
    corners[0] = {0.0f, 0.0f};
    corners[1] = {1.0f, 0.0f};
    corners[2] = {0.0f, 1.0f};
    corners[3] = {1.0f, 1.0f};
}

} // namespace
} // namespace status_meters_internal

using namespace status_meters_internal;

// The 800 x 600 size holds until BeginFrame learns the real one, and a clan of -1 draws no
// selection corners.
StatusMeters::StatusMeters()
    : m_VertexCount(0), m_IndexCount(0), m_ScreenW(800.0f), m_ScreenH(600.0f), m_BarGap(0.0f),
      m_BorderX(0.0f), m_BorderY(0.0f), m_CornerW(0.0f), m_CornerH(0.0f), m_DigitW(0.0f),
      m_DigitH(0.0f), m_UnitBarOffset(0.0f), m_Offset2(0.0f), m_pMaterial(nullptr),
      m_pMaterialRecord(nullptr), m_pDatabase(nullptr), m_pTerrain(nullptr), m_pGround(nullptr),
      m_LocalClan(-1), m_FlushCount(0) {
    for (UvAnimHandle& handle : m_Art) handle = nullptr;
    for (UvAnimHandle& handle : m_GroupDigits) handle = nullptr;
}

StatusMeters::~StatusMeters() {
    Release();
}

// A missing piece does not stop the rest from loading; the result is 1 only when the art, the
// digits and the material were all found. Release comes first, so loading twice does not keep the
// earlier handles.
int StatusMeters::Load() {
    Release();
    // This texture setting is global, so the previous value is kept and put back before returning.
    const int dds = K_TextureMgr::SetDdsExtension(0);
    m_Cache.SetScratchSize(kMeterScratchSize);
    K_String folder;
    folder.SetToProgramDirectory();
    folder.AddTrailingBackslash();
    folder += u"Interface\\Uvas\\Console\\";
    int all = 1;
    // One loop fills both tables: indices below kArtCount go to the art, and kArtCount + 2, for
    // instance, goes to digit entry 2.
    for (int i = 0; i < kArtCount + kDigitCount; ++i) {
        K_String path = folder;
        path += i < kArtCount ? kMeterArtFiles[i] : kMeterDigitFiles[i - kArtCount];
        UvAnimHandle& handle = i < kArtCount ? m_Art[i] : m_GroupDigits[i - kArtCount];
        handle = LoadUvAnimation(m_Cache, path);
        if (!handle) all = 0;
    }
    // The models' folder, whatever folder an earlier load left the material cache looking in.
    const K_String materialFolder = MaterialCache::Folder;
    MaterialCache::Folder.SetToProgramDirectory();
    MaterialCache::Folder.AddTrailingBackslash();
    MaterialCache::Folder += u"Models";
    m_pMaterial = MaterialCache::FindOrLoad(K_String("MeterGraphic_Material"), nullptr, 0);
    // The folder is shared by everything that uses the material cache, so it is put back straight
    // after the lookup.
    MaterialCache::Folder = materialFolder;
    m_pMaterialRecord = MaterialCache::GetMaterial(m_pMaterial);
    // AddQuad takes only texture coordinates from its art and Flush sets no texture, so the one
    // given to the material here has to serve the whole batch.
    if (m_pMaterialRecord && GetArt(kSmallMeter))
        m_pMaterialRecord->SetTexture(GetArt(kSmallMeter)->m_Texture);
    K_TextureMgr::SetDdsExtension(dds);
    return all && m_pMaterialRecord ? 1 : 0;
}

// Handles are set to null as they go, so a second call, from Load or the destructor, finds nothing
// left to release.
void StatusMeters::Release() {
    for (int i = kDigitCount - 1; i >= 0; --i) {
        if (m_GroupDigits[i]) m_Cache.Release(m_GroupDigits[i]);
        m_GroupDigits[i] = nullptr;
    }
    for (int i = kArtCount - 1; i >= 0; --i) {
        if (m_Art[i]) m_Cache.Release(m_Art[i]);
        m_Art[i] = nullptr;
    }
    m_pMaterial = nullptr;
    m_pMaterialRecord = nullptr;
}

// Drops what is queued without drawing it, unlike Flush.
void StatusMeters::Reset() {
    m_VertexCount = 0;
    m_IndexCount = 0;
}

const UvAnimDesc* StatusMeters::GetArt(int art) const {
    // The range is checked before the array is indexed; a bad index gives null, which
    // MeterFrameCorners accepts.
    return art >= 0 && art < kArtCount ? m_Cache.GetDescriptor(m_Art[art]) : nullptr;
}

const UvAnimDesc* StatusMeters::GetDigit(int index) const {
    return index >= 0 && index < kDigitCount ? m_Cache.GetDescriptor(m_GroupDigits[index]) : nullptr;
}

void StatusMeters::BeginFrame() {
    uint32_t width = 0, height = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
    // A missing table entry or a zero size keeps the last good screen size, so the layout never
    // collapses to nothing.
    if (width && height) {
        m_ScreenW = float(width);
        m_ScreenH = float(height);
    }
    const float w = m_ScreenW, h = m_ScreenH;
    // The layout scales with the screen. At 800 x 600 the gap is 1.2 pixels, a border 0.88 by
    // 0.72, a selection corner 8 by 9.3, a digit 9.6 by 10.8, and unit bars sit 21.6 below the
    // projected point.
    m_BarGap = 0.002f * h;
    m_BorderX = 0.0011f * w;
    m_BorderY = 0.0012f * h;
    m_CornerW = 0.01f * w;
    m_CornerH = 0.0155f * h;
    m_DigitW = 0.012f * w;
    m_DigitH = 0.018f * h;
    m_UnitBarOffset = 0.036f * h;
    m_Offset2 = 0.085f * h;
    m_FlushCount = 0;
    RasterizerSlots& table = RasterizerFuncTable;
    if (m_pMaterialRecord && table.ApplyMaterial)
        table.ApplyMaterial(m_pMaterialRecord);
    else if (table.ApplyDefaultMaterial)
        table.ApplyDefaultMaterial();
}

// Each setter returns the value it replaces, and these are gathered for EndOverlay. Where a table
// entry is missing, a fixed default is recorded instead.
MeterOverlayStates StatusMeters::BeginOverlay() {
    RasterizerSlots& table = RasterizerFuncTable;
    MeterOverlayStates saved{};
    saved.m_Lighting = table.SetLighting ? table.SetLighting(0, 0) : 0;
    saved.m_ZWrite = table.SetZWrite ? table.SetZWrite(0) : 1;
    saved.m_ColourVertex = table.SetColorVertex ? table.SetColorVertex(1) : 1;
    saved.m_SourceBlend = 5;
    saved.m_DestBlend = 6;
    if (table.SetAlphaBlendEx)
        saved.m_AlphaBlend = table.SetAlphaBlendEx(1, &saved.m_SourceBlend, &saved.m_DestBlend, 5, 6);
    saved.m_AlphaTest = table.SetAlphaTest ? table.SetAlphaTest(1, 0.01f) : 1;
    saved.m_Fog = table.SetFogEnable ? table.SetFogEnable(0) : 0;
    saved.m_Specular = table.SetSpecular ? table.SetSpecular(0) : 0;
    if (table.ResetTextureStages) table.ResetTextureStages();
    return saved;
}

// Undoes the states in the reverse of the order in which BeginOverlay set them, and needs the
// record from that same call.
void StatusMeters::EndOverlay(const MeterOverlayStates& saved) {
    RasterizerSlots& table = RasterizerFuncTable;
    if (table.SetSpecular) table.SetSpecular(saved.m_Specular);
    if (table.SetFogEnable) table.SetFogEnable(saved.m_Fog);
    if (table.SetAlphaTest) table.SetAlphaTest(saved.m_AlphaTest, 0.01f);
    // The factors go back with blending on, as they were; blending is then set as it was.
    if (table.SetAlphaBlend) {
        table.SetAlphaBlend(1, saved.m_SourceBlend, saved.m_DestBlend);
        table.SetAlphaBlend(saved.m_AlphaBlend, saved.m_SourceBlend, saved.m_DestBlend);
    }
    if (table.SetColorVertex) table.SetColorVertex(saved.m_ColourVertex);
    if (table.SetZWrite) table.SetZWrite(saved.m_ZWrite);
    if (table.SetLighting) table.SetLighting(saved.m_Lighting, 0);
}

void StatusMeters::AddQuad(float x, float y, float w, float h, uint32_t colour,
                           const UvAnimDesc* pDesc) {
    // Flushing before the write keeps the buffers within bounds, so a caller can queue any number
    // of quads.
    if (m_VertexCount + 4u > kMaxVertices || m_IndexCount + 6u > kMaxIndices) Flush();
    UvCorner uv[4];
    MeterFrameCorners(pDesc, uv);
    const float xs[4] = {x, x + w, x, x + w};
    const float ys[4] = {y + h, y + h, y, y};
    // Read after the possible flush, which sets the count back to 0; taken earlier, the indices
    // would point past the new batch.
    const uint16_t first = m_VertexCount;
    for (int i = 0; i < 4; ++i)
        m_Vertices[first + i] = {xs[i], ys[i], kMeterDepth, 1.0f, colour, uv[i].u, uv[i].v};
    const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
    // Two triangles share the edge between vertices 1 and 2. With first at 8 the indices are 8, 9,
    // 10 and 9, 11, 10.
    for (uint16_t index : order) m_Indices[m_IndexCount++] = uint16_t(first + index);
    m_VertexCount = uint16_t(first + 4);
}

void StatusMeters::AddBar(float x, float y, float w, float h, float fraction, uint32_t colour,
                          const UvAnimDesc* pFrame) {
    // A bar takes two quads, 8 vertices and 12 indices. Room for both is made here, so that the
    // black backing and the fill go out in the same batch, in that order.
    if (m_VertexCount > 791 || m_IndexCount > 1187) Flush();
    AddQuad(x, y, w, h, MeterPacked(kMeterBlack), pFrame);
    // The fill shrinks towards the left edge inside the border. For a unit bar at 800 x 600, 40 by
    // 4.56, a fraction of 0.5 gives a fill (40 - 1.76) x 0.5 = 19.12 wide and 3.12 high. The
    // fraction is not limited here; callers clamp it to 0..1.
    AddQuad(x + m_BorderX, y + m_BorderY, (w - 2.0f * m_BorderX) * fraction, h - 2.0f * m_BorderY,
            colour, GetArt(kFullMeter));
}

uint32_t StatusMeters::ThresholdColour(float value) const {
    const Data_WorldVariables* pRow = m_pDatabase ? m_pDatabase->FindWorldVariablesRecord(0) : nullptr;
    // The row keeps the middle threshold at bytes 28..31 and the low one at 32..35.
    const float low = pRow ? float(pRow->m_MeterLowPercent) * 0.01f : 0.0f;
    // The row stores percentages and value is a fraction. With low at 25 and middle at 75, a value
    // of 0.5 takes the middle colour. Without a row both thresholds are 0, so a clamped value
    // takes the high colour.
    const float middle = pRow ? float(pRow->m_MeterMiddlePercent) * 0.01f : 0.0f;
    if (value < low) return MeterPacked(kMeterLow);
    if (value < middle) return MeterPacked(kMeterMiddle);
    return MeterPacked(kMeterHigh);
}

int StatusMeters::Project(const K_Vector3& point, float& x, float& y) const {
    int sx = 0, sy = 0;
    // On failure x and y are left unwritten, so callers must give up before using them. The
    // coordinates come as whole pixels.
    if (!Rasterizer::WorldToScreen(&point, &sx, &sy)) return 0;
    x = float(sx);
    y = float(sy);
    return 1;
}

void StatusMeters::DrawUnitBar(const K_Vector3& point, float value, int fixed) {
    value = MeterClamp01(value);
    float sx, sy;
    if (!Project(point, sx, sy)) return;
    const float w = m_ScreenW * 0.05f, h = m_ScreenH * 0.0076f;
    // The bar is centred across the point and offset down the screen from it. With fixed set the
    // colour is orange whatever the value, and the thresholds are not consulted.
    AddBar(sx - w * 0.5f, sy + m_UnitBarOffset, w, h, value,
           fixed ? MeterPacked(kMeterOrange) : ThresholdColour(value), GetArt(kSmallMeter));
}

void StatusMeters::DrawUnitBars(const K_Vector3& point, float a, float b, float c, int fixed) {
    a = MeterClamp01(a);
    b = MeterClamp01(b);
    c = MeterClamp01(c);
    float sx, sy;
    if (!Project(point, sx, sy)) return;
    const float w = m_ScreenW * 0.05f, h = m_ScreenH * 0.0076f;
    const float x = sx - w * 0.5f;
    float y = sy + m_UnitBarOffset;
    AddBar(x, y, w, h, a, fixed ? MeterPacked(kMeterOrange) : ThresholdColour(a), GetArt(kSmallMeter));
    // Each further bar sits one bar height and one gap lower, 4.56 + 1.2 = 5.76 pixels at 800 x
    // 600. Only the first takes a colour from its value.
    y += h + m_BarGap;
    AddBar(x, y, w, h, b, MeterPacked(kMeterSecond), GetArt(kSmallMeter));
    y += h + m_BarGap;
    AddBar(x, y, w, h, c, MeterPacked(kMeterWhite), GetArt(kSmallMeter));
}

void StatusMeters::DrawUnitMeters(const K_Vector3& point, float value1, float value2,
                                  int highlighted) {
    value1 = MeterClamp01(value1);
    value2 = MeterClamp01(value2);
    float sx, sy;
    if (!Project(point, sx, sy)) return;
    const float w = m_ScreenW * 0.05f, h = m_ScreenH * 0.0076f;
    const float x = sx - w * 0.5f, y = sy + m_UnitBarOffset;
    AddBar(x, y, w, h, value1, highlighted ? MeterPacked(kMeterOrange) : ThresholdColour(value1),
           GetArt(kSmallMeter));
    // Same spacing as in DrawUnitBars, so the second meter lines up with the second bar there.
    AddBar(x, y + m_BarGap + h, w, h, value2, MeterPacked(kMeterSecond), GetArt(kSmallMeter));
}

// Finds the screen rectangle around the box's footprint, with its four corners set on the terrain,
// or at the centre's height when there is no terrain. The box's own height plays no part. One
// corner that does not project fails the whole call, and rect is then incomplete.
int StatusMeters::ProjectBox(const K_BoundingBox& box, MeterRect& rect) {
    const K_Vector3& c = box.m_Centre;
    const K_Vector3& e = box.m_HalfExtents;
    rect = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the side in x and bit 1 the side in y, so i = 2 is the corner at -x,
        // +y.
        K_Vector3 corner(c.x + (i & 1 ? e.x : -e.x), c.y + (i & 2 ? e.y : -e.y), 0.0f);
        corner.z = m_pTerrain ? m_pTerrain->GetHeight(corner.x, corner.y) : c.z;
        float x, y;
        if (!Project(corner, x, y)) return 0;
        // The first corner seeds all four edges; otherwise the zeros set above would pull the
        // rectangle to the screen's origin.
        if (i == 0 || x < rect.m_Left) rect.m_Left = x;
        if (i == 0 || x > rect.m_Right) rect.m_Right = x;
        if (i == 0 || y < rect.m_Top) rect.m_Top = y;
        if (i == 0 || y > rect.m_Bottom) rect.m_Bottom = y;
    }
    return 1;
}

float OrientedBoxTop(const K_OrientedBox& box) {
    const K_Vector3& h = box.m_HalfExtents;
    float reach = 0.0f;
    const K_Vector3 axes[3] = {K_Vector3(h.x, 0, 0), K_Vector3(0, h.y, 0), K_Vector3(0, 0, h.z)};
    // The highest corner lies above the centre by the sum of the three turned half axes' vertical
    // parts, whatever their signs. Half extents (3, 4, 1) reach 1 when upright and 4 when tipped a
    // quarter turn about x. The axis is a copy because RotateVector turns its argument in place.
    for (K_Vector3 axis : axes) reach += std::fabs(box.m_Rotation.RotateVector(axis).z);
    return box.m_Centre.z + reach;
}

// As ProjectBox, but over all eight corners of the turned box and without the terrain, so the
// rectangle encloses the whole volume.
int StatusMeters::ProjectCorners(const K_OrientedBox& box, MeterRect& rect) {
    rect = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        K_Vector3 corner(i & 1 ? box.m_HalfExtents.x : -box.m_HalfExtents.x,
                         i & 2 ? box.m_HalfExtents.y : -box.m_HalfExtents.y,
                         i & 4 ? box.m_HalfExtents.z : -box.m_HalfExtents.z);
        // Turned about the box's own centre first, then moved into the world; the other order
        // would swing the corner about the origin.
        box.m_Rotation.RotateVector(corner);
        corner = corner + box.m_Centre;
        float x, y;
        if (!Project(corner, x, y)) return 0;
        if (i == 0 || x < rect.m_Left) rect.m_Left = x;
        if (i == 0 || x > rect.m_Right) rect.m_Right = x;
        if (i == 0 || y < rect.m_Top) rect.m_Top = y;
        if (i == 0 || y > rect.m_Bottom) rect.m_Bottom = y;
    }
    return 1;
}

int StatusMeters::DrawBuildingBar(const K_BoundingBox& box, float value, MeterRect* pBar) {
    value = MeterClamp01(value);
    MeterRect rect;
    if (!ProjectBox(box, rect)) return 0;
    const float w = m_ScreenW * 0.25f, h = m_ScreenH * 0.0076f;
    // Centred over the footprint with its top on the rectangle's upper edge. At 800 wide the bar
    // is 200, so a footprint from 350 to 410 puts it from 280 to 480.
    const float x = (rect.m_Left + rect.m_Right) * 0.5f - w * 0.5f, y = rect.m_Top;
    AddBar(x, y, w, h, value, ThresholdColour(value), GetArt(kLargeMeter));
    // Filled in only once a bar has been queued; when the projection fails, the caller's rectangle
    // is left alone.
    if (pBar) *pBar = {x, y, x + w, y + h};
    return 1;
}

int StatusMeters::DrawBuildingBars(const K_BoundingBox& box, float health, float progress,
                                   int research, MeterRect* pBar) {
    MeterRect bar;
    // The health bar is placed first and its rectangle reused, so the progress bar gets the same
    // width and left edge without projecting again. When the health bar fails, neither is drawn.
    if (!DrawBuildingBar(box, health, &bar)) return 0;
    const float h = bar.m_Bottom - bar.m_Top;
    AddBar(bar.m_Left, bar.m_Top + m_BarGap + h, bar.m_Right - bar.m_Left, h, MeterClamp01(progress),
           research ? MeterPacked(kMeterResearch) : MeterPacked(kMeterSecond), GetArt(kLargeMeter));
    // The caller gets the upper bar's rectangle, not one around both.
    if (pBar) *pBar = bar;
    return 1;
}

const UvAnimDesc* StatusMeters::CornerArt() const {
    switch (m_LocalClan) {
    case 0: return GetArt(kCornerD);
    case 2: return GetArt(kCornerL);
    case 3: return GetArt(kCornerS);
    case 5: return GetArt(kCornerW);
    default: return nullptr;
    }
}

// Each corner is a triangle reaching one corner size along both edges; the art's corner UVs
// are mirrored so that every triangle shows the art's outer corner at the rectangle's corner.
void StatusMeters::DrawSelectionCorners(float left, float top, float right, float bottom) {
    // Checked here as well as in CornerArt, because a null from there can mean either a clan
    // without corners or art that did not load, and only the first should draw nothing.
    if (m_LocalClan != 0 && m_LocalClan != 2 && m_LocalClan != 3 && m_LocalClan != 5) return;
    const UvAnimDesc* pArt = CornerArt(); // missing art draws the whole texture
    // The four triangles write 12 vertices and 12 indices straight into the buffers, without
    // AddQuad's own check, so the room has to be made here.
    if (m_VertexCount > 787 || m_IndexCount > 1187) Flush();
    UvCorner uv[4];
    MeterFrameCorners(pArt, uv);
    const uint32_t white = MeterPacked(kMeterWhite);
    const float cw = m_CornerW, ch = m_CornerH;
    struct Tri {
        float x[3], y[3];
        int uv[3];
    };
    // Each wound as the batch's quads are on screen, so no cull mode hides a corner.
    const Tri tris[4] = {
        {{left, left, left + cw}, {top, top + ch, top}, {0, 2, 1}},
        {{right, right - cw, right}, {top, top, top + ch}, {1, 0, 3}},
        {{left, left + cw, left}, {bottom, bottom, bottom - ch}, {2, 3, 0}},
        {{right, right, right - cw}, {bottom, bottom - ch, bottom}, {3, 1, 2}},
    };
    for (const Tri& t : tris) {
        for (int k = 0; k < 3; ++k) {
            m_Vertices[m_VertexCount] = {t.x[k], t.y[k], kMeterDepth, 1.0f, white, uv[t.uv[k]].u,
                                         uv[t.uv[k]].v};
            // The triangles share no vertices, so each index simply names the vertex just written,
            // and the count moves on afterwards.
            m_Indices[m_IndexCount++] = m_VertexCount++;
        }
    }
}

void StatusMeters::DrawGroupDigit(float x, float y, int group) {
    if (group < 0 || group >= kDigitCount) return;
    if (m_VertexCount > 795 || m_IndexCount > 1193) Flush();
    // y is the digit's lower edge, so the quad starts one digit height above it.
    AddQuad(x, y - m_DigitH, m_DigitW, m_DigitH, MeterPacked(kMeterWhite), GetDigit(group));
}

void StatusMeters::DrawGroundCorners(const K_BoundingBox& box, float heading) {
    if (!m_pGround) return;
    int32_t material = -1;
    // The clans accepted here are the same four as for the screen corners; with another clan
    // nothing is built.
    switch (m_LocalClan) {
    case 0: material = 2; break;
    case 2: material = 3; break;
    case 3: material = 4; break;
    case 5: material = 5; break;
    default: return;
    }
    m_pGround->SetMaterial(gMaterialManager.GetMaterialData(material));
    m_pGround->SetLift(0.05f);
    m_pGround->SetColor(kMeterWhite);
    const float c = std::cos(heading), s = std::sin(heading);
    const float hx = box.m_HalfExtents.x, hy = box.m_HalfExtents.y;
    const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    const float quarter = 1.5707964f;
    for (int i = 0; i < 4; ++i) {
        // The corner is turned by the heading about the box's centre. At a quarter turn a corner
        // at (3, 1) lands at (-1, 3) from the centre.
        const float x = box.m_Centre.x + corners[i][0] * c - corners[i][1] * s;
        const float y = box.m_Centre.y + corners[i][0] * s + corners[i][1] * c;
        // The corners run around the box in order, and each decal is turned a quarter further than
        // the last, so one piece of corner art fits all four. The decal is shared, so it is drawn
        // before the next one is built.
        m_pGround->Build(x, y, 2.0f, 2.0f, heading + quarter * float(i));
        m_pGround->Draw();
    }
}

void StatusMeters::Flush() {
    if (m_VertexCount && m_IndexCount && RasterizerFuncTable.DrawIndexedTriangleList) {
        RasterizerFuncTable.DrawIndexedTriangleList(m_Vertices, m_VertexCount, kVertexFormat,
                                                    m_Indices, m_IndexCount);
        ++m_FlushCount;
    }
    // The counts are cleared even when nothing could be drawn, since AddQuad relies on an empty
    // buffer after a flush. The flush counter above counts only batches really sent.
    m_VertexCount = 0;
    m_IndexCount = 0;
}

namespace status_meters_globals {
// The slot holds the storage, and the object in it is built and destroyed by the two calls below
// instead of by static initialisation.
GlobalSlot<StatusMeters> sStatusMeters;
void BuildStatusMeters() {
    BuildGlobalSlot<StatusMeters, sStatusMeters>();
}
void DestroyStatusMeters() {
    DestroyGlobalSlot<StatusMeters, sStatusMeters>();
}
} // namespace status_meters_globals

// The reference is bound at compile time, so it exists before any start-up code runs, but the
// meters behind it may be used only between BuildStatusMeters and DestroyStatusMeters.
constinit StatusMeters& gStatusMeters = status_meters_globals::sStatusMeters.m_Object;
