/*
 * Creates device textures from TGA files, DDS files, fill callbacks and empty cube maps, and keeps
 * a list of records so that a name asked for twice shares one texture. Load and Create look the
 * name up, build a fresh record, let a loader pick a device format, make the surface and copy
 * pixels in, and list the record when that worked. The format table read from the device feeds
 * those choices, so it must be filled before the first load. Pixels travel between the steps as
 * 32-bit words with red in the top byte and alpha in the lowest. A per-stage cache spares repeated
 * binds, and releasing a surface clears its entries there. After the device is remade, RestoreAll
 * rebuilds the listed records from their sources.
 */
#include "K_Rasterizer/D3D7Texture.h"

#include "K_Rasterizer/CubeMap.h"
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/DdsFile.h"
#include "K_Rasterizer/DxtDecode.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_File.h"

#include <cstring>
#include <vector>

namespace D3D7Texture {
namespace {

// State shared by all functions here. m_Formats is valid up to m_FormatCount and keeps the
// device's order, which decides between equal candidates. m_Bound holds the owner handle of the
// texture on a stage, not its record or surface.
struct TextureState {
    K_List<TextureRecord*> m_Records;
    RasterPixelFormat m_Formats[kTextureFormatTableSize] = {};
    uint32_t m_FormatCount = 0;
    K_TextureHandle m_Bound[kTextureStageCount] = {};
};
TextureState g_Textures;

// A device that reports "still drawing" is asked again; a device that never stops is a failure
// rather than a hang.
constexpr int kLockAttempts = 100000;

// A surface whose rows are shorter than `rowBytes` is refused (and left unlocked).
RasterResult LockSurface(RasterSurfaceId surface, uint32_t rowBytes, uint8_t** ppData,
                         uint32_t* pPitch) {
    RasterDevice* pDevice = GetRasterDevice();
    void* pData = nullptr;
    // Starting from "still drawing" makes the loop run at least once. If the attempts run out,
    // that same code goes back to the caller as the failure.
    RasterResult result = kRasterWasStillDrawing;
    for (int attempt = 0; attempt < kLockAttempts && result == kRasterWasStillDrawing; ++attempt)
        result = pDevice->LockTexture(surface, &pData, pPitch);
    // Success with a null pointer is refused as well. A 256-pixel row at 16 bits needs 512 bytes,
    // so a pitch of 500 fails here and callers may write whole rows without checking again.
    if (result == kRasterOk && (!pData || *pPitch < rowBytes)) {
        pDevice->UnlockTexture(surface);
        result = kRasterFail;
    }
    *ppData = static_cast<uint8_t*>(pData);
    return result;
}

// The stages whose cache holds this texture forget it, so a later texture that gets the same
// handle node is bound again.
void ForgetBinding(const TextureRecord* pRecord) {
    for (K_TextureHandle& bound : g_Textures.m_Bound)
        if (bound && bound == pRecord->m_pOwner) bound = nullptr;
}

// Works on a record with no surfaces and may be called twice, because ids are zeroed once
// released. Name, size and source stay, so the record can be rebuilt afterwards.
void ReleaseSurfaces(TextureRecord* pRecord) {
    RasterDevice* pDevice = GetRasterDevice();
    // The device is used only for nonzero ids, so a record that has no surface yet needs no device
    // here.
    if (pRecord->m_Surface) pDevice->ReleaseTexture(pRecord->m_Surface);
    for (RasterSurfaceId& face : pRecord->m_CubeFaces) {
        if (face) pDevice->ReleaseTexture(face);
        face = 0;
    }
    pRecord->m_Surface = 0;
    pRecord->m_SurfaceFormat = RasterPixelFormat{};
    // Without this, Bind would find the same owner still cached and skip the device call, leaving
    // the stage without the surface made next.
    ForgetBinding(pRecord);
}

// Refills the format table. The count is cleared first, so with no created device the table is
// empty and ChooseFormat finds nothing. Formats beyond the table size are dropped.
void ReadFormats() {
    g_Textures.m_FormatCount = 0;
    RasterDevice* pDevice = GetRasterDevice();
    if (!pDevice || !pDevice->IsCreated()) return;
    std::vector<RasterPixelFormat> formats;
    pDevice->GetTextureFormats(formats);
    for (const RasterPixelFormat& format : formats) {
        if (g_Textures.m_FormatCount == kTextureFormatTableSize) break;
        g_Textures.m_Formats[g_Textures.m_FormatCount++] = format;
    }
}

// True for the extension tga in upper or lower case.
int IsTgaName(const K_String& name) {
    K_String extension;
    name.GetExtension(extension);
    K_String tga;
    tga.SetNarrow("tga");
    // The case setting belongs to the whole string class, so the previous value is put back
    // straight after the comparison; otherwise later name lookups would compare differently.
    const int previous = K_String::SetCaseSensitive(0);
    const int equal = extension.IsEqual(tga);
    K_String::SetCaseSensitive(previous);
    return equal;
}

// Anything that is not named as a TGA, including a name without an extension, is read as a DDS
// file.
RasterResult LoadByExtension(TextureRecord* pRecord) {
    return IsTgaName(pRecord->m_Name) ? LoadTga(pRecord) : LoadDds(pRecord);
}

int CountBits(uint32_t mask) {
    int n = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 0xF800 gives 5.
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// False for block-compressed formats and for formats with no colour masks, which the
// pixel-by-pixel routines cannot address.
bool IsRgb(const RasterPixelFormat& f) {
    return f.fourCC == 0 && (f.redMask | f.greenMask | f.blueMask) != 0;
}

// Every mask has to agree, because LoadDds copies file bytes unconverted when this returns true.
bool SameFormat(const RasterPixelFormat& a, const RasterPixelFormat& b) {
    return a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask && a.alphaMask == b.alphaMask && a.fourCC == b.fourCC;
}

// Derives the record's format code from the masks. At 16 bits an alpha mask of 0x8000 has one bit
// and gives the one-bit code, 0xF000 has four and gives the other alpha code; depths other than 16
// and 32 are unknown.
int FormatCodeOf(const RasterPixelFormat& f) {
    if (f.bitCount == 32) return f.alphaMask ? kTextureFormat32Alpha : kTextureFormat32;
    if (f.bitCount != 16) return kTextureFormatUnknown;
    const int alphaBits = CountBits(f.alphaMask);
    return alphaBits == 0   ? kTextureFormat16
           : alphaBits == 1 ? kTextureFormat16Alpha1
                            : kTextureFormat16Alpha4;
}

// Channel value of a surface pixel scaled back to 8 bits by its mask width (no mask reads 0).
uint32_t ReadChannel(uint32_t pixel, uint32_t mask) {
    uint32_t lowest, width;
    DdsFile::MaskShape(mask, lowest, width);
    if (!width) return 0;
    const uint32_t v = (pixel & mask) >> lowest;
    // Narrow channels are shifted up without filling the low bits. With mask 0xF800 a full channel
    // is 31, and 31 << 3 reads back as 248, not 255.
    return width >= 8 ? (v >> (width - 8)) & 0xFF : v << (8 - width);
}

uint32_t ReadSurfacePixel(const uint8_t* p, uint32_t bytes) {
    uint32_t pixel = 0;
    // Assembles the pixel lowest byte first, the order CopyPixels writes, so the result depends on
    // neither alignment nor the processor's byte order.
    for (uint32_t i = 0; i < bytes; ++i) pixel |= uint32_t(p[i]) << (8 * i);
    return pixel;
}

// The surface's pixels as RGBA words.
RasterResult ReadSurface(const TextureRecord* pRecord, uint32_t* pOut) {
    // The inverse of CopyPixels, limited to 16 and 32 bit RGB surfaces. pOut must have room for
    // width times height words, packed without row padding.
    const RasterPixelFormat& f = pRecord->m_SurfaceFormat;
    if (!IsRgb(f) || (f.bitCount != 16 && f.bitCount != 32)) return kRasterFail;
    const uint32_t bytes = f.bitCount / 8;
    uint8_t* pData;
    uint32_t pitch = 0;
    RasterResult result = LockSurface(pRecord->m_Surface, pRecord->m_Width * bytes, &pData, &pitch);
    if (result != kRasterOk) return result;
    for (uint32_t y = 0; y < pRecord->m_Height; ++y)
        for (uint32_t x = 0; x < pRecord->m_Width; ++x) {
            const uint32_t pixel = ReadSurfacePixel(pData + size_t(y) * pitch + x * bytes, bytes);
            pOut[size_t(y) * pRecord->m_Width + x] =
                ReadChannel(pixel, f.redMask) << 24 | ReadChannel(pixel, f.greenMask) << 16 |
                ReadChannel(pixel, f.blueMask) << 8 | ReadChannel(pixel, f.alphaMask);
        }
    return GetRasterDevice()->UnlockTexture(pRecord->m_Surface);
}

// Needs the record's size to be set and its earlier surfaces released, since m_Surface is
// overwritten. The format is recorded only on success, and CopyPixels and ReadSurface later take
// their masks from it.
RasterResult MakeSurface(TextureRecord* pRecord, const RasterPixelFormat& format) {
    pRecord->m_Surface = GetRasterDevice()->CreateTexture(pRecord->m_Width, pRecord->m_Height,
                                                          format, !pRecord->m_Static);
    if (!pRecord->m_Surface) return kRasterFail;
    pRecord->m_SurfaceFormat = format;
    return kRasterOk;
}

// Bytes as they are into the surface, `rows` rows of `rowBytes`, advancing by the pitch.
RasterResult CopyRows(RasterSurfaceId surface, const uint8_t* pSource, uint32_t rowBytes,
                      uint32_t rows) {
    // The source is tightly packed while the surface may pad its rows, so the two advance by
    // different strides. For compressed data a row means a row of 4x4 blocks.
    uint8_t* pData;
    uint32_t pitch = 0;
    RasterResult result = LockSurface(surface, rowBytes, &pData, &pitch);
    if (result != kRasterOk) return result;
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(pData + size_t(row) * pitch, pSource + size_t(row) * rowBytes, rowBytes);
    return GetRasterDevice()->UnlockTexture(surface);
}

TextureRecord* FindRecord(const K_String& name) {
    // Walks the list from the head and returns the first equal name, compared under the string
    // class's current case setting.
    for (K_List<TextureRecord*>::Node* p = g_Textures.m_Records.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_Name.IsEqual(name)) return p->m_Data;
    return nullptr;
}

void RemoveRecord(TextureRecord* pRecord) {
    for (K_List<TextureRecord*>::Node* p = g_Textures.m_Records.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pRecord) {
            // Unlinks the node but leaves the record itself to the caller. The walk ends at once
            // because the removed node must not be followed any further.
            g_Textures.m_Records.Remove(p);
            return;
        }
}

void RequireRasterizer() {
    if (!Rasterizer::IsReady()) K_FATAL(u"Rasterizer Not Installed.");
}

// Steps 1-2 shared by Load and Create: a known name gains a user.
int FindExisting(const K_String& name, K_TextureHandle* pExisting) {
    // On a hit the caller gets the handle that already owns the texture, and its own handle is
    // left untouched. Each hit has to be matched by one Release.
    TextureRecord* pFound = FindRecord(name);
    if (!pFound) return 0;
    ++pFound->m_RefCount;
    if (pExisting) *pExisting = pFound->m_pOwner;
    return 1;
}

// The record is not listed yet. Load and Create add it after its surface is complete, so a failed
// load is never found by name.
TextureRecord* NewRecord(K_TextureHandle handle, const K_String& name, int flags) {
    TextureRecord* pRecord = K_New<TextureRecord>();
    pRecord->m_Flags = flags;
    pRecord->m_Group = K_TextureMgr::GetGroup();
    pRecord->m_Static = (flags & kTextureStatic) != 0;
    pRecord->m_StageHint = (flags & kTextureStageHint) ? 4 : 0;
    pRecord->m_Name = name;
    pRecord->m_pOwner = handle;
    return pRecord;
}

// Asks the callback for pixels; 1 when it gave a usable description.
int FillFromCallback(TextureRecord* pRecord) {
    TextureDesc desc;
    // The record keeps the callback's pointer rather than a copy of the pixels, so the buffer must
    // stay valid until LoadTga has copied it. The record's fields change only after the
    // description has passed every check.
    if (!pRecord->m_pfnFill(&desc, pRecord->m_pUserData) || !desc.m_pPixels) return 0;
    if (desc.m_Width == 0 || desc.m_Height == 0 || desc.m_Width > kTextureMaxSide ||
        desc.m_Height > kTextureMaxSide)
        return 0;
    pRecord->m_Width = desc.m_Width;
    pRecord->m_Height = desc.m_Height;
    pRecord->m_Format = desc.m_Format;
    pRecord->m_BitDepth = desc.m_BitDepth;
    pRecord->m_Alpha = desc.m_Alpha;
    pRecord->m_pPixels = desc.m_pPixels;
    return 1;
}

// Table entries that are plain field access.
int GetGroupEntry(const TextureRecord* p) {
    // This and the other getters below accept a null record and answer zero, null or an empty
    // name.
    return p ? p->m_Group : 0;
}
K_TextureHandle GetOwnerEntry(const TextureRecord* p) {
    return p ? p->m_pOwner : nullptr;
}
uint32_t GetWidthEntry(const TextureRecord* p) {
    return p ? p->m_Width : 0;
}
uint32_t GetHeightEntry(const TextureRecord* p) {
    return p ? p->m_Height : 0;
}
int GetBitDepthEntry(const TextureRecord* p) {
    return p ? p->m_BitDepth : 0;
}
void SetGroupEntry(TextureRecord* p, int group) {
    if (p) p->m_Group = group;
}
const K_String& GetNameEntry(const TextureRecord* p) {
    // Static because the function returns a reference, which has to outlive the call.
    static const K_String s_Empty;
    return p ? p->m_Name : s_Empty;
}
void SetNameEntry(TextureRecord* p, const K_String& name) {
    if (p) p->m_Name = name;
}
// Surfaces here have no GDI device context.
RasterResult GetDCEntry(TextureRecord*, void** pDC) {
    if (pDC) *pDC = nullptr;
    return kRasterFail;
}
RasterResult ReleaseDCEntry(TextureRecord*, void*) {
    return kRasterFail;
}
RasterSurfaceId GetSurfaceEntry(const TextureRecord* p) {
    return p ? p->m_Surface : 0;
}

} // namespace
} // namespace D3D7Texture

// Filled by position, so the order must follow the table's declaration. It stands between the two
// namespace blocks because the small entries above are visible only within this source file.
TextureBackEndTable TextureBackEnd = {
    0,
    D3D7Texture::Load,
    D3D7Texture::Create,
    D3D7Texture::Release,
    D3D7Texture::GetGroupEntry,
    D3D7Texture::GetOwnerEntry,
    D3D7Texture::Bind,
    D3D7Texture::Upload,
    D3D7Texture::CaptureBackBuffer,
    D3D7Texture::GetWidthEntry,
    D3D7Texture::GetHeightEntry,
    D3D7Texture::GetBitDepthEntry,
    D3D7Texture::SetGroupEntry,
    D3D7Texture::GetNameEntry,
    D3D7Texture::SetNameEntry,
    D3D7Texture::GetDCEntry,
    D3D7Texture::ReleaseDCEntry,
    D3D7Texture::GetSurfaceEntry,
    D3D7Texture::Restore,
};

namespace D3D7Texture {

// Should run once the device exists: the format table is read here, and loads that have to choose
// a format fail while it is empty.
void InitTable(int option) {
    TextureBackEnd.option = option;
    ReadFormats();
}

// Returns 2 when the name was known and pExisting names its owner, 1 when a new texture was
// attached to the handle, and kRasterGenericFail otherwise.
RasterResult Load(K_TextureHandle handle, K_TextureHandle* pExisting, const K_String& name,
                  const K_String* pFolder, int flags) {
    RequireRasterizer();
    if (FindExisting(name, pExisting)) return 2;
    TextureRecord* pRecord = NewRecord(handle, name, flags);
    RasterResult result;
    if (flags & kTextureCubeMap)
        result = CreateCubeMap(pRecord);
    else
        result = LoadByExtension(pRecord);
    if (result != kRasterOk) {
        // A loader can fail after it has made its surface, for instance when the lock is refused,
        // so surfaces are given back before the record holding their ids goes.
        ReleaseSurfaces(pRecord);
        K_Delete(pRecord);
        return kRasterGenericFail;
    }
    // The load itself ran from the current directory. The folder is kept so that Restore can
    // return there and find a relative name again.
    if (pFolder) pRecord->m_Folder = *pFolder;
    g_Textures.m_Records.AddTail(pRecord);
    if (handle) handle->m_Data.record = pRecord;
    return 1;
}

// Same results as Load. A known name returns before the callback is looked at, so the callback is
// not asked again for a texture that exists.
RasterResult Create(K_TextureHandle handle, K_TextureHandle* pExisting, const K_String& name,
                    TextureFillCallback pfnFill, void* pUserData, int flags) {
    RequireRasterizer();
    if (FindExisting(name, pExisting)) return 2;
    if (!pfnFill) return kRasterGenericFail;
    TextureRecord* pRecord = NewRecord(handle, name, flags);
    pRecord->m_pfnFill = pfnFill;
    pRecord->m_pUserData = pUserData;
    // The callback leaves its pixels in m_pPixels, which makes LoadTga skip the file and go
    // straight to choosing a format.
    if (!FillFromCallback(pRecord) || LoadTga(pRecord) != kRasterOk) {
        ReleaseSurfaces(pRecord);
        K_Delete(pRecord);
        return kRasterGenericFail;
    }
    g_Textures.m_Records.AddTail(pRecord);
    if (handle) handle->m_Data.record = pRecord;
    return 1;
}

// Returns 0 while other users remain and 1 once the record is gone. With m_RefCount at 2, two
// calls count down and the third destroys the texture; the pointer must not be used after that.
int Release(TextureRecord* pRecord) {
    if (!pRecord) return 1;
    if (pRecord->m_RefCount > 0) {
        --pRecord->m_RefCount;
        return 0;
    }
    pRecord->m_pPixels = nullptr;
    ReleaseSurfaces(pRecord);
    // The cube map code is told while the record still exists, before it is unlinked and deleted.
    if (pRecord->m_CubeMap) CubeMap::OnRecordReleased(pRecord);
    RemoveRecord(pRecord);
    K_Delete(pRecord);
    return 1;
}

// A null record unbinds the stage. The comparison is by owner handle, so this relies on
// ReleaseSurfaces clearing the cache whenever a record's surface is replaced.
RasterResult Bind(TextureRecord* pRecord, uint32_t stage) {
    if (stage >= kTextureStageCount) return kRasterInvalidArg;
    const K_TextureHandle owner = pRecord ? pRecord->m_pOwner : nullptr;
    if (g_Textures.m_Bound[stage] == owner) return kRasterOk;
    RasterDevice* pDevice = GetRasterDevice();
    if (!pDevice) return kRasterFail;
    pDevice->SetTexture(stage, pRecord ? pRecord->m_Surface : 0);
    g_Textures.m_Bound[stage] = owner;
    return kRasterOk;
}

RasterResult BindCubeFace(TextureRecord* pRecord, uint32_t face, uint32_t stage) {
    if (stage >= kTextureStageCount || !pRecord || !pRecord->m_CubeMap || face >= 6)
        return kRasterInvalidArg;
    RasterDevice* pDevice = GetRasterDevice();
    if (!pDevice) return kRasterFail;
    // Face 0 lives in m_Surface and faces 1 to 5 in m_CubeFaces[0] to [4], so face 3 is
    // m_CubeFaces[2]. The cache is not consulted first, because it cannot tell faces apart.
    pDevice->SetTexture(stage, face ? pRecord->m_CubeFaces[face - 1] : pRecord->m_Surface);
    // The stage holds the cube texture; binding it again as a whole must reach the device.
    g_Textures.m_Bound[stage] = face ? nullptr : pRecord->m_pOwner;
    return kRasterOk;
}

// Forgets the bindings without touching the device. This suits a moment when the device's own
// stages no longer match the cache, such as after it was remade.
void ClearBindCache() {
    for (K_TextureHandle& bound : g_Textures.m_Bound) bound = nullptr;
}

// Replaces the whole picture, so pPixels must hold width times height RGBA words. Static textures,
// cube maps among them, are refused.
RasterResult Upload(TextureRecord* pRecord, uint32_t* pPixels) {
    if (!pRecord || pRecord->m_Static || !pPixels) return kRasterFail;
    // A texture kept in its file's compressed blocks cannot take RGBA pixels.
    if (!IsRgb(pRecord->m_SurfaceFormat)) return kRasterFail;
    pRecord->m_pPixels = pPixels;
    const RasterResult result = CopyPixels(pRecord);
    // When the record keeps its pixels, the caller's buffer stays referenced and must outlive this
    // call.
    if (!pRecord->m_KeepPixels) pRecord->m_pPixels = nullptr;
    return result;
}

RasterResult CaptureBackBuffer(TextureRecord* pRecord, uint32_t* pPixels,
                               const TextureRect* pRect) {
    // Nothing to capture into counts as success, and pPixels is then left as it was.
    if (!pRecord || pRecord->m_Static || !pPixels || !pRecord->m_Surface) return kRasterOk;
    RasterDevice* pDevice = GetRasterDevice();
    uint32_t screenWidth = 0, screenHeight = 0;
    D3D7Device::GetScreenSize(&screenWidth, &screenHeight);
    // Without a rectangle, an area of the texture's own size is taken from the top left corner of
    // the screen.
    RasterRect rect = {0, 0, int32_t(pRecord->m_Width), int32_t(pRecord->m_Height)};
    if (pRect)
        rect = {int32_t(pRect->left), int32_t(pRect->top), int32_t(pRect->right),
                int32_t(pRect->bottom)};
    // Only what lies on the back buffer can be read.
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > int32_t(screenWidth)) rect.right = int32_t(screenWidth);
    if (rect.bottom > int32_t(screenHeight)) rect.bottom = int32_t(screenHeight);
    // Clipping can leave nothing, as with a rectangle wholly off the screen. One from 700 to 900
    // on an 800-wide screen is cut to 700 to 800, and those 100 columns are then stretched over
    // the texture.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return kRasterInvalidArg;
    const uint32_t w = uint32_t(rect.right - rect.left), h = uint32_t(rect.bottom - rect.top);
    std::vector<uint32_t> argb(size_t(w) * h);
    RasterResult result = pDevice->ReadBackBuffer(rect, argb.data());
    if (result != kRasterOk) return result;

