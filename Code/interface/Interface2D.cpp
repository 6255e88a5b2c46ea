// The screen layers, the console's regions, the cursor and the modes, and the input forwarders.
#include "interface/Interface2D.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Interface.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/InterfaceSeams.h"
#include "k_standard/K_File.h"
#include "screens/K_Screen.h"
#include "screens/ScreenImage.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"
#include "world/LevelMap.h"

#include <memory>

#include <algorithm>
#include <cmath>

namespace interface2d_internal {

// Routes input, updates and drawing to the one active layer of the three, and keeps the console,
// cursor, aiming modes and map thumbnail that go with them. Input callbacks find the object
// through their user pointer and pass events on only while the interface is enabled and the layer
// index is valid. The unit-command mode stores a unit handle, not a pointer, and looks the unit up
// at each use, so a unit that is gone shows up as null. The thumbnail lives in one shared picture
// description that image controls point to, so loading or releasing it changes what they all show.
GlobalSlot<Interface2D> sInterface2D;

struct Region {
    float x0, y0, x1, y1;
};
// Left, middle and right parts in fractions of the display; the middle one starts lower than its
// neighbours. On a height of 768 the outer parts begin near pixel 569 and the middle near 604.
const Region kConsoleRegions[3] = {
    {0.0f, 0.7408f, 0.2255f, 1.0f},
    {0.2255f, 0.7864f, 0.7734f, 1.0f},
    {0.7734f, 0.7408f, 1.0f, 1.0f},
};
// Equal to the top of the middle console region, so the two have to change together.
constexpr float kGameViewBottom = 0.7864f;

const char kThumbnailTexture[] = "MapThumbnail";
const char kThumbnailPlaceholder[] = "\\interface\\uvas\\menu\\minimap_temp.tga";
constexpr int kThumbnailFormat = 1;        // 32-bit pixels
constexpr int kPlaceholderLoadFlags = 1024;
constexpr uint16_t kUnlistedLevel = 0x8000; // flag-word bit: no level list, no thumbnail

// An RGBA word (red in the top byte, opaque) from an RGB 565 pixel, each channel's top bits
// repeated into its low ones so that white stays white.
uint32_t FromRgb565(uint16_t pixel) {
    // A full 5-bit channel gives 31 << 3 | 31 >> 2 = 248 | 7 = 255. The pixel 0x8000 has red 16,
    // which becomes 132, so the word is 0x840000FF.
    const uint32_t r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return (r << 3 | r >> 2) << 24 | (g << 2 | g >> 4) << 16 | (b << 3 | b >> 2) << 8 | 0xFF;
}

int LevelFileExists(const K_String& file) {
    if (K_FileExists(file.GetWide())) return 1;
    K_String inLevels;
    inLevels.SetToProgramDirectory();
    inLevels += "\\Levels\\";
    inLevels += file;
    return K_FileExists(inLevels.GetWide());
}

// Scan codes of the interface keys.
enum : uint32_t {
    kKeyEscape = 0x01, kKeyBack = 0x0E, kKeyTab = 0x0F, kKeyReturn = 0x1C, kKeyA = 0x1E,
    kKeyX = 0x2D, kKeyC = 0x2E, kKeyV = 0x2F, kKeyHome = 0xC7, kKeyUp = 0xC8, kKeyLeft = 0xCB,
    kKeyRight = 0xCD, kKeyEnd = 0xCF, kKeyDown = 0xD0, kKeyInsert = 0xD2, kKeyDelete = 0xD3,
};

// The ability row of a unit's battle gear (its horse's while it rides); null for none.
const Data_Abilities* GearAbilityRow(const Unit* pUnit) {
    // A null unit is accepted, so the result of a handle lookup can be passed straight in. A row
    // that is not null therefore proves that the unit exists.
    const RiziruGear* pGear = pUnit ? pUnit->GetRiziruGear(1) : nullptr;
    return pGear && pGear->m_pAbility ? gpGearAbilitySeam->GetRow(pGear->m_pAbility) : nullptr;
}

} // namespace interface2d_internal
using namespace interface2d_internal;

Interface2D& gInterface2D = sInterface2D.m_Object;

Interface2D::Interface2D()
    : m_bConsoleActive(0), m_bEnabled(1), m_bTargetModeArmed(0), m_bUnitCommandMode(0),
      m_UnitCommandHandle(0xFFFF), m_TargetMode(-1), m_bLobbyLaunch(0), m_bMenuOpen(0),
      m_pConsoleScreen(nullptr), m_ConsoleType(0), m_ActiveLayer(1), m_Cursor(kDefaultCursor),
      m_bExpansion(0), m_SidePanelTop(1.0f) {}

