/*
 * Creates, replaces and presents the one rendering device, with its whole state in g_Device.
 * CreateDevice chooses driver, device and mode once, builds the back-end device with its textures
 * and vertex buffers, sets the default states and then reports ready. SetDisplayMode and
 * ResetDevice both go through ReleaseDevice and CreateDevice, so window, settings and the choice
 * made outlive each device. SetDisplayMode also carries camera and projection across. The
 * remaining functions pass work to the back end or answer from g_Device, and the two error tables
 * turn result codes into names.
 */
#include "K_Rasterizer/D3D7Device.h"

#include "K_Rasterizer/CubeMap.h"
#include "K_Rasterizer/D3D7RenderState.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_String.h"
#include "platform/Window.h"

#include <cmath>
#include <cstring>

namespace {

// The defaults describe a device not yet created, and ClearState returns to them by assigning a
// fresh block.
struct DeviceBlock {
    int windowStored = 0; // the first creation stored the window (it is kept from then on)
    int chosen = 0;       // enumeration, device and mode choice done
    PlatformWindow* window = nullptr;
    // Kept apart from settings.fullScreen: creation, Present and placement go by this one.
    // CreateDevice does not copy it from the settings; SetDisplayMode or SetFullScreenFlag has to
    // set it.
    int fullScreen = 0;
    // Set once objects and default states are in place, and cleared first in ReleaseDevice. It
    // comes later than created, so textures restored during a creation still see 0.
    int ready = 0;
    int created = 0; // the back-end device (the primary surface) exists
    RasterDeviceDesc description{};
    RasterPixelFormat depthFormat{};
    uint32_t surfaceWidth = 640;
    uint32_t surfaceHeight = 480;
    // The back buffer's own area, starting at 0,0; destinationRect has the same size in windowed
    // mode but says where Present puts the picture.
    RasterRect backBufferRect{0, 0, 640, 480};
    RasterRect destinationRect{0, 0, 640, 480};
    DisplayModeSettings settings;
    RasterizerCaps caps{};
    // The last factor applied by SetGamma, which returns it as the previous value on the next
    // call.
    float gamma = 1.0f;
    uint16_t gammaRamp[3][256] = {};
};

DeviceBlock g_Device;

// Right and bottom lie one past the last pixel: 0, 0, 640, 480 gives {0, 0, 640, 480}, and right
// minus left is the width again.
RasterRect DeviceSurfaceRect(int32_t left, int32_t top, uint32_t width, uint32_t height) {
    return RasterRect{left, top, left + static_cast<int32_t>(width),
                      top + static_cast<int32_t>(height)};
}

// Step b of the creation: the depth format. A format is taken when it has stencil bits exactly
// when they are asked for; the first taken one whose depth equals the colour depth ends the
// search, else the last taken one stays. 0 when none fits.
int DeviceChooseDepthFormat(RasterDevice* device, RasterPixelFormat* out) {
    const DisplayModeSettings& settings = g_Device.settings;
    // 32-bit colour asks for stencil even when the settings do not. The result is exactly 0 or 1,
    // which the comparison with the mask test below relies on.
    int wantStencil = settings.stencil != 0 || settings.colorDepth == 32;
    std::vector<RasterPixelFormat> formats;
    device->GetDepthFormats(formats);
    int found = 0;
    for (const RasterPixelFormat& format : formats) {
        // For 16-bit colour without stencil and stencil-free formats of 24, 16 and 32 bits in that
        // order, 24 is taken, then 16 replaces it and ends the search. With just 24 and 32 on
        // offer, 32 stays as the last one taken.
        if ((format.alphaMask != 0) != wantStencil) continue;
        *out = format;
        found = 1;
        if (format.bitCount == settings.colorDepth) break;
    }
    return found;
}

// The objects of one creation: depth format, surfaces, the device, caps, viewport, and the
// textures and vertex buffers made again on it.
RasterResult DeviceCreateObjects() {
    DeviceBlock& s = g_Device;
    RasterDevice* device = GetRasterDevice();
    DisplayModeSettings& settings = s.settings;

    // A window shares the desktop's colour depth, so that depth replaces the one in the settings
    // and GetColorDepth reports it from then on. This has to come before the depth format is
    // chosen, since both the stencil wish and the match depend on colorDepth.
    if (!s.fullScreen) {
        uint32_t desktopDepth = device->GetDesktopDepth();
        if (desktopDepth != settings.colorDepth) settings.colorDepth = desktopDepth;
    }

    const D3D7DeviceRecord* record = D3D7Enum::GetChosenDevice();
    if (!record) return kRasterNoDevice;
    s.description = record->m_Description;
    // Callers test for results below 0, so -1 serves as a plain failure without a name of its own.
    if (!DeviceChooseDepthFormat(device, &s.depthFormat)) return -1;

    if (!s.fullScreen) {
        platform::WindowRect client{};
        // A client area of zero width or height counts as no window here, because surfaces of that
        // size could not be made.
        if (s.window && platform::GetClientRect(s.window, &client) && client.right > client.left &&
            client.bottom > client.top) {
            s.surfaceWidth = static_cast<uint32_t>(client.right - client.left);
            s.surfaceHeight = static_cast<uint32_t>(client.bottom - client.top);
            // The destination keeps the client area's position while the back buffer starts at
            // 0,0. A client area of {100, 50, 740, 530} gives a 640 x 480 surface, drawn to
            // exactly that rectangle.
            s.destinationRect = RasterRect{client.left, client.top, client.right, client.bottom};
        } else {
            // Offscreen: the settings' size stands in for the window's client area.
            uint32_t width = 0, height = 0;
            // If the settings have no size either, the surface size from before is kept, 640 x 480
            // at the start.
            if (settings.GetSize(&width, &height)) {
                s.surfaceWidth = width;
                s.surfaceHeight = height;
            }
            s.destinationRect = DeviceSurfaceRect(0, 0, s.surfaceWidth, s.surfaceHeight);
        }
        s.backBufferRect = DeviceSurfaceRect(0, 0, s.surfaceWidth, s.surfaceHeight);
    } else {
        uint32_t width = 0, height = 0;
        // Full screen has no size to fall back on, so a mode without one ends the creation.
        // destinationRect is left alone, as Present does not use it in full screen.
        if (!settings.GetSize(&width, &height)) return kRasterNoMode;
        s.surfaceWidth = width;
        s.surfaceHeight = height;
        s.backBufferRect = DeviceSurfaceRect(0, 0, width, height);
    }

    // Refuses colour depths of 8 bits or fewer. In windowed mode this judges the desktop's depth,
    // which was taken over above.
    if (settings.colorDepth <= 8) return -1;

    RasterDeviceCreateParams params{};
    params.driverIndex = D3D7Enum::GetChosenDriverIndex();
    params.deviceIndex = D3D7Enum::GetChosenDeviceIndex();
    params.window = s.window;
    params.fullScreen = s.fullScreen;
    params.width = s.surfaceWidth;
    params.height = s.surfaceHeight;
    params.colorDepth = settings.colorDepth;
    // A device that needs no depth buffer keeps the zeros that params started with.
    if (!s.description.needsNoDepthBuffer) {
        params.depthBits = s.depthFormat.bitCount;
        params.stencilBits = s.depthFormat.alphaMask;
    }
    RasterResult result = device->Create(params);
    if (result < 0) return result;
    // Set straight after a successful Create, so that ReleaseDevice and ClearState know there is a
    // back-end device to release.
    s.created = 1;

    s.caps = s.description.caps;
    // Marks the caps as real ones. Code such as the cube maps tests valid before it trusts another
    // field, and the flag stays set after ReleaseDevice.
    s.caps.valid = 1;
    D3D7RenderState::SetCurrentViewport(
        RasterViewport{0, 0, s.surfaceWidth, s.surfaceHeight, 0.0f, 1.0f});
    // Textures and buffers need the device just created, so they come last. Nothing may be drawn
    // into them yet: the default render state is not set and ready is still 0.
    D3D7Texture::RestoreAll();
    D3D7VertexBuffer::RestoreAll();
    return kRasterOk;
}

struct DeviceErrorNameEntry {
    uint32_t code;
    const char* name;
};

// Puts the code in the low 16 bits under the fixed high half 0x8876. Surface lost, code 450 or
// 0x1C2, becomes 0x887601C2.
constexpr uint32_t DeviceDdResult(uint32_t code) {
    return 0x88760000u | code;
}

// The device interface's result names (DirectX 7 header names), the codes this engine can meet.
const DeviceErrorNameEntry kD3DErrorNames[] = {
    {0, "D3D_OK"},
    {DeviceDdResult(700), "D3DERR_BADMAJORVERSION"},
    {DeviceDdResult(701), "D3DERR_BADMINORVERSION"},
    {DeviceDdResult(705), "D3DERR_INVALID_DEVICE"},
    {DeviceDdResult(706), "D3DERR_INITFAILED"},
    {DeviceDdResult(707), "D3DERR_DEVICEAGGREGATED"},
    {DeviceDdResult(720), "D3DERR_TEXTURE_NO_SUPPORT"},
    {DeviceDdResult(721), "D3DERR_TEXTURE_CREATE_FAILED"},
    {DeviceDdResult(722), "D3DERR_TEXTURE_DESTROY_FAILED"},
    {DeviceDdResult(723), "D3DERR_TEXTURE_LOCK_FAILED"},
    {DeviceDdResult(724), "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {DeviceDdResult(725), "D3DERR_TEXTURE_LOAD_FAILED"},
    {DeviceDdResult(726), "D3DERR_TEXTURE_SWAP_FAILED"},
    {DeviceDdResult(727), "D3DERR_TEXTURE_LOCKED"},
    {DeviceDdResult(728), "D3DERR_TEXTURE_NOT_LOCKED"},
    {DeviceDdResult(729), "D3DERR_TEXTURE_GETSURF_FAILED"},
    {DeviceDdResult(730), "D3DERR_MATRIX_CREATE_FAILED"},
    {DeviceDdResult(731), "D3DERR_MATRIX_DESTROY_FAILED"},
    {DeviceDdResult(732), "D3DERR_MATRIX_SETDATA_FAILED"},
    {DeviceDdResult(733), "D3DERR_MATRIX_GETDATA_FAILED"},
    {DeviceDdResult(734), "D3DERR_SETVIEWPORTDATA_FAILED"},
    {DeviceDdResult(735), "D3DERR_INVALIDCURRENTVIEWPORT"},
    {DeviceDdResult(736), "D3DERR_INVALIDPRIMITIVETYPE"},
    {DeviceDdResult(737), "D3DERR_INVALIDVERTEXTYPE"},
    {DeviceDdResult(738), "D3DERR_TEXTURE_BADSIZE"},
    {DeviceDdResult(739), "D3DERR_INVALIDRAMPTEXTURE"},
    {DeviceDdResult(740), "D3DERR_MATERIAL_CREATE_FAILED"},
    {DeviceDdResult(741), "D3DERR_MATERIAL_DESTROY_FAILED"},
    {DeviceDdResult(742), "D3DERR_MATERIAL_SETDATA_FAILED"},
    {DeviceDdResult(743), "D3DERR_MATERIAL_GETDATA_FAILED"},
    {DeviceDdResult(744), "D3DERR_INVALIDPALETTE"},
    {DeviceDdResult(745), "D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY"},
    {DeviceDdResult(746), "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY"},
    {DeviceDdResult(747), "D3DERR_SURFACENOTINVIDMEM"},
    {DeviceDdResult(750), "D3DERR_LIGHT_SET_FAILED"},
    {DeviceDdResult(751), "D3DERR_LIGHTHASVIEWPORT"},
    {DeviceDdResult(752), "D3DERR_LIGHTNOTINTHISVIEWPORT"},
    {DeviceDdResult(760), "D3DERR_SCENE_IN_SCENE"},
    {DeviceDdResult(761), "D3DERR_SCENE_NOT_IN_SCENE"},
    {DeviceDdResult(762), "D3DERR_SCENE_BEGIN_FAILED"},
    {DeviceDdResult(763), "D3DERR_SCENE_END_FAILED"},
    {DeviceDdResult(770), "D3DERR_INBEGIN"},
    {DeviceDdResult(771), "D3DERR_NOTINBEGIN"},
    {DeviceDdResult(772), "D3DERR_NOVIEWPORTS"},
    {DeviceDdResult(773), "D3DERR_VIEWPORTDATANOTSET"},
    {DeviceDdResult(774), "D3DERR_VIEWPORTHASNODEVICE"},
    {DeviceDdResult(775), "D3DERR_NOCURRENTVIEWPORT"},
    {DeviceDdResult(2048), "D3DERR_INVALIDVERTEXFORMAT"},
    {DeviceDdResult(2050), "D3DERR_COLORKEYATTACHED"},
    {DeviceDdResult(2060), "D3DERR_VERTEXBUFFEROPTIMIZED"},
    {DeviceDdResult(2061), "D3DERR_VBUF_CREATE_FAILED"},
    {DeviceDdResult(2062), "D3DERR_VERTEXBUFFERLOCKED"},
    {DeviceDdResult(2070), "D3DERR_ZBUFFER_NOTPRESENT"},
    {DeviceDdResult(2071), "D3DERR_STENCILBUFFER_NOTPRESENT"},
    {DeviceDdResult(2072), "D3DERR_WRONGTEXTUREFORMAT"},
    {DeviceDdResult(2073), "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {DeviceDdResult(2074), "D3DERR_UNSUPPORTEDCOLORARG"},
    {DeviceDdResult(2075), "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {DeviceDdResult(2076), "D3DERR_UNSUPPORTEDALPHAARG"},
    {DeviceDdResult(2077), "D3DERR_TOOMANYOPERATIONS"},
    {DeviceDdResult(2078), "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {DeviceDdResult(2079), "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {DeviceDdResult(2081), "D3DERR_CONFLICTINGRENDERSTATE"},
    {DeviceDdResult(2082), "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {DeviceDdResult(2083), "D3DERR_TOOMANYPRIMITIVES"},
    {DeviceDdResult(2084), "D3DERR_INVALIDMATRIX"},
    {DeviceDdResult(2085), "D3DERR_TOOMANYVERTICES"},
    {DeviceDdResult(2086), "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {DeviceDdResult(2100), "D3DERR_INVALIDSTATEBLOCK"},
    {DeviceDdResult(2101), "D3DERR_INBEGINSTATEBLOCK"},
    {DeviceDdResult(2102), "D3DERR_NOTINBEGINSTATEBLOCK"},
};

// The first codes are general COM results written out in full, because they do not have the 0x8876
// high half that DeviceDdResult adds.
const DeviceErrorNameEntry kDDrawErrorNames[] = {
    {0, "DD_OK"},
    {0x80004005u, "DDERR_GENERIC"},
    {0x80070057u, "DDERR_INVALIDPARAMS"},
    {0x8007000Eu, "DDERR_OUTOFMEMORY"},
    {0x80004001u, "DDERR_UNSUPPORTED"},
    {0x800401F0u, "DDERR_NOTINITIALIZED"},
    {DeviceDdResult(5), "DDERR_ALREADYINITIALIZED"},
    {DeviceDdResult(10), "DDERR_CANNOTATTACHSURFACE"},
    {DeviceDdResult(20), "DDERR_CANNOTDETACHSURFACE"},
    {DeviceDdResult(40), "DDERR_CURRENTLYNOTAVAIL"},
    {DeviceDdResult(55), "DDERR_EXCEPTION"},
    {DeviceDdResult(90), "DDERR_HEIGHTALIGN"},
    {DeviceDdResult(95), "DDERR_INCOMPATIBLEPRIMARY"},
    {DeviceDdResult(100), "DDERR_INVALIDCAPS"},
    {DeviceDdResult(110), "DDERR_INVALIDCLIPLIST"},
    {DeviceDdResult(120), "DDERR_INVALIDMODE"},
    {DeviceDdResult(130), "DDERR_INVALIDOBJECT"},
    {DeviceDdResult(145), "DDERR_INVALIDPIXELFORMAT"},
    {DeviceDdResult(150), "DDERR_INVALIDRECT"},
    {DeviceDdResult(160), "DDERR_LOCKEDSURFACES"},
    {DeviceDdResult(170), "DDERR_NO3D"},
    {DeviceDdResult(180), "DDERR_NOALPHAHW"},
    {DeviceDdResult(205), "DDERR_NOCLIPLIST"},
    {DeviceDdResult(210), "DDERR_NOCOLORCONVHW"},
    {DeviceDdResult(212), "DDERR_NOCOOPERATIVELEVELSET"},
    {DeviceDdResult(215), "DDERR_NOCOLORKEY"},
    {DeviceDdResult(220), "DDERR_NOCOLORKEYHW"},
    {DeviceDdResult(222), "DDERR_NODIRECTDRAWSUPPORT"},
    {DeviceDdResult(225), "DDERR_NOEXCLUSIVEMODE"},
    {DeviceDdResult(230), "DDERR_NOFLIPHW"},
    {DeviceDdResult(240), "DDERR_NOGDI"},
    {DeviceDdResult(250), "DDERR_NOMIRRORHW"},
    {DeviceDdResult(255), "DDERR_NOTFOUND"},
    {DeviceDdResult(260), "DDERR_NOOVERLAYHW"},
    {DeviceDdResult(270), "DDERR_OVERLAPPINGRECTS"},
    {DeviceDdResult(280), "DDERR_NORASTEROPHW"},
    {DeviceDdResult(290), "DDERR_NOROTATIONHW"},
    {DeviceDdResult(310), "DDERR_NOSTRETCHHW"},
    {DeviceDdResult(316), "DDERR_NOT4BITCOLOR"},
    {DeviceDdResult(317), "DDERR_NOT4BITCOLORINDEX"},
    {DeviceDdResult(320), "DDERR_NOT8BITCOLOR"},
    {DeviceDdResult(330), "DDERR_NOTEXTUREHW"},
    {DeviceDdResult(335), "DDERR_NOVSYNCHW"},
    {DeviceDdResult(340), "DDERR_NOZBUFFERHW"},
    {DeviceDdResult(350), "DDERR_NOZOVERLAYHW"},
    {DeviceDdResult(360), "DDERR_OUTOFCAPS"},
    {DeviceDdResult(380), "DDERR_OUTOFVIDEOMEMORY"},
    {DeviceDdResult(382), "DDERR_OVERLAYCANTCLIP"},
    {DeviceDdResult(384), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {DeviceDdResult(387), "DDERR_PALETTEBUSY"},
    {DeviceDdResult(400), "DDERR_COLORKEYNOTSET"},
    {DeviceDdResult(410), "DDERR_SURFACEALREADYATTACHED"},
    {DeviceDdResult(420), "DDERR_SURFACEALREADYDEPENDENT"},
    {DeviceDdResult(430), "DDERR_SURFACEBUSY"},
    {DeviceDdResult(435), "DDERR_CANTLOCKSURFACE"},
    {DeviceDdResult(440), "DDERR_SURFACEISOBSCURED"},
    {DeviceDdResult(450), "DDERR_SURFACELOST"},
    {DeviceDdResult(460), "DDERR_SURFACENOTATTACHED"},
    {DeviceDdResult(470), "DDERR_TOOBIGHEIGHT"},
    {DeviceDdResult(480), "DDERR_TOOBIGSIZE"},
    {DeviceDdResult(490), "DDERR_TOOBIGWIDTH"},
    {DeviceDdResult(510), "DDERR_UNSUPPORTEDFORMAT"},
    {DeviceDdResult(520), "DDERR_UNSUPPORTEDMASK"},
    {DeviceDdResult(537), "DDERR_VERTICALBLANKINPROGRESS"},
    {DeviceDdResult(540), "DDERR_WASSTILLDRAWING"},
    {DeviceDdResult(560), "DDERR_XALIGN"},
    {DeviceDdResult(561), "DDERR_INVALIDDIRECTDRAWGUID"},
    {DeviceDdResult(562), "DDERR_DIRECTDRAWALREADYCREATED"},
    {DeviceDdResult(563), "DDERR_NODIRECTDRAWHW"},
    {DeviceDdResult(564), "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {DeviceDdResult(565), "DDERR_NOEMULATION"},
    {DeviceDdResult(566), "DDERR_REGIONTOOSMALL"},
    {DeviceDdResult(567), "DDERR_CLIPPERISUSINGHWND"},
    {DeviceDdResult(568), "DDERR_NOCLIPPERATTACHED"},
    {DeviceDdResult(569), "DDERR_NOHWND"},
    {DeviceDdResult(570), "DDERR_HWNDSUBCLASSED"},
    {DeviceDdResult(571), "DDERR_HWNDALREADYSET"},
    {DeviceDdResult(572), "DDERR_NOPALETTEATTACHED"},
    {DeviceDdResult(573), "DDERR_NOPALETTEHW"},
    {DeviceDdResult(574), "DDERR_BLTFASTCANTCLIP"},
    {DeviceDdResult(575), "DDERR_NOBLTHW"},
    {DeviceDdResult(576), "DDERR_NODDROPSHW"},
    {DeviceDdResult(577), "DDERR_OVERLAYNOTVISIBLE"},
    {DeviceDdResult(578), "DDERR_NOOVERLAYDEST"},
    {DeviceDdResult(579), "DDERR_INVALIDPOSITION"},
    {DeviceDdResult(580), "DDERR_NOTAOVERLAYSURFACE"},
    {DeviceDdResult(581), "DDERR_EXCLUSIVEMODEALREADYSET"},
    {DeviceDdResult(582), "DDERR_NOTFLIPPABLE"},
    {DeviceDdResult(583), "DDERR_CANTDUPLICATE"},
    {DeviceDdResult(584), "DDERR_NOTLOCKED"},
    {DeviceDdResult(585), "DDERR_CANTCREATEDC"},
    {DeviceDdResult(586), "DDERR_NODC"},
    {DeviceDdResult(587), "DDERR_WRONGMODE"},
    {DeviceDdResult(588), "DDERR_IMPLICITLYCREATED"},
    {DeviceDdResult(589), "DDERR_NOTPALETTIZED"},
    {DeviceDdResult(590), "DDERR_UNSUPPORTEDMODE"},
    {DeviceDdResult(591), "DDERR_NOMIPMAPHW"},
    {DeviceDdResult(592), "DDERR_INVALIDSURFACETYPE"},
    {DeviceDdResult(600), "DDERR_NOOPTIMIZEHW"},
    {DeviceDdResult(601), "DDERR_NOTLOADED"},
    {DeviceDdResult(602), "DDERR_NOFOCUSWINDOW"},
    {DeviceDdResult(620), "DDERR_DCALREADYCREATED"},
    {DeviceDdResult(630), "DDERR_NONONLOCALVIDMEM"},
    {DeviceDdResult(640), "DDERR_CANTPAGELOCK"},
    {DeviceDdResult(660), "DDERR_CANTPAGEUNLOCK"},
    {DeviceDdResult(680), "DDERR_NOTPAGELOCKED"},
    {DeviceDdResult(690), "DDERR_MOREDATA"},
    {DeviceDdResult(691), "DDERR_EXPIRED"},
    {DeviceDdResult(692), "DDERR_TESTFINISHED"},
    {DeviceDdResult(693), "DDERR_NEWMODE"},
    {DeviceDdResult(694), "DDERR_D3DNOTINITIALIZED"},
    {DeviceDdResult(695), "DDERR_VIDEONOTACTIVE"},
    {DeviceDdResult(696), "DDERR_NOMONITORINFORMATION"},
    {DeviceDdResult(697), "DDERR_NODRIVERSUPPORT"},
    {DeviceDdResult(699), "DDERR_DEVICEDOESNTOWNSURFACE"},
};

// N is deduced from the array, so both tables share this search without a separate count or end
// marker. Results are signed and the table is not, hence the cast before comparing. Null means the
// code is not in this table.
template <size_t N>
const char* DeviceFindErrorName(const DeviceErrorNameEntry (&table)[N], RasterResult code) {
    for (const DeviceErrorNameEntry& entry : table) {
        if (entry.code == static_cast<uint32_t>(code)) return entry.name;
    }
    return nullptr;
}

} // namespace

RasterResult D3D7Device::CreateDevice(const DisplayModeSettings* settings, PlatformWindow* window) {
    DeviceBlock& s = g_Device;
    // Window and settings are taken from the arguments on the first call alone, even if the
    // creation then fails. Later calls ignore both and use g_Device, so new settings must be
    // stored there beforehand, as SetDisplayMode does.
    if (!s.windowStored) {
        s.window = window;
        s.windowStored = 1;
        if (settings) {
            s.settings = *settings;
            uint32_t width = 0, height = 0;
            settings->GetSize(&width, &height);
            s.surfaceWidth = width;
            s.surfaceHeight = height;
        }
    }
    // The choice is made once; a failed one is tried again by the next creation instead of
    // leaving later ones without a device to create.
    if (!s.chosen) {
        // The three steps build on each other and the first failure ends the call. chosen is set
        // after the last one, so a retry starts again from the enumeration.
        RasterResult result = D3D7Enum::EnumerateDrivers();
        if (result < 0) return result;
        result = D3D7Enum::ChooseDevice();
        if (result < 0) return result;
        result = D3D7Enum::ChooseMode();
        if (result < 0) return result;
        s.chosen = 1;
    }
    RasterResult result = DeviceCreateObjects();
    if (result < 0) {
        // Nothing half-made stays: a later ReleaseDevice or creation starts from no device.
        if (s.created) GetRasterDevice()->Release();
        s.created = 0;
        return result;
    }
    // The order matters from here: states first, then ready, then the cube maps. RenderPending
    // does nothing while IsReady is 0, and the scene callback it runs draws with the states just
    // set.
    DefaultRenderState();
    s.ready = 1;
    // Cube maps made again with the textures are drawn now that states are set.
    CubeMap::RenderPending();
    return kRasterOk;
}

void D3D7Device::ReleaseDevice() {
    DeviceBlock& s = g_Device;
    // ready goes first so that nothing draws while objects disappear, and the textures and buffers
    // go before the device that made them. A second call finds created at 0 and does not release
    // the back end again.
    s.ready = 0;
    D3D7Texture::ReleaseDeviceSurfaces();
    D3D7VertexBuffer::ReleaseDeviceBuffers();
    if (s.created) GetRasterDevice()->Release();
    s.created = 0;
}

RasterResult D3D7Device::SetDisplayMode(const DisplayModeSettings* settings,
                                        const RasterRect* windowRect) {
    DeviceBlock& s = g_Device;
    float camera[9];
    float perspective[4];
    // Camera and projection are read before the old device goes, to be set again on the new one at
    // the end.
    Rasterizer::GetCameraRecord(camera);
    Rasterizer::GetPerspectiveRecord(perspective);

    ReleaseDevice();
    // The old settings are needed below to tell whether the window is leaving full screen. Null
    // settings keep the current ones and just build the device anew.
    DisplayModeSettings old = s.settings;
    if (settings) s.settings = *settings;

    if (s.settings.fullScreen) {
        s.fullScreen = 1;
        if (s.window) platform::SetFullScreenStyle(s.window, 1);
    } else {
        // Windowed settings always leave full screen, with or without a rectangle: only the
        // window's placement needs one.
        s.fullScreen = 0;
        // The style is changed back just when the old settings were full screen; a window that was
        // already framed is not touched.
        if (old.fullScreen && s.window) platform::SetFullScreenStyle(s.window, 0);
        if (windowRect && s.window) {
            uint32_t screenWidth = 0, screenHeight = 0;
            platform::GetDisplaySize(s.window, &screenWidth, &screenHeight);
            int32_t width = windowRect->right - windowRect->left;
            int32_t height = windowRect->bottom - windowRect->top;
            // Centres the window, using the rectangle for its size and ignoring its position. On a
            // 1024 x 768 screen a 640 x 480 rectangle gives x = 192 and y = 144, so the window
            // ends at 832, 624. One larger than the screen gets a negative corner and overhangs
            // evenly on both sides.
            int32_t x =
                (static_cast<int32_t>(screenWidth) + windowRect->left - windowRect->right) / 2;
            int32_t y =
                (static_cast<int32_t>(screenHeight) + windowRect->top - windowRect->bottom) / 2;
            platform::PlaceWindow(s.window, platform::WindowRect{x, y, x + width, y + height});
        }
    }

    // Comes after the window is placed, because a windowed creation takes its surface size from
    // the client area. A failure does not return here: the camera is still set again, and the
    // error is returned at the end.
    RasterResult result = CreateDevice(&s.settings, s.window);

    K_Matrix matrix;
    Rasterizer::SetCameraLookAtRecord(&matrix, camera);
    uint32_t width = 0, height = 0;
    GetScreenSize(&width, &height);
    // A projection that was never set (all zero) is not restored: building it would end the
    // program on the near/far check.
    float fov = perspective[0], nearZ = perspective[2], farZ = perspective[3];
    // The height test guards the division below. The other two want near and far at least 0.01
    // apart and a field of view that is not close to zero or a full turn.
    if (height != 0 && std::fabs(farZ - nearZ) >= 0.01f &&
        std::fabs(std::sin(fov / 2.0f)) >= 0.01f) {
        // The aspect is worked out from the new size instead of restored: 1024 x 768 gives 1.333,
        // whatever the old mode had. Field of view, near and far stay as they were.
        perspective[1] = static_cast<float>(width) / static_cast<float>(height);
        Rasterizer::SetPerspectiveRecord(&matrix, perspective);
    }
    return result;
}

// Rebuilds the device with the stored settings. Unlike SetDisplayMode it places the window exactly
// at the rectangle, without centring, and does not save or restore camera and projection. In full
// screen the rectangle is ignored.
RasterResult D3D7Device::ResetDevice(const RasterRect* windowRect) {
    DeviceBlock& s = g_Device;
    ReleaseDevice(); // releases the textures' and buffers' device objects first
    if (!s.fullScreen && windowRect && s.window) {
        platform::PlaceWindow(s.window,
                              platform::WindowRect{windowRect->left, windowRect->top,
                                                   windowRect->right, windowRect->bottom});
    }
    return CreateDevice(&s.settings, s.window);
}

RasterResult D3D7Device::BeginScene() {
    RasterDevice* device = GetRasterDevice();
    // A lost surface is reported before the scene is opened, so a caller that gets this result
    // must not go on to EndScene.
    if (g_Device.created && device->IsSurfaceLost()) return kRasterSurfaceLost;
    return device->BeginScene();
}

RasterResult D3D7Device::EndScene() {
    return GetRasterDevice()->EndScene();
}

RasterResult D3D7Device::Clear(uint32_t flags, const K_Color* color) {
    // Depth is cleared to the far end, 1.0, and stencil to 0, as far as flags select them. Without
    // a colour the target is cleared to packed value 0.
    return GetRasterDevice()->Clear(flags, color ? color->packed : 0u, 1.0f, 0);
}

RasterResult D3D7Device::Present() {
    DeviceBlock& s = g_Device;
    if (!s.created) return kRasterSurfaceLost;
    RasterDevice* device = GetRasterDevice();
    // Null stands for the whole screen in full screen; a window gets the rectangle set at creation
    // or by SetWindowPosition.
    RasterResult result = device->Present(s.fullScreen ? nullptr : &s.destinationRect);
    // The surfaces are restored for the next frame, but this one is not presented again and the
    // caller still receives the lost result.
    if (result == kRasterSurfaceLost) RestoreSurfaces(1);
    return result;
}

// Full screen here is a desktop-sized window whose picture the back end presents like any other;
// there is no separate desktop surface to flip to, and message boxes, the window frame and its
// menu bar are drawn by the window system in windows of their own. So there is nothing to flip
// or redraw: the next Present shows the frame again.
RasterResult D3D7Device::FlipToGdi(int) {
    return kRasterOk;
}

void D3D7Device::SetWindowPosition(int x, int y) {
    DeviceBlock& s = g_Device;
    if (s.fullScreen) return;
    // Moves where Present draws and leaves the window itself alone. The size comes from the back
    // buffer: moving a 640 x 480 picture to 30, 40 gives {30, 40, 670, 520}.
    s.destinationRect = RasterRect{x, y, x + (s.backBufferRect.right - s.backBufferRect.left),
                                   y + (s.backBufferRect.bottom - s.backBufferRect.top)};
}

void D3D7Device::RestoreSurfaces(int flag) {
    // A flag of 0 turns the call into nothing, and so does a missing device.
    if (!flag || !g_Device.created) return;
    RasterDevice* device = GetRasterDevice();
    if (device->IsSurfaceLost()) device->RestoreSurfaces();
}

void D3D7Device::RestoreVertexBuffers() {
    D3D7VertexBuffer::RestoreAll();
}

void D3D7Device::RestoreTextures() {
    D3D7Texture::RestoreAll();
}

RasterResult D3D7Device::GetBackBufferDC(void** dc) {
    // There is no GDI: no device context is ever handed out.
    if (dc) *dc = nullptr;
    return kRasterFail;
}

RasterResult D3D7Device::ReleaseBackBufferDC(void*) {
    return kRasterFail;
}

float D3D7Device::SetGamma(float gamma) {
    DeviceBlock& s = g_Device;
    // Without gamma support or a device nothing is stored, and the neutral factor 1.0 is returned
    // in place of a previous one.
    if (!D3D7Enum::HasGammaSupport() || !s.created) return 1.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes
    // 0.01.
    if (!(gamma >= 0.01f)) gamma = 0.01f;
    if (gamma > 10.0f) gamma = 10.0f;
    float previous = s.gamma;
    for (int i = 0; i < 256; ++i) {
        // The ramp is a straight line with gamma as its slope, not a power curve. At 1.0 entry 255
        // is 65280; at 2.0 entry 127 is 65024 and entry 128 would be 65536, so it and those above
        // are held at 65535. Without that limit the value would not fit the 16-bit entry.
        float value = static_cast<float>(i) * gamma * 256.0f;
        if (value > 65535.0f) value = 65535.0f;
        uint16_t entry = static_cast<uint16_t>(value);
        s.gammaRamp[0][i] = entry;
        s.gammaRamp[1][i] = entry;
        s.gammaRamp[2][i] = entry;
    }
    GetRasterDevice()->SetGammaRamp(s.gammaRamp);
    s.gamma = gamma;
    return previous;
}

const char* D3D7Device::ErrorName(RasterResult code) {
    // The Direct3D table goes first, so code 0, which is in both, is named D3D_OK. The names are
    // string constants and the caller must not free them.
    if (const char* name = DeviceFindErrorName(kD3DErrorNames, code)) return name;
    if (const char* name = DeviceFindErrorName(kDDrawErrorNames, code)) return name;
    return "Unknown DDraw error";
}

void D3D7Device::GetErrorName(RasterResult code, K_String* out) {
    if (out) *out = ErrorName(code);
}

RasterResult D3D7Device::GetDeviceIdentifier(uint32_t* vendorId, uint32_t* deviceId,
                                             K_String* description) {
    uint32_t vendor = 0, device = 0;
    char text[512] = {};
    GetRasterDevice()->GetIdentifier(vendor, device, text);
    // Ends the text inside the buffer even if the back end filled it to the last byte. The result
    // is success in any case, and each output may be null.
    text[sizeof(text) - 1] = '\0';
    if (vendorId) *vendorId = vendor;
    if (deviceId) *deviceId = device;
    if (description) description->SetNarrow(text);
    return kRasterOk;
}

int D3D7Device::IsFullScreen() {
    return g_Device.fullScreen;
}

int D3D7Device::IsDeviceReady() {
    return g_Device.ready;
}

void D3D7Device::GetScreenSize(uint32_t* width, uint32_t* height) {
    uint32_t w = g_Device.surfaceWidth, h = g_Device.surfaceHeight;
    // In full screen the size comes from the settings' mode, in a window from the surface last set
    // up. SetDisplayMode relies on this for its new aspect.
    if (g_Device.fullScreen) g_Device.settings.GetSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

int D3D7Device::GetColorDepth() {
    return static_cast<int>(g_Device.settings.colorDepth);
}

int D3D7Device::GetDisplayOption() {
    return static_cast<int>(g_Device.settings.option);
}

uint32_t D3D7Device::GetMaxActiveLights() {
    return g_Device.description.maxActiveLights;
}

void D3D7Device::GetCaps(RasterizerCaps* out) {
    if (out) *out = g_Device.caps;
}

int D3D7Device::IsReady() {
    return g_Device.ready;
}

DisplayModeSettings& D3D7Device::Settings() {
    // This is the live block, not a copy. A changed colour depth or option shows in the getters at
    // once, but the device follows at the next creation.
    return g_Device.settings;
}

void D3D7Device::SetFullScreenFlag(int on) {
    // Changes the flag alone, without touching window style or device. Present obeys it at once
    // and surface sizes at the next creation, so it belongs before CreateDevice.
    g_Device.fullScreen = on;
}

const RasterRect& D3D7Device::GetClientRect() {
    return g_Device.destinationRect;
}

void D3D7Device::ClearState() {
    if (g_Device.created) GetRasterDevice()->Release();
    // Forgets the stored window and the choice too, so the next CreateDevice takes its arguments
    // again and enumerates anew.
    g_Device = DeviceBlock{};
    D3D7RenderState::ClearState();
}