    // The rectangle stretched over the texture, as the blit does (nearest texel).
    std::vector<uint32_t> rgba(size_t(pRecord->m_Width) * pRecord->m_Height);
    for (uint32_t y = 0; y < pRecord->m_Height; ++y)
        for (uint32_t x = 0; x < pRecord->m_Width; ++x) {
            // Scales in 64 bits so the products cannot overflow. With 100 source columns and a
            // 256-wide texture, x = 255 gives 25500 / 256 = 99, the last column, so the index
            // stays inside the source.
            const uint32_t p = argb[size_t(uint64_t(y) * h / pRecord->m_Height) * w +
                                    uint32_t(uint64_t(x) * w / pRecord->m_Width)];
            // Turns ARGB into RGBA by moving alpha from the top byte to the bottom: 0xFF102030
            // becomes 0x102030FF.
            rgba[size_t(y) * pRecord->m_Width + x] = p << 8 | p >> 24;
        }
    // The surface's own depth decides: a blit between depths would be a conversion.
    if (pRecord->m_SurfaceFormat.bitCount == pDevice->GetBackBufferDepth() &&
        IsRgb(pRecord->m_SurfaceFormat)) {
        // CopyPixels reads from m_pPixels, so the local buffer is lent to the record and the old
        // pointer put back before any return; otherwise the record would point at freed memory.
        uint32_t* pKept = pRecord->m_pPixels;
        pRecord->m_pPixels = rgba.data();
        result = CopyPixels(pRecord);
        pRecord->m_pPixels = pKept;
        if (result != kRasterOk) return result;
        // Reading the surface back gives the caller the values the texture really holds, with the
        // precision lost in storing them.
        return ReadSurface(pRecord, pPixels);
    }
    // Through a surface of the back buffer's format: its precision, and no alpha channel.
    const int sixteen = pDevice->GetBackBufferDepth() == 16;
    // A 16-bit back buffer is taken as 5-6-5, any other depth as 8 bits per channel.
    const uint32_t red = sixteen ? 0xF800 : 0xFF0000, green = sixteen ? 0x07E0 : 0xFF00,
                   blue = sixteen ? 0x001F : 0xFF;
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
        uint32_t lowest, width, pixel = 0;
        const uint32_t masks[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c) {
            DdsFile::MaskShape(masks[c], lowest, width);
            // Drops the low bits the channel cannot hold and moves the rest into place. A green of
            // 0xFF in 5-6-5 becomes 63, then 63 << 5 = 0x07E0; ReadChannel turns it back into 252.
            pixel |= ((p >> (24 - 8 * c) & 0xFF) >> (8 - width)) << lowest;
        }
        pPixels[i] = ReadChannel(pixel, red) << 24 | ReadChannel(pixel, green) << 16 |
                     ReadChannel(pixel, blue) << 8;
    }
    return kRasterOk;
}