Interface2D::~Interface2D() {
    Reset();
}

// The destructor runs this too, so the thumbnail's textures are released with the object.
void Interface2D::Reset() {
    m_Layers[0].Clear();
    m_Layers[1].Clear();
    m_TargetMode = -1;
    m_pConsoleScreen = nullptr;
    m_ConsoleType = 0;
    m_ActiveLayer = 1;
    m_bTargetModeArmed = 0;
    m_bUnitCommandMode = 0;
    ReleaseMapThumbnail();
}

void Interface2D::ResetAllLayers() {
    for (ScreenLayer& layer : m_Layers) layer.CheckResolution();
    // The thumbnail again for the level it showed (the controls keep its picture).
    const K_String level(m_ThumbnailLevel);
    // Read before the release, which clears the picture. The level name is copied for the same
    // reason: a reference to m_ThumbnailLevel would be empty by the time LoadMapThumbnail got it.
    const int hadPicture = m_ThumbnailPicture.m_Texture != nullptr;
    ReleaseMapThumbnail();
    if (hadPicture) LoadMapThumbnail(level);
    gCursors.Reload();
}

// The picture only borrows its texture from the dynamic texture or the placeholder, so it is set
// to null, not released. The description itself stays where it is, since controls hold its
// address.
void Interface2D::ReleaseMapThumbnail() {
    m_MapThumbnail.Release();
    if (m_ThumbnailPlaceholder) K_TextureMgr::Release(m_ThumbnailPlaceholder);
    m_ThumbnailPlaceholder = nullptr;
    m_ThumbnailPicture.m_Texture = nullptr;
    m_ThumbnailLevel.Clear();
}

void Interface2D::LoadMapThumbnail(const K_String& levelFile) {
    // The name alone is not enough: a level that left no picture is tried again on the next call.
    if (m_ThumbnailPicture.m_Texture && levelFile == m_ThumbnailLevel) return;
    ReleaseMapThumbnail();
    // Set after the release, which clears the name.
    m_ThumbnailLevel = levelFile;
    // Without a drawing device (headless tools and tests) there are no textures to fill.
    if (!Rasterizer::IsReady()) return;
    if (levelFile.IsEmpty() || !LevelFileExists(levelFile)) {
        K_String path;
        path.SetToProgramDirectory();
        path += kThumbnailPlaceholder;
        m_ThumbnailPlaceholder = K_TextureMgr::Load(path, kPlaceholderLoadFlags);
        m_ThumbnailPicture.m_Texture = m_ThumbnailPlaceholder;
        return;
    }
    // A header only: the level map the game plays on is not touched.
    auto header = std::make_unique<LevelMap>();
    // Both early returns leave the picture null, because the release above has already dropped the
    // old one.
    if (!header->ReadHeader(levelFile) || (header->m_FlagWord & kUnlistedLevel)) return;
    if (!m_MapThumbnail.Create(K_String(kThumbnailTexture), kThumbnailSize, kThumbnailFormat)) return;
    uint32_t* pixels = m_MapThumbnail.GetPixels();
    // Pixels are copied one to one, so the header's thumbnail has to hold at least kThumbnailSize
    // * kThumbnailSize entries.
    for (uint32_t i = 0; i < kThumbnailSize * kThumbnailSize; ++i) pixels[i] = FromRgb565(header->m_Thumbnail[i]);
    m_MapThumbnail.Upload();
    m_ThumbnailPicture.m_Texture = m_MapThumbnail.GetTexture();
}

// A null control, or one that is not an image, is ignored. The control keeps a pointer into this
// object, so it must not be drawn after the interface is destroyed.
void Interface2D::ApplyMapThumbnail(ScreenControl* control) {
    auto* image = dynamic_cast<ScreenImage*>(control);
    if (!image) return;
    // The picture stays the thumbnail's: a later load changes what it shows.
    UvAnimation& animation = image->m_Picture.m_Animation;
    animation.m_pDesc = &m_ThumbnailPicture;
    animation.m_CurrentFrame = 0;
    animation.RefreshCorners();
}

// Unlike Reset this leaves the active layer, the front-end layer and the thumbnail alone, and also
// restores the enabled flag, the cursor number and the menu and lobby flags.
void Interface2D::ResetAfterGame() {
    Console::Reset();
    m_Layers[0].Clear();
    m_TargetMode = -1;
    m_UnitCommandHandle = 0xFFFF;
    m_bEnabled = 1;
    m_ConsoleType = 0;
    m_pConsoleScreen = nullptr;
    m_bConsoleActive = 0;
    m_bTargetModeArmed = 0;
    m_bUnitCommandMode = 0;
    m_bLobbyLaunch = 0;
    m_bMenuOpen = 0;
    m_Cursor = kDefaultCursor;
}

