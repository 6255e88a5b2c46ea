#pragma once
// The texture half of the table layer: one record per distinct texture name (shared by reference
// count), the device surface its pixels were converted into, the per-stage binding cache, and the
// TGA / DDS loading behind it. It keeps the semantics of the device back end the engine was
// designed for (hence the D3D7 names); the device itself is reached through RasterDevice.
// K_TextureMgr is the only caller, through TextureBackEnd. Main thread only.
#include "K_Rasterizer/RasterDevice.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct TextureRecord;

// A texture handle is a node of the texture manager's list; its payload holds the record.
struct K_TextureHolder {
    TextureRecord* record;
};
using K_TextureHandle = K_List<K_TextureHolder>::Node*;

// Format codes of records and descriptions.
constexpr int kTextureFormatUnknown = 0;
constexpr int kTextureFormat32Alpha = 1;
constexpr int kTextureFormat32 = 2; // also 24-bit sources
constexpr int kTextureFormat16Alpha1 = 8;
constexpr int kTextureFormat16Alpha4 = 16;
constexpr int kTextureFormat16 = 32;

// Load flags (K_TextureMgr::Load and ::Create).
constexpr int kTextureForce16 = 0x40;
constexpr int kTextureForce32 = 0x80;
constexpr int kTextureCubeMap = 0x100;
constexpr int kTextureStatic = 0x400;
constexpr int kTextureStageHint = 0x40000000;

constexpr uint32_t kTextureStageCount = 8;
constexpr uint32_t kTextureFormatTableSize = 64;
constexpr uint32_t kTextureMaxSide = 4096;

// What a fill callback fills in. Pixels are RGBA words (red in bits 24-31, alpha in 0-7),
// row-major, top row first; they must stay valid until the callback's caller returns.
struct TextureDesc {
    K_String m_Name;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int m_Format = 0;
    int m_BitDepth = 0;
    uint32_t* m_pPixels = nullptr;
    int m_Alpha = 0;
};
// Non-zero with pixels in the description: made. Called at creation and after every device
// re-creation.
using TextureFillCallback = int (*)(TextureDesc* pDesc, void* pUserData);

struct TextureRecord {
    K_String m_Name;
    K_String m_Folder; // the current directory the name was loaded in; empty for absolute names
    K_TextureHandle m_pOwner = nullptr;
    int m_Format = kTextureFormatUnknown;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int m_BitDepth = 32;
    int m_Alpha = 0;
    int m_RefCount = 0; // extra users beyond the first
    uint32_t m_StageHint = 0;
    int m_Static = 0;
    int m_CubeMap = 0;
    int m_KeepPixels = 0;
    int m_Flags = 0;
    int m_Group = 0;
    TextureFillCallback m_pfnFill = nullptr;
    void* m_pUserData = nullptr;
    RasterSurfaceId m_Surface = 0;
    RasterSurfaceId m_CubeFaces[5] = {};
    uint32_t* m_pPixels = nullptr; // only between reading and converting, unless kept

    // The device format the surface was made in (a FourCC one when the file's blocks went to the
    // device as they are).
    RasterPixelFormat m_SurfaceFormat = {};
};

// A screen rectangle in pixels (left, top inclusive; right, bottom exclusive), truncated.
struct TextureRect {
    float left, top, right, bottom;
};