// Rebuilds the surface from wherever the texture came from: a cube map gets new empty faces, a
// callback is asked again, a file is read again. The record and its handle stay the same, and a
// failure is not reported.
void Restore(TextureRecord* pRecord) {
    if (!pRecord) return;
    if (pRecord->m_CubeMap) {
        CreateCubeMap(pRecord);
        return;
    }
    if (pRecord->m_pfnFill) {
        ReleaseSurfaces(pRecord);
        if (FillFromCallback(pRecord)) LoadTga(pRecord);
        // The callback's buffer is needed only during the load, so the pointer is dropped whether
        // or not the load worked.
        pRecord->m_pPixels = nullptr;
        return;
    }
    if (!pRecord->m_KeepPixels) pRecord->m_pPixels = nullptr;
    // The old description is cleared because LoadDds reads m_Format before it chooses a depth, and
    // a code left from the previous load would steer the new one.
    pRecord->m_Width = pRecord->m_Height = 0;
    pRecord->m_Format = kTextureFormatUnknown;
    pRecord->m_Alpha = 0;
    char16_t previous[K_MaxPathUnits];
    // Changes to the stored folder only if there is one and the current directory could be saved
    // first. The flag is set only when the change succeeded, so nothing is undone that was not
    // done.
    const int changed = !pRecord->m_Folder.IsEmpty() &&
                        K_GetCurrentDirectory(previous, K_MaxPathUnits) &&
                        K_SetCurrentDirectory(pRecord->m_Folder.GetWide());
    LoadByExtension(pRecord);
    if (changed) K_SetCurrentDirectory(previous[0] ? previous : u"\\");
}