// SetActiveLayer stores any number, so the range is tested here before indexing. Callers have to
// handle null.
ScreenLayer* Interface2D::Active() {
    if (!m_bEnabled || m_ActiveLayer < 0 || m_ActiveLayer > 2) return nullptr;
    return &m_Layers[m_ActiveLayer];
}

// Runs even while the interface is disabled. Layer 1 advances on the tick count, the other two on
// the time passed in.
void Interface2D::Update(uint32_t time, uint32_t tickCount) {
    if (m_ActiveLayer < 0 || m_ActiveLayer > 2) return;
    m_Layers[m_ActiveLayer].Update(m_ActiveLayer == 1 ? tickCount : time);
}

void Interface2D::Render(uint32_t time) {
    if (m_ActiveLayer < 0 || m_ActiveLayer > 2) return;
    m_Layers[m_ActiveLayer].Render(time);
}

ScreenHandle Interface2D::LoadScreen(int32_t index) {
    const Data_Screens* pRow = gDatLoader.FindScreensRecord(index);
    // The empty test also protects the read of the first character below.
    if (!pRow || pRow->m_FileName.IsEmpty()) return nullptr;
    // Names are relative to the program folder, with or without a leading backslash.
    K_String path;
    path.SetToProgramDirectory();
    if (pRow->m_FileName.GetWide()[0] != u'\\') path += "\\";
    path += pRow->m_FileName;
    // The :: is needed: without it the name would find this class's own LoadScreen, which takes a
    // row index.
    return ::LoadScreen(path);
}

int Interface2D::PushScreen(ScreenHandle screen) {
    ScreenLayer* pLayer = Active();
    return pLayer && screen ? pLayer->PushScreen(screen) : 0;
}

int Interface2D::PopScreen() {
    ScreenLayer* pLayer = Active();
    return pLayer && pLayer->GetScreenCount() ? pLayer->PopScreen() : 0;
}

K_Screen* Interface2D::GetTopScreen() const {
    if (!m_bEnabled || m_ActiveLayer < 0 || m_ActiveLayer > 2) return nullptr;
    return m_Layers[m_ActiveLayer].GetTop();
}

int Interface2D::SetConsole(int32_t type, void*) {
    // The console's own screen counts as one, so more than one means that something lies over it.
    // After a reset the type is 0, and asking for type 0 is refused as already shown.
    if (type == m_ConsoleType || m_Layers[0].GetScreenCount() > 1) return 0;
    m_ConsoleType = type;
    m_pConsoleScreen = Console::Build(type, 1);
    m_Layers[0].Clear();
    // A null screen leaves layer 0 empty, yet the console still counts as active and the call as
    // done.
    if (m_pConsoleScreen) m_Layers[0].PushScreen(m_pConsoleScreen);
    m_bConsoleActive = 1;
    return 1;
}

// m_Cursor is the image last asked for and gCursors holds the one on show. They can differ, so
// each is compared separately.
void Interface2D::SetCursor(int32_t image) {
    if (image == m_Cursor) return;
    if (image != gCursors.GetCurrent()) gCursors.Show(image);
    m_Cursor = image;
    gCursorAvailable = 1;
}

void Interface2D::SetTargetMode(int32_t mode, int armed) {
    // A refused mode returns before anything changes, so the previous mode and its armed flag
    // stay.
    if (mode == 3 && !m_bExpansion) return;
    m_bTargetModeArmed = armed;
    m_TargetMode = mode;
    GetInterfaceSeams().SetInfoKind(0, nullptr, 0xFFFF);
}

void Interface2D::SetUnitCommandMode(int on, uint16_t handle) {
    m_bUnitCommandMode = on;
    // The handle has to be stored before the cursor lookup below, which finds the unit through it.
    // Switching off leaves m_TargetMode as it is.
    m_UnitCommandHandle = on ? handle : uint16_t(0xFFFF);
    if (on) {
        m_TargetMode = GetUnitCommandCursor();
        RestoreUnitCommandCursor();
    }
    GetInterfaceSeams().SetInfoKind(0, nullptr, 0xFFFF);
}

int32_t Interface2D::GetUnitCommandCursor() const {
    const Data_Abilities* pRow = GearAbilityRow(GetUnitByHandle(m_UnitCommandHandle, 0));
    return pRow ? pRow->m_Targeting : -1;
}