// The back end as the texture manager sees it.
struct TextureBackEndTable {
    int option;
    RasterResult (*Load)(K_TextureHandle handle, K_TextureHandle* pExisting, const K_String& name,
                         const K_String* pFolder, int flags);
    RasterResult (*Create)(K_TextureHandle handle, K_TextureHandle* pExisting, const K_String& name,
                           TextureFillCallback pfnFill, void* pUserData, int flags);
    int (*Release)(TextureRecord* pRecord);
    int (*GetGroup)(const TextureRecord* pRecord);
    K_TextureHandle (*GetOwner)(const TextureRecord* pRecord);
    RasterResult (*Bind)(TextureRecord* pRecord, uint32_t stage);
    RasterResult (*Upload)(TextureRecord* pRecord, uint32_t* pPixels);
    RasterResult (*CaptureBackBuffer)(TextureRecord* pRecord, uint32_t* pPixels,
                                      const TextureRect* pRect);
    uint32_t (*GetWidth)(const TextureRecord* pRecord);
    uint32_t (*GetHeight)(const TextureRecord* pRecord);
    int (*GetBitDepth)(const TextureRecord* pRecord);
    void (*SetGroup)(TextureRecord* pRecord, int group);
    const K_String& (*GetName)(const TextureRecord* pRecord);
    void (*SetName)(TextureRecord* pRecord, const K_String& name);
    RasterResult (*GetDC)(TextureRecord* pRecord, void** pDC);
    RasterResult (*ReleaseDC)(TextureRecord* pRecord, void* dc);
    RasterSurfaceId (*GetSurface)(const TextureRecord* pRecord);
    void (*Restore)(TextureRecord* pRecord);
};
extern TextureBackEndTable TextureBackEnd;

// What a format choice is asked for; alphaKind is the format code, settled by the choice.
struct TextureFormatRequest {
    uint32_t bitDepth;
    int alpha;
    int alphaKind;
    uint32_t fourCC; // DXT1-DXT5, or 0
};

namespace D3D7Texture {

// Rasterizer::Init: fills TextureBackEnd with the option and reads the device's texture formats.
void InitTable(int option);

// 1 loaded, 2 already loaded (*pExisting = its owner; the caller drops its handle), 0x80000000
// failed. Fatal "Rasterizer Not Installed." before the rasterizer is ready.
RasterResult Load(K_TextureHandle handle, K_TextureHandle* pExisting, const K_String& name,
                  const K_String* pFolder, int flags);
RasterResult Create(K_TextureHandle handle, K_TextureHandle* pExisting, const K_String& name,
                    TextureFillCallback pfnFill, void* pUserData, int flags);
int Release(TextureRecord* pRecord); // 0 while other users remain, 1 released

RasterResult Bind(TextureRecord* pRecord, uint32_t stage); // null unbinds
// One face (0-5: +x, -x, +y, -y, +z, -z) of a cube texture on the stage.
RasterResult BindCubeFace(TextureRecord* pRecord, uint32_t face, uint32_t stage);
void ClearBindCache();
RasterResult Upload(TextureRecord* pRecord, uint32_t* pPixels);
RasterResult CaptureBackBuffer(TextureRecord* pRecord, uint32_t* pPixels, const TextureRect* pRect);
void Restore(TextureRecord* pRecord);
void RestoreAll(); // after a device (re-)creation: formats re-read, every record restored
void ReleaseDeviceSurfaces(); // before the device goes: surfaces released, records kept

RasterResult LoadTga(TextureRecord* pRecord);
// Load flag 0x100: six faces of the cube side in the back buffer's bit depth without alpha; a
// kept render request of the cube map is drawn into them again (at once when the device is
// ready, else after its creation).
RasterResult CreateCubeMap(TextureRecord* pRecord);
RasterResult LoadDds(TextureRecord* pRecord);
// 1 with the format and request.alphaKind settled, 0 when the device has none that fits.
int ChooseFormat(TextureFormatRequest& request, RasterPixelFormat& out);
// 1 with *pCompressed set when the device takes the FourCC itself; otherwise the uncompressed
// format the blocks are decoded into.
int ChooseCompressedFormat(TextureFormatRequest& request, RasterPixelFormat& out, int* pCompressed);
RasterResult CopyPixels(TextureRecord* pRecord);

// The enumerated formats (at most 64) and the records, for tests and tools.
uint32_t GetFormatCount();
const RasterPixelFormat* GetFormat(uint32_t index);
uint32_t GetRecordCount();

} // namespace D3D7Texture