// The order matters: the loaders choose from the format table, so it is read from the new device
// before the first record is rebuilt.
void RestoreAll() {
    ReadFormats();
    ClearBindCache();
    for (K_List<TextureRecord*>::Node* p = g_Textures.m_Records.GetHeadNode(); p; p = p->m_pNext)
        Restore(p->m_Data);
}

// Gives back the surfaces but keeps the records listed, so RestoreAll can rebuild them. It must
// run while the device can still release textures.
void ReleaseDeviceSurfaces() {
    for (K_List<TextureRecord*>::Node* p = g_Textures.m_Records.GetHeadNode(); p; p = p->m_pNext)
        ReleaseSurfaces(p->m_Data);
    ClearBindCache();
}

RasterResult CreateCubeMap(TextureRecord* pRecord) {
    ReleaseSurfaces(pRecord);
    // Set before anything can fail, so a record whose faces could not be made is still treated as
    // a cube map by the next Restore.
    pRecord->m_CubeMap = 1;
    pRecord->m_Static = 1; // faces take rendered pictures, never uploads
    pRecord->m_Width = pRecord->m_Height = kCubeMapSide;
    RasterDevice* pDevice = GetRasterDevice();
    // Asks for the back buffer's depth without alpha. Unlike the file loaders, this does not fall
    // back to 16 bits.
    TextureFormatRequest request = {pDevice->GetBackBufferDepth(), 0, kTextureFormatUnknown, 0};
    RasterPixelFormat format;
    if (!ChooseFormat(request, format)) return kRasterFail;
    RasterSurfaceId faces[6] = {};
    if (pDevice->CreateCubeTexture(kCubeMapSide, format, faces) != kRasterOk) return kRasterFail;
    pRecord->m_Surface = faces[0];
    for (int face = 1; face < 6; ++face) pRecord->m_CubeFaces[face - 1] = faces[face];
    pRecord->m_SurfaceFormat = format;
    pRecord->m_Format = request.alphaKind;
    pRecord->m_BitDepth = int(format.bitCount);
    pRecord->m_Alpha = 0;
    // Called last, when the faces, size and format are all in the record.
    CubeMap::OnFacesMade(pRecord);
    return kRasterOk;
}