void Interface2D::RestoreUnitCommandCursor() {
    const int32_t cursor = GetUnitCommandCursor();
    // A gear without an ability row gives -1, and the current cursor then stays.
    if (cursor >= 0 && cursor < kCursorCount) SetCursor(cursor);
}

int Interface2D::IsUnitCommandTargetValid(Unit* pTarget, const K_Vector3* pPoint) const {
    Unit* pUnit = GetUnitByHandle(m_UnitCommandHandle, 0);
    const Data_Abilities* pRow = GearAbilityRow(pUnit);
    // The row is tested first: GearAbilityRow gives null for a null unit, so IsDead is reached
    // only with a real one.
    if (!pRow || pUnit->IsDead()) return 0;
    // A dead or untargetable unit is dropped rather than refused outright, so an ability that
    // takes ground points can still use the point under the pointer.
    if (pTarget && (pTarget->IsDead() || !pTarget->IsTargetable())) pTarget = nullptr;
    if (!pTarget && !(pPoint && pRow->m_OnMapPoint)) return 0;
    const K_Vector3 at = pTarget ? pTarget->m_Position : *pPoint;
    float range = 0.0f;
    switch (pRow->m_RangeKind) {
    case 1:
        range = float(pRow->m_Radius);
        break;
    case 2:
        range = float(pUnit->GetSightRange(pUnit));
        break;
    case 3: {
        float minimum = 0.0f;
        pUnit->GetWeaponRanges(1, pUnit, minimum, range);
        // The second query runs only when the first yields no positive range.
        if (range <= 0.0f) pUnit->GetWeaponRanges(0, pUnit, minimum, range);
        break;
    }
    case 4:
        // Sight alone decides here, with no distance test; kinds not listed have no limit of reach
        // at all.
        return GetInterfaceSeams().IsPointVisible(at.x, at.y);
    default:
        return 1;
    }
    // Height is ignored and the edge counts as within reach: offsets of 3 and 4 give a distance of
    // 5, which a range of 5 accepts.
    const float dx = at.x - pUnit->m_Position.x, dy = at.y - pUnit->m_Position.y;
    return std::sqrt(dx * dx + dy * dy) <= range;
}

// Asking also ends the mode once its unit is dead or gone, which clears the information panel
// through SetUnitCommandMode.
int Interface2D::CheckUnitCommandMode() {
    if (!m_bUnitCommandMode) return 0;
    Unit* pUnit = GetUnitByHandle(m_UnitCommandHandle, 0);
    if (pUnit && !pUnit->IsDead()) return 1;
    SetUnitCommandMode(0, 0xFFFF);
    return 0;
}

int Interface2D::IsOverConsole(float x, float y) const {
    for (const Region& r : kConsoleRegions)
        if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return 1;
    // With the panel top at its initial 1.0 only the bottom edge line matches; at 0.5 the lower
    // half of the leftmost fifth does.
    return x >= 0.0f && x <= 0.2f && y >= m_SidePanelTop && y <= 1.0f;
}

int Interface2D::IsPixelOverConsole(int32_t x, int32_t y) const {
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    // Keeps the division below from a zero size. On a 1024 by 768 display, pixel (512, 620)
    // becomes about (0.5, 0.807) and lies over the middle part.
    if (width <= 0 || height <= 0) return 0;
    return IsOverConsole(float(x) / float(width), float(y) / float(height));
}

// Limits the lower edge only; smaller values, negative ones included, pass unchanged. A height of
// 768 gives 603.
void Interface2D::ClampToGameView(int32_t* pY) const {
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    const int32_t bottom = int32_t(kGameViewBottom * float(height));
    if (*pY > bottom) *pY = bottom;
}

void Interface2D::ComputeWheelZoom(float elevation, int32_t notches, float* pElevation, float* pViewSize) {
    // Pitch is the complement of elevation, held to 30 to 50, so elevation stays within 40 to 60
    // and view size within 24 to 26. Elevation 50 with one notch gives pitch 35, elevation 55 and
    // view size 24.5; one notch back gives 45 and 25.5.
    const float pitch = std::clamp(90.0f - elevation - 5.0f * float(notches), 30.0f, 50.0f);
    *pElevation = 90.0f - pitch;
    *pViewSize = (pitch - 30.0f) / 20.0f * 2.0f + 24.0f;
}