RasterResult LoadTga(TextureRecord* pRecord) {
    // Pixels already present, as after FillFromCallback, come with their size and format set, so
    // the file is not read.
    if (!pRecord->m_pPixels) {
        TextureDesc desc;
        if (K_TextureMgr::ReadTga(pRecord->m_Name, &desc) != kRasterOk) return kRasterFail;
        pRecord->m_Width = desc.m_Width;
        pRecord->m_Height = desc.m_Height;
        pRecord->m_Format = desc.m_Format;
        pRecord->m_BitDepth = desc.m_BitDepth;
        pRecord->m_Alpha = desc.m_Alpha;
        pRecord->m_pPixels = desc.m_pPixels;
    }
    ReleaseSurfaces(pRecord);

    // The depth is settled in order: a forcing flag first, then the format code, then the bit
    // depth as read. A depth of 24 with an unknown code matches nothing in ChooseFormat and ends
    // in the 16-bit retry below.
    TextureFormatRequest request = {uint32_t(pRecord->m_BitDepth), pRecord->m_Alpha,
                                    pRecord->m_Format, 0};
    if (pRecord->m_Flags & kTextureForce16)
        request.bitDepth = 16;
    else if (pRecord->m_Flags & kTextureForce32)
        request.bitDepth = 32;
    else if (pRecord->m_Format == kTextureFormat32Alpha || pRecord->m_Format == kTextureFormat32)
        request.bitDepth = 32;
    else if (pRecord->m_Format == kTextureFormat16Alpha1 || pRecord->m_Format == kTextureFormat16)
        request.bitDepth = 16;
    RasterPixelFormat format;
    if (!ChooseFormat(request, format)) {
        request.bitDepth = 16;
        if (!ChooseFormat(request, format)) {
            pRecord->m_pPixels = nullptr;
            return kRasterFail;
        }
    }
    // Has to come before CopyPixels, which treats a code outside its five as fatal. ChooseFormat
    // has replaced the requested kind by the one it found.
    pRecord->m_Format = request.alphaKind;
    RasterResult result = MakeSurface(pRecord, format);
    if (result == kRasterOk) result = CopyPixels(pRecord);
    if (!pRecord->m_KeepPixels) pRecord->m_pPixels = nullptr;
    return result;
}

// Takes one of three routes: compressed blocks copied as they are, blocks decoded and converted,
// or uncompressed rows copied or converted. A failure after MakeSurface leaves the surface in the
// record, and Load releases it.
RasterResult LoadDds(TextureRecord* pRecord) {
    ReleaseSurfaces(pRecord);
    K_File file;
    DdsInfo info;
    if (!file.Open(pRecord->m_Name.GetWide()) || !DdsFile::ReadHeader(file, info))
        return kRasterFail;
    pRecord->m_Width = info.width;
    pRecord->m_Height = info.height;
    pRecord->m_BitDepth = int(info.bitCount);
    // DXT2-DXT5 blocks always carry alpha, whatever the header says of it.
    pRecord->m_Alpha = info.alpha || (info.fourCC && info.fourCC != kFourCCDxt1);

    std::vector<uint8_t> data(size_t(info.dataBytes));
    if (!file.Read(data.data(), uint32_t(info.dataBytes), 1)) return kRasterFail;

    // The depth asked for depends on the code the record already has: 0 or anything above 2 asks
    // for 16 bits, 1 and 2 for 32. If 32 finds no format, 16 is tried.
    TextureFormatRequest request = {(pRecord->m_Format == 0 || pRecord->m_Format > 2) ? 16u : 32u,
                                    pRecord->m_Alpha, pRecord->m_Format, info.fourCC};
    RasterPixelFormat format;
    if (info.fourCC) {
        int compressed = 0;
        if (!ChooseCompressedFormat(request, format, &compressed)) return kRasterFail;
        RasterResult result = MakeSurface(pRecord, format);
        if (result != kRasterOk) return result;
        if (compressed) {
            pRecord->m_Format = request.alphaKind;
            // Sizes are rounded up to whole 4x4 blocks. A DXT1 picture 10 pixels wide has (10 + 3)
            // / 4 = 3 blocks of 8 bytes, so 24 bytes a row.
            return CopyRows(pRecord->m_Surface, data.data(),
                            ((info.width + 3) / 4) * DxtDecode::BlockBytes(info.fourCC),
                            (info.height + 3) / 4);
        }
        std::vector<uint32_t> rgba(size_t(info.width) * info.height);
        DxtDecode::DecodeImage(info.fourCC, data.data(), data.size(), info.width, info.height,
                               rgba.data());
        pRecord->m_Format = request.alphaKind;
        pRecord->m_BitDepth = int(format.bitCount);
        // The decoded pixels are local to this function, so the pointer is cleared after the copy
        // even for a record that keeps its pixels.
        pRecord->m_pPixels = rgba.data();
        result = CopyPixels(pRecord);
        pRecord->m_pPixels = nullptr;
        return result;
    }

    // Uncompressed: the file's own format when the device has it, else converted.
    const RasterPixelFormat fileFormat = {info.bitCount, info.redMask,   info.greenMask,
                                          info.blueMask, info.alphaMask, 0};
    // An exact match spares the conversion and its loss of precision; the file's rows then go to
    // the surface byte for byte.
    for (uint32_t i = 0; i < g_Textures.m_FormatCount; ++i)
        if (SameFormat(g_Textures.m_Formats[i], fileFormat)) {
            RasterResult result = MakeSurface(pRecord, fileFormat);
            if (result != kRasterOk) return result;
            pRecord->m_Format = FormatCodeOf(fileFormat);
            return CopyRows(pRecord->m_Surface, data.data(), info.rowBytes, info.height);
        }
    if (!ChooseFormat(request, format)) {
        request.bitDepth = 16;
        if (!ChooseFormat(request, format)) return kRasterFail;
    }
    RasterResult result = MakeSurface(pRecord, format);
    if (result != kRasterOk) return result;
    std::vector<uint32_t> rgba(size_t(info.width) * info.height);
    // Brings the file's rows to RGBA words, so CopyPixels can store them under the chosen format's
    // masks.
    DdsFile::ConvertRgbRows(info, data.data(), rgba.data());
    pRecord->m_Format = request.alphaKind;
    pRecord->m_BitDepth = int(format.bitCount);
    pRecord->m_pPixels = rgba.data();
    result = CopyPixels(pRecord);
    pRecord->m_pPixels = nullptr;
    return result;
}