void Interface2D::OnPointer(int32_t x, int32_t y, int32_t notches, int, int middle, int,
                            uint32_t modifiers, void* pUser) {
    Interface2D& self = *static_cast<Interface2D*>(pUser);
    if (!self.m_bEnabled || self.m_ActiveLayer < 0 || self.m_ActiveLayer > 2) return;
    // The wheel zooms the game camera while a game runs on the in-game layer and the middle
    // button is up.
    if (notches && self.m_ActiveLayer == 0 && !self.m_bMenuOpen && !middle) {
        float elevation = 0.0f, viewSize = 0.0f;
        InterfaceSeams& seams = GetInterfaceSeams();
        ComputeWheelZoom(seams.GetCameraElevation(), notches, &elevation, &viewSize);
        seams.SetCameraZoom(elevation, viewSize);
    }
    ScreenLayer& layer = self.m_Layers[self.m_ActiveLayer];
    // The in-game layer hears of moves from the mouse interface's frame; the others here.
    if (self.m_ActiveLayer != 0) layer.OnMouseMove(x, y, modifiers);
    // The zoom above does not use the notches up: the layer receives them as well. On the other
    // layers the move comes first, so the pointer position is current when the wheel arrives.
    if (notches) layer.OnWheel(notches);
}

void Interface2D::OnCharacter(uint16_t unit, void* pUser) {
    Interface2D& self = *static_cast<Interface2D*>(pUser);
    if (ScreenLayer* pLayer = self.Active()) pLayer->OnCharacter(unit);
}

void Interface2D::OnKey(uint32_t key, int isDown, uint32_t modifiers, void* pUser) {
    Interface2D& self = *static_cast<Interface2D*>(pUser);
    ScreenLayer* pLayer = self.Active();
    if (!pLayer) return;
    // Handled before the release test below, because Return is the one key whose release is passed
    // on.
    if (key == kKeyReturn) {
        if (isDown) pLayer->OnEnterDown(modifiers);
        else pLayer->OnEnterUp();
        return;
    }
    if (!isDown) return;
    // The four letter keys act only with Ctrl; typed text takes the separate path through
    // OnCharacter.
    const int ctrl = (modifiers & kModCtrl) != 0;
    switch (key) {
    case kKeyBack: pLayer->OnBackspace(modifiers); break;
    case kKeyDelete: pLayer->OnDelete(modifiers); break;
    case kKeyHome: pLayer->OnHome(modifiers); break;
    case kKeyEnd: pLayer->OnEnd(modifiers); break;
    case kKeyInsert: pLayer->OnInsert(modifiers); break;
    case kKeyEscape: pLayer->OnEscape(); break;
    case kKeyTab: pLayer->OnTab(modifiers); break;
    case kKeyLeft: pLayer->OnLeft(modifiers); break;
    case kKeyRight: pLayer->OnRight(modifiers); break;
    case kKeyUp: pLayer->OnUp(modifiers); break;
    case kKeyDown: pLayer->OnDown(modifiers); break;
    case kKeyX: if (ctrl) pLayer->OnCut(); break;
    case kKeyC: if (ctrl) pLayer->OnCopy(); break;
    case kKeyV: if (ctrl) pLayer->OnPaste(); break;
    case kKeyA: if (ctrl) pLayer->OnSelectAll(); break;
    default: break;
    }
}

// Returns the layer's own answer, or 0 when no layer can take input. InputCommandMaps::OnSkipKey
// uses it outside script calls.
int Interface2D::ForwardEscape() {
    ScreenLayer* pLayer = Active();
    return pLayer ? pLayer->OnEscape() : 0;
}

// Any kind other than down or up is taken as a double click, and buttons other than 0 and 2 are
// dropped.
void Interface2D::ForwardButton(uint32_t button, uint32_t kind, int32_t x, int32_t y, uint32_t modifiers) {
    ScreenLayer* pLayer = Active();
    if (!pLayer) return;
    if (button == 0) {
        if (kind == kInputDown) pLayer->OnLeftDown(x, y, modifiers);
        else if (kind == kInputUp) pLayer->OnLeftUp(x, y, modifiers);
        else pLayer->OnLeftDoubleClick(x, y, modifiers);
    } else if (button == 2) {
        if (kind == kInputDown) pLayer->OnRightDown(x, y, modifiers);
        else if (kind == kInputUp) pLayer->OnRightUp(x, y, modifiers);
        else pLayer->OnRightDoubleClick(x, y, modifiers);
    }
}

namespace interface2d_globals {
void BuildInterface2D() {
    BuildGlobalSlot<Interface2D, sInterface2D>();
}
void DestroyInterface2D() {
    DestroyGlobalSlot<Interface2D, sInterface2D>();
}
} // namespace interface2d_globals