// Takes the first device format with the requested depth and a supported layout. On success it
// writes the kind found into request.alphaKind; on failure both arguments are unchanged, so the
// caller can change the depth and try again.
int ChooseFormat(TextureFormatRequest& request, RasterPixelFormat& out) {
    for (uint32_t i = 0; i < g_Textures.m_FormatCount; ++i) {
        const RasterPixelFormat& f = g_Textures.m_Formats[i];
        if (!IsRgb(f)) continue;
        if (f.bitCount != request.bitDepth) continue;
        const int red = CountBits(f.redMask), green = CountBits(f.greenMask),
                  blue = CountBits(f.blueMask), alpha = CountBits(f.alphaMask);
        // Alpha must agree both ways: a request with alpha skips formats without it, and an opaque
        // request skips formats that have it.
        if (request.alpha && alpha) {
            if (request.bitDepth == 16) {
                // At 16 bits the requested kind picks between 1-5-5-5 and 4-4-4-4, the latter for
                // any other kind. One is not accepted in place of the other.
                const int want1555 = request.alphaKind == kTextureFormat16Alpha1;
                if (want1555 ? (alpha == 1 && red == 5 && green == 5 && blue == 5)
                             : (alpha == 4 && red == 4 && green == 4 && blue == 4)) {
                    request.alphaKind = want1555 ? kTextureFormat16Alpha1 : kTextureFormat16Alpha4;
                    out = f;
                    return 1;
                }
            } else if (request.bitDepth == 32 && alpha == 8 && red == 8 && green == 8 &&
                       blue == 8) {
                request.alphaKind = kTextureFormat32Alpha;
                out = f;
                return 1;
            }
        } else if (!request.alpha && !alpha) {
            if (request.bitDepth == 16 && red == 5 && green == 6 && blue == 5) {
                request.alphaKind = kTextureFormat16;
                out = f;
                return 1;
            }
            if (request.bitDepth == 32 && red == 8 && green == 8 && blue == 8) {
                request.alphaKind = kTextureFormat32;
                out = f;
                return 1;
            }
        }
    }
    return 0;
}

int ChooseCompressedFormat(TextureFormatRequest& request, RasterPixelFormat& out,
                           int* pCompressed) {
    *pCompressed = 0;
    // A block size of zero means the code is not one the decoder knows; the request then goes on
    // unchanged to the plain search.
    if (DxtDecode::BlockBytes(request.fourCC)) {
        for (uint32_t i = 0; i < g_Textures.m_FormatCount; ++i)
            if (g_Textures.m_Formats[i].fourCC == request.fourCC) {
                out = g_Textures.m_Formats[i];
                *pCompressed = 1;
                return 1;
            }
        // The device lacks this compression, so a plain format is chosen for the decoded pixels:
        // 16 bits with alpha for DXT1, 32 bits with alpha for DXT5. Other block formats keep the
        // request as it came.
        if (request.fourCC == kFourCCDxt1) {
            request.bitDepth = 16;
            request.alpha = 1;
        } else if (request.fourCC == kFourCCDxt5) {
            request.bitDepth = 32;
            request.alpha = 1;
        }
    }
    if (ChooseFormat(request, out)) return 1;
    // The second try changes the depth alone; the wish for alpha stays.
    request.bitDepth = 16;
    return ChooseFormat(request, out);
}

// Stores the record's RGBA words in its surface. The format code is only checked here; the layout
// comes from the surface's masks, so m_SurfaceFormat must describe the current surface.
RasterResult CopyPixels(TextureRecord* pRecord) {
    const int code = pRecord->m_Format;
    if (code != kTextureFormat32Alpha && code != kTextureFormat32 &&
        code != kTextureFormat16Alpha1 && code != kTextureFormat16Alpha4 &&
        code != kTextureFormat16)
        K_FATAL(u"Invalid Texture Format");
    const RasterPixelFormat& f = pRecord->m_SurfaceFormat;
    if (!pRecord->m_pPixels || !IsRgb(f) || (f.bitCount != 16 && f.bitCount != 32))
        return kRasterFail;
    const uint32_t bytes = f.bitCount / 8;
    uint8_t* pData;
    uint32_t pitch = 0;
    RasterResult result = LockSurface(pRecord->m_Surface, pRecord->m_Width * bytes, &pData, &pitch);
    if (result != kRasterOk) return result;
    const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
    uint32_t lowest[4], width[4];
    for (int c = 0; c < 4; ++c) {
        DdsFile::MaskShape(masks[c], lowest[c], width[c]);
        // Pixels have 8 bits per channel, and without this cap the unsigned 8 - width below would
        // wrap for a wider mask.
        if (width[c] > 8) width[c] = 8;
    }
    for (uint32_t y = 0; y < pRecord->m_Height; ++y) {
        uint8_t* pRow = pData + size_t(y) * pitch;
        const uint32_t* pIn = pRecord->m_pPixels + size_t(y) * pRecord->m_Width;
        for (uint32_t x = 0; x < pRecord->m_Width; ++x) {
            const uint32_t p = pIn[x];
            uint32_t out = 0;
            // Each channel loses its low bits and moves to its mask. In 5-6-5 the word 0xFF8040FF
            // gives red 31, green 32 and blue 8, together 0xFC08; a channel with no mask, here
            // alpha, is skipped.
            for (int c = 0; c < 4; ++c)
                if (width[c]) out |= ((p >> (24 - 8 * c) & 0xFF) >> (8 - width[c])) << lowest[c];
            // Writes the low byte first, so 0xFC08 is stored as 08 then FC, and only as many bytes
            // as the surface's depth has.
            for (uint32_t b = 0; b < bytes; ++b) pRow[x * bytes + b] = uint8_t(out >> (8 * b));
        }
    }
    return GetRasterDevice()->UnlockTexture(pRecord->m_Surface);
}

uint32_t GetFormatCount() {
    return g_Textures.m_FormatCount;
}

// Null for an index past the count. The pointer leads into the table itself, whose entries
// ReadFormats overwrites, so it should not be kept across a restore.
const RasterPixelFormat* GetFormat(uint32_t index) {
    return index < g_Textures.m_FormatCount ? &g_Textures.m_Formats[index] : nullptr;
}

// Counts textures, not users: a name loaded three times is one record.
uint32_t GetRecordCount() {
    return g_Textures.m_Records.GetCount();
}

} // namespace D3D7Texture
