/*
 * Stands in for a graphics device by keeping plain state and a call log instead of drawing. State,
 * drawing and creation calls append an entry through Record, then update the members that the
 * query methods read back; vertex buffer locks go to a list of their own, and texture locks leave
 * no entry. Create has to succeed before scenes, clears, draws and resource creation report
 * success. The state setters work without it, but Create and Release both go through
 * ReleaseResources, which wipes what they stored. Buffers and textures live in maps keyed by ids
 * from one shared counter, with 0 meaning none.
 */
#include "K_Rasterizer/null/NullRasterDevice.h"

#include <cstring>

namespace {

// The display's sizes: every size of the engine's resolution table, so that any index the video
// settings ask for exists (1024 x 768 among them).
const uint32_t kNullDisplaySizes[][2] = {
    {320, 200},  {320, 240},  {320, 400},   {400, 256},  {400, 300},   {480, 360}, {512, 384},
    {640, 350},  {640, 400},  {640, 480},   {800, 600},  {856, 480},   {960, 720}, {1024, 768},
    {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200},
};

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand. The
// size must be at least 1, because size - 1 would wrap around for 0.
void NullCopyName(char* out, size_t size, const char* text) {
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

RasterPixelFormat NullRgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return RasterPixelFormat{bits, r, g, b, a, 0};
}

// Bytes of one compressed row of 4 x 4 blocks, 0 for an uncompressed format.
uint32_t NullCompressedRowBytes(const RasterPixelFormat& format, uint32_t width) {
    if (format.fourCC == 0) return 0;
    // Rounds up, since a partly covered block is still stored whole: a width of 5 gives (5 + 3) /
    // 4 = 2 blocks, which is 16 bytes for DXT1 and 32 for the other compressed formats.
    uint32_t blocks = (width + 3) / 4;
    uint32_t blockBytes = (format.fourCC == 0x31545844u) ? 8u : 16u; // "DXT1"
    return blocks * blockBytes;
}

} // namespace

// Adds up the parts the format bits select. A plain position with a normal, a diffuse colour and
// one default coordinate set gives 12 + 12 + 4 + 8 = 36 bytes. CreateVertexBuffer uses the result
// as the stride and KeepVertices uses it to size its copy, and both treat 0 as a refusal.
uint32_t NullVertexSize(uint32_t fvf) {
    uint32_t size = 0;
    switch (fvf & RasterFvf::kPositionMask) {
    case RasterFvf::kXyz:
        size = 12;
        break;
    case RasterFvf::kXyzRhw:
        size = 16;
        break;
    // Each step from here adds one more 4-byte value after the 12-byte position, so B1 to B5 run
    // from 16 to 32 bytes.
    case RasterFvf::kXyzB1:
        size = 16;
        break;
    case RasterFvf::kXyzB2:
        size = 20;
        break;
    case RasterFvf::kXyzB3:
        size = 24;
        break;
    case RasterFvf::kXyzB4:
        size = 28;
        break;
    case RasterFvf::kXyzB5:
        size = 32;
        break;
    default:
        return 0;
    }
    if (fvf & RasterFvf::kNormal) size += 12;
    if (fvf & RasterFvf::kPointSize) size += 4;
    if (fvf & RasterFvf::kDiffuse) size += 4;
    if (fvf & RasterFvf::kSpecular) size += 4;
    uint32_t sets = (fvf & RasterFvf::kTexCountMask) >> RasterFvf::kTexCountShift;
    // The count field may hold more than 8, but only eight sets are added.
    for (uint32_t i = 0; i < sets && i < 8; ++i) {
        // Indexed by the two size bits of each set, whose codes are not in size order: 0 is two
        // floats, 1 is three, 2 is four and 3 is a single float. Set i has its bits at the shift
        // plus 2 * i.
        static const uint32_t kCoordBytes[4] = {8, 12, 16, 4};
        size += kCoordBytes[(fvf >> (RasterFvf::kTexCoordSizeShift + 2 * i)) & 3u];
    }
    return size;
}

NullRasterDevice::NullRasterDevice() {
    RestoreDefaults();
}

// May run at any time, not just from the constructor. It fills the driver list from empty, so
// repeated calls do not pile up drivers, and it releases the device without logging a Release. Ids
// keep counting on from where they were.
void NullRasterDevice::RestoreDefaults() {
    ReleaseResources();
    created = 0;
    keepDrawData = 0;
    params = RasterDeviceCreateParams{};
    drivers.clear();
    RasterDriverDesc driver{};
    NullCopyName(driver.description, sizeof(driver.description), "Null display");
    driver.primary = 1;
    driver.gammaSupport = 1;
    // Lists each size once per depth, all 16-bit modes before the 32-bit ones: 19 sizes give 38
    // modes.
    for (uint32_t bits : {16u, 32u}) {
        for (const auto& size : kNullDisplaySizes) {
            driver.modes.push_back(RasterDisplayMode{size[0], size[1], bits});
        }
    }
    RasterDeviceDesc device{};
    NullCopyName(device.name, sizeof(device.name), "Null device");
    device.hardwareRasterization = 1;
    device.hardwareTransform = 1;
    device.canRenderWindowed = 1;
    device.renderDepths = 1u | 4u;
    device.maxActiveLights = 8;
    device.caps = RasterizerCaps{0, 1, 1, 1};
    device.needsNoDepthBuffer = 0;
    // Both push_back calls store copies, so the device has to be complete before it goes into the
    // driver, and the driver before it goes into the list.
    driver.devices.push_back(device);
    drivers.push_back(driver);

    enumerateResult = kRasterOk;
    desktopDepth = 32;
    desktopWidth = 1920;
    desktopHeight = 1080;
    // The masks give, in order, 16-bit 5-6-5, 1-5-5-5 and 4-4-4-4, then 32-bit with and without an
    // alpha mask.
    textureFormats = {
        NullRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),
        NullRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
        NullRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
        NullRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
        NullRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0),
    };
    depthFormats = {
        RasterPixelFormat{16, 0, 0, 0, 0, 0},
        RasterPixelFormat{24, 0, 0, 0, 8, 0},
    };
    createResult = kRasterOk;
    presentResult = kRasterOk;
    surfaceLost = 0;
    gammaResult = kRasterOk;
    vendorId = 0x1AF4;
    deviceId = 0x0001;
    validatePasses = 1;
    std::memset(gammaRamp, 0, sizeof(gammaRamp));
    ClearLog();
}

// Empties the two records only. Device state, resources and knobs stay, so a test can set things
// up, clear, and then count just the calls that follow.
void NullRasterDevice::ClearLog() {
    log.clear();
    locks.clear();
}

// Adds the comparison result, 1 or 0, for each entry. The total covers the calls since the log was
// last emptied, whether by ClearLog or by Record at its limit.
uint32_t NullRasterDevice::Count(NullCall kind) const {
    uint32_t count = 0;
    for (const NullDeviceCall& call : log) count += call.kind == kind;
    return count;
}

// Counts calls, not changes: setting the same value twice counts twice, which lets a test notice
// redundant state traffic.
uint32_t NullRasterDevice::CountRenderState(RasterState state) const {
    uint32_t count = 0;
    for (const NullDeviceCall& call : log) {
        count += call.kind == NullCall::SetRenderState && call.a == static_cast<uint32_t>(state);
    }
    return count;
}

uint32_t NullRasterDevice::CountStageState(uint32_t stage, RasterStageState state) const {
    uint32_t count = 0;
    for (const NullDeviceCall& call : log) {
        count += call.kind == NullCall::SetStageState && call.a == stage &&
                 call.b == static_cast<uint32_t>(state);
    }
    return count;
}

// The result is 64 bits wide so that -1 for a state never set stays apart from a stored
// 0xFFFFFFFF, which comes back as 4294967295. It reads the map and not the log, so clearing the
// log does not affect it.
int64_t NullRasterDevice::RenderState(RasterState state) const {
    auto found = m_RenderStates.find(static_cast<uint32_t>(state));
    return found == m_RenderStates.end() ? -1 : static_cast<int64_t>(found->second);
}

int64_t NullRasterDevice::StageState(uint32_t stage, RasterStageState state) const {
    // Same key as in SetStageState: stage 2 with state 5 is 2 * 256 + 5 = 517. State numbers must
    // stay below 256, or they would run into the keys of the next stage.
    auto found = m_StageStates.find(stage * 256u + static_cast<uint32_t>(state));
    return found == m_StageStates.end() ? -1 : static_cast<int64_t>(found->second);
}

// What a draw from memory sent, for tests to read back (nothing for a format of no known size).
void NullRasterDevice::KeepVertices(NullDeviceCall& call, uint32_t fvf, const void* vertices,
                                    uint32_t vertexCount) {
    if (!keepDrawData) return;
    // Multiplied in 64 bits so that a large count cannot wrap to a small size and get past the
    // limit below.
    const uint64_t bytes = uint64_t(NullVertexSize(fvf)) * vertexCount;
    // Over 64 MiB nothing is copied at all, not a shortened part. The call itself is still logged
    // and its result does not change.
    if (!vertices || bytes == 0 || bytes > (64u << 20)) return;
    const auto* p = static_cast<const uint8_t*>(vertices);
    call.vertexBytes.assign(p, p + bytes);
}

// The returned reference points into the log vector and holds only until the next Record, which
// may reallocate or clear it. Callers fill in the entry at once, and a method that calls other
// recording methods makes its own entry after them.
NullDeviceCall& NullRasterDevice::Record(NullCall kind) {
    // Tested before the append, so the new entry always survives and becomes the first of the
    // fresh log.
    if (log.size() >= logLimit) log.clear();
    log.push_back(NullDeviceCall{});
    log.back().kind = kind;
    return log.back();
}

// Forgets resources and device state but leaves created, params, the gamma ramp, the log and the
// knobs to the callers. m_NextId is not reset either, so an id held from before a new Create does
// not match a later resource.
void NullRasterDevice::ReleaseResources() {
    buffers.clear();
    textures.clear();
    backBuffer.clear();
    renderTarget = 0;
    m_RenderStates.clear();
    m_StageStates.clear();
    std::memset(boundTextures, 0, sizeof(boundTextures));
    std::memset(transforms, 0, sizeof(transforms));
    material = RasterMaterial{};
    viewport = RasterViewport{};
}

RasterResult NullRasterDevice::EnumerateDrivers(std::vector<RasterDriverDesc>& out) {
    // The list is filled in even when enumerateResult is set to a failure.
    out = drivers;
    return enumerateResult;
}

uint32_t NullRasterDevice::GetDesktopDepth() {
    return desktopDepth;
}

void NullRasterDevice::GetDesktopSize(uint32_t& width, uint32_t& height) {
    width = desktopWidth;
    height = desktopHeight;
}

RasterResult NullRasterDevice::Create(const RasterDeviceCreateParams& createParams) {
    Record(NullCall::Create).createParams = createParams;
    // The attempt is already logged here. A failure leaves a device created earlier exactly as it
    // was, with its resources, because nothing is released before this test.
    if (createResult < 0) return createResult;
    ReleaseResources();
    params = createParams;
    created = 1;
    // Sizes come from the table layer, which takes them from a 19-entry table or a window;
    // the bound only keeps a broken caller from asking for gigabytes.
    uint64_t pixels = static_cast<uint64_t>(params.width) * params.height;
    // Above 16,777,216 pixels the back buffer stays empty while Create still succeeds;
    // ReadBackBuffer then refuses every rectangle.
    if (pixels <= 4096u * 4096u) backBuffer.assign(static_cast<size_t>(pixels), 0u);
    // Must follow ReleaseResources, which zeroes the viewport. The default covers the whole back
    // buffer with a depth range of 0 to 1.
    viewport = RasterViewport{0, 0, params.width, params.height, 0.0f, 1.0f};
    return kRasterOk;
}

void NullRasterDevice::Release() {
    Record(NullCall::Release);
    // The resources go but params keeps its last values, so methods test created and not params to
    // learn whether a device exists.
    ReleaseResources();
    created = 0;
}

int NullRasterDevice::IsCreated() {
    return created;
}

void NullRasterDevice::GetTextureFormats(std::vector<RasterPixelFormat>& out) {
    out = textureFormats;
}

void NullRasterDevice::GetDepthFormats(std::vector<RasterPixelFormat>& out) {
    out = depthFormats;
}

void NullRasterDevice::GetIdentifier(uint32_t& vendor, uint32_t& device, char description[512]) {
    vendor = vendorId;
    device = deviceId;
    NullCopyName(description, 512, "Null rasterizer");
}

RasterResult NullRasterDevice::BeginScene() {
    // Begin and end are not matched against each other. The log order is where a test can see
    // whether they were paired.
    Record(NullCall::BeginScene);
    return created ? kRasterOk : kRasterFail;
}

RasterResult NullRasterDevice::EndScene() {
    Record(NullCall::EndScene);
    return created ? kRasterOk : kRasterFail;
}

RasterResult NullRasterDevice::Present(const RasterRect* destination) {
    NullDeviceCall& call = Record(NullCall::Present);
    // A null destination leaves hasRect at 0, which tells it apart from a rectangle that is all
    // zeros.
    if (destination) {
        call.rect = *destination;
        call.hasRect = 1;
    }
    return presentResult;
}

int NullRasterDevice::IsSurfaceLost() {
    return surfaceLost;
}

RasterResult NullRasterDevice::RestoreSurfaces() {
    Record(NullCall::RestoreSurfaces);
    // Clears only this flag. A presentResult set to a failure stays until the test changes it.
    surfaceLost = 0;
    return kRasterOk;
}

RasterResult NullRasterDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    NullDeviceCall& call = Record(NullCall::Clear);
    call.a = flags;
    call.b = argb;
    call.c = stencil;
    call.z = z;
    if (!created) return kRasterFail;
    // Only the colour of the back buffer is really written, over its full area whatever the
    // viewport is. Depth and stencil values are just logged, and with a cube face as target no
    // pixels change although the call succeeds.
    if ((flags & kRasterClearTarget) && !renderTarget) {
        for (uint32_t& pixel : backBuffer) pixel = argb;
    }
    return kRasterOk;
}

void NullRasterDevice::SetRenderState(RasterState state, uint32_t value) {
    NullDeviceCall& call = Record(NullCall::SetRenderState);
    call.a = static_cast<uint32_t>(state);
    call.b = value;
    m_RenderStates[call.a] = value;
}

void NullRasterDevice::SetStageState(uint32_t stage, RasterStageState state, uint32_t value) {
    NullDeviceCall& call = Record(NullCall::SetStageState);
    call.a = stage;
    call.b = static_cast<uint32_t>(state);
    call.c = value;
    m_StageStates[stage * 256u + call.b] = value;
}

void NullRasterDevice::SetTexture(uint32_t stage, RasterSurfaceId surface) {
    NullDeviceCall& call = Record(NullCall::SetTexture);
    call.a = stage;
    call.b = surface;
    // A stage of 8 or above is still logged but has no slot to keep it in.
    if (stage < 8) boundTextures[stage] = surface;
}

void NullRasterDevice::SetMaterial(const RasterMaterial& value) {
    Record(NullCall::SetMaterial).material = value;
    material = value;
}

void NullRasterDevice::GetMaterial(RasterMaterial& out) {
    out = material;
}

// Lights are kept nowhere but in the log entry, so ClearLog drops them. The same goes for
// EnableLight.
void NullRasterDevice::SetLight(uint32_t index, const RasterLight& light) {
    NullDeviceCall& call = Record(NullCall::SetLight);
    call.a = index;
    call.light = light;
}

void NullRasterDevice::EnableLight(uint32_t index, int on) {
    NullDeviceCall& call = Record(NullCall::EnableLight);
    call.a = index;
    call.b = static_cast<uint32_t>(on);
}

void NullRasterDevice::SetTransform(RasterTransform which, const float matrix[16]) {
    NullDeviceCall& call = Record(NullCall::SetTransform);
    call.a = static_cast<uint32_t>(which);
    std::memcpy(call.matrix, matrix, sizeof(call.matrix));
    // The transform numbers 1 to 3 map to slots 0 to 2. Number 0 wraps to 0xFFFFFFFF, so the
    // single comparison below turns it away too; such a matrix is only logged.
    uint32_t index = call.a - 1;
    if (index < 3) std::memcpy(transforms[index], matrix, sizeof(transforms[index]));
}

void NullRasterDevice::SetViewport(const RasterViewport& value) {
    Record(NullCall::SetViewport).viewport = value;
    viewport = value;
}

void NullRasterDevice::GetViewport(RasterViewport& out) {
    out = viewport;
}

RasterResult NullRasterDevice::SetGammaRamp(const uint16_t ramp[3][256]) {
    Record(NullCall::SetGammaRamp);
    if (gammaResult < 0) return gammaResult;
    // The size has to come from the member: ramp is a pointer here, and its sizeof would not cover
    // the 3 x 256 entries. A failure set through gammaResult returns before this and keeps the old
    // ramp.
    std::memcpy(gammaRamp, ramp, sizeof(gammaRamp));
    return kRasterOk;
}

int32_t NullRasterDevice::GetZBias() {
    int64_t bias = RenderState(RasterState::ZBias);
    // Stored values are unsigned, so a negative number can only mean the state was never set,
    // which reads as no bias. A stored 0xFFFFFFFF comes out as -1.
    return bias < 0 ? 0 : static_cast<int32_t>(bias);
}

RasterResult NullRasterDevice::ValidateDevice(uint32_t& passes) {
    Record(NullCall::ValidateDevice);
    passes = validatePasses;
    return kRasterOk;
}

RasterResult NullRasterDevice::Draw(RasterPrimitive type, uint32_t fvf, const void* vertices,
                                    uint32_t vertexCount) {
    NullDeviceCall& call = Record(NullCall::Draw);
    call.a = static_cast<uint32_t>(type);
    call.b = fvf;
    call.c = vertexCount;
    // The entry is logged and filled in before the result is decided, so a refused draw is on
    // record as well.
    KeepVertices(call, fvf, vertices, vertexCount);
    return created && vertices ? kRasterOk : kRasterInvalidArg;
}

RasterResult NullRasterDevice::DrawIndexed(RasterPrimitive type, uint32_t fvf, const void* vertices,
                                           uint32_t vertexCount, const uint16_t* indices,
                                           uint32_t indexCount) {
    NullDeviceCall& call = Record(NullCall::DrawIndexed);
    call.a = static_cast<uint32_t>(type);
    call.b = fvf;
    call.c = vertexCount;
    call.d = indexCount;
    KeepVertices(call, fvf, vertices, vertexCount);
    // Taken independently of the vertices: the indices are kept even when KeepVertices skipped its
    // copy.
    if (indices && keepDrawData) call.indices.assign(indices, indices + indexCount);
    return created && vertices && indices ? kRasterOk : kRasterInvalidArg;
}

RasterResult NullRasterDevice::DrawBuffer(RasterPrimitive type, RasterBufferId buffer,
                                          uint32_t start, uint32_t vertexCount) {
    NullDeviceCall& call = Record(NullCall::DrawBuffer);
    call.a = static_cast<uint32_t>(type);
    call.b = buffer;
    call.c = vertexCount;
    call.e = start;
    auto found = buffers.find(buffer);
    if (!created || found == buffers.end()) return kRasterInvalidArg;
    // Summed in 64 bits so that a start near the top of the range cannot wrap. With a buffer of
    // 100 vertices, start 60 and count 40 end at 100 and pass, while count 41 fails.
    uint64_t end = static_cast<uint64_t>(start) + vertexCount;
    return end <= found->second.vertexCount ? kRasterOk : kRasterInvalidArg;
}

RasterResult NullRasterDevice::DrawBufferIndexed(RasterPrimitive type, RasterBufferId buffer,
                                                 uint32_t start, uint32_t vertexCount,
                                                 const uint16_t* indices, uint32_t indexCount) {
    NullDeviceCall& call = Record(NullCall::DrawBufferIndexed);
    call.a = static_cast<uint32_t>(type);
    call.b = buffer;
    call.c = vertexCount;
    call.d = indexCount;
    call.e = start;
    auto found = buffers.find(buffer);
    // Needs a live buffer and indices. The index values are not compared with the vertex range,
    // and they are not copied into the log even with keepDrawData set.
    if (!created || found == buffers.end() || !indices) return kRasterInvalidArg;
    uint64_t end = static_cast<uint64_t>(start) + vertexCount;
    return end <= found->second.vertexCount ? kRasterOk : kRasterInvalidArg;
}

RasterBufferId NullRasterDevice::CreateVertexBuffer(uint32_t fvf, uint32_t vertexCount,
                                                    int writeOnly, int systemMemory) {
    uint32_t stride = NullVertexSize(fvf);
    uint64_t bytes = static_cast<uint64_t>(stride) * vertexCount;
    RasterBufferId id = 0;
    // A device refuses what it cannot hold; 64 MiB is far above any buffer of the engine.
    if (created && stride != 0 && vertexCount != 0 && bytes <= (64u << 20)) {
        // The counter starts at 1 and serves textures as well, so 0 is free to mean failure and no
        // buffer shares an id with a texture.
        id = m_NextId++;
        Buffer& buffer = buffers[id];
        buffer = Buffer{fvf, vertexCount, stride, writeOnly, systemMemory, 0, {}};
        buffer.bytes.assign(static_cast<size_t>(bytes), 0);
    }
    // Logged last because the entry holds the outcome: a refused creation appears with id 0.
    NullDeviceCall& call = Record(NullCall::CreateVertexBuffer);
    call.a = id;
    call.b = fvf;
    call.c = vertexCount;
    call.d = static_cast<uint32_t>(writeOnly);
    call.e = static_cast<uint32_t>(systemMemory);
    return id;
}

RasterResult NullRasterDevice::LockVertexBuffer(RasterBufferId buffer, uint32_t flags, void** data,
                                                uint32_t* size) {
    if (locks.size() >= logLimit) locks.clear();
    // Noted before the checks, so refused locks are listed too. The list obeys the same limit as
    // the log and starts over in the same way.
    locks.push_back({buffer, flags});
    auto found = buffers.find(buffer);
    if (found == buffers.end() || !data) return kRasterInvalidArg;
    // One lock at a time: a second one fails until UnlockVertexBuffer. The pointer handed out is
    // the buffer's own memory and is valid until the buffer is released or the device is created
    // anew.
    if (found->second.locked) return kRasterFail;
    found->second.locked = 1;
    *data = found->second.bytes.data();
    if (size) *size = static_cast<uint32_t>(found->second.bytes.size());
    return kRasterOk;
}

RasterResult NullRasterDevice::UnlockVertexBuffer(RasterBufferId buffer) {
    auto found = buffers.find(buffer);
    if (found == buffers.end() || !found->second.locked) return kRasterFail;
    found->second.locked = 0;
    return kRasterOk;
}

RasterResult NullRasterDevice::OptimizeVertexBuffer(RasterBufferId buffer) {
    return buffers.count(buffer) ? kRasterOk : kRasterInvalidArg;
}

void NullRasterDevice::ReleaseVertexBuffer(RasterBufferId buffer) {
    Record(NullCall::ReleaseVertexBuffer).a = buffer;
    // An unknown id is logged and otherwise ignored. A locked buffer is erased all the same, which
    // ends the life of its pointer.
    buffers.erase(buffer);
}

RasterSurfaceId NullRasterDevice::CreateTexture(uint32_t width, uint32_t height,
                                                const RasterPixelFormat& format, int dynamic) {
    RasterSurfaceId id = 0;
    // Row size and row count go together: compressed formats count rows of blocks, others rows of
    // pixels. DXT1 at 16 x 10 has 4 * 8 = 32 bytes per row and (10 + 3) / 4 = 3 rows, 96 bytes in
    // all. An uncompressed depth other than 16 or 32 leaves rowBytes at 0, which is refused below.
    uint32_t rowBytes = NullCompressedRowBytes(format, width);
    uint32_t rows = height;
    if (rowBytes != 0) {
        rows = (height + 3) / 4;
    } else if (format.bitCount == 16 || format.bitCount == 32) {
        rowBytes = width * (format.bitCount / 8);
    }
    uint64_t bytes = static_cast<uint64_t>(rowBytes) * rows;
    if (created && width != 0 && height != 0 && width <= 8192 && height <= 8192 && rowBytes != 0) {
        id = m_NextId++;
        Texture& texture = textures[id];
        // cubeFace is not listed and so keeps its default of -1, which makes SetRenderTarget
        // refuse the texture until CreateCubeTexture marks it as a face.
        texture = Texture{width, height, format, dynamic, 0, rowBytes, {}};
        texture.bytes.assign(static_cast<size_t>(bytes), 0);
    }
    NullDeviceCall& call = Record(NullCall::CreateTexture);
    call.a = id;
    call.b = width;
    call.c = height;
    call.d = format.bitCount;
    call.e = static_cast<uint32_t>(dynamic);
    return id;
}

RasterResult NullRasterDevice::LockTexture(RasterSurfaceId surface, void** data, uint32_t* pitch) {
    auto found = textures.find(surface);
    if (found == textures.end() || !data) return kRasterInvalidArg;
    if (found->second.locked) return kRasterFail;
    found->second.locked = 1;
    *data = found->second.bytes.data();
    // For a compressed texture the pitch steps over one row of 4 x 4 blocks, that is four pixel
    // rows.
    if (pitch) *pitch = found->second.pitch;
    return kRasterOk;
}

RasterResult NullRasterDevice::UnlockTexture(RasterSurfaceId surface) {
    auto found = textures.find(surface);
    if (found == textures.end() || !found->second.locked) return kRasterFail;
    found->second.locked = 0;
    return kRasterOk;
}

RasterResult NullRasterDevice::CreateCubeTexture(uint32_t size, const RasterPixelFormat& format,
                                                 RasterSurfaceId faces[6]) {
    // Zeroed first so that the caller finds no stale ids after any failure, including a compressed
    // format, which skips the loop entirely.
    for (int face = 0; face < 6; ++face) faces[face] = 0;
    RasterResult result = format.fourCC ? kRasterInvalidArg : kRasterOk;
    for (int face = 0; face < 6 && result == kRasterOk; ++face) {
        faces[face] = CreateTexture(size, size, format, 1);
        if (faces[face]) {
            textures[faces[face]].cubeFace = face;
            continue;
        }
        // Undoes a partial cube: if face 3 fails, faces 0 to 2 are released and their ids zeroed.
        // The failing result then ends the loop, so it is all six faces or none.
        for (int made = 0; made < face; ++made) {
            ReleaseTexture(faces[made]);
            faces[made] = 0;
        }
        result = kRasterFail;
    }
    // Recorded after the loop, so this entry follows the CreateTexture entries, and any
    // ReleaseTexture ones, that the loop produced.
    NullDeviceCall& call = Record(NullCall::CreateCubeTexture);
    call.a = faces[0];
    call.b = size;
    return result;
}

RasterResult NullRasterDevice::SetRenderTarget(RasterSurfaceId surface) {
    NullDeviceCall& call = Record(NullCall::SetRenderTarget);
    call.a = surface;
    auto found = textures.find(surface);
    RasterResult result = kRasterOk;
    // Surface 0 selects the back buffer and needs no map entry; any other id must be a cube face.
    // On failure the previous target stays in place.
    if (!created)
        result = kRasterFail;
    else if (surface && (found == textures.end() || found->second.cubeFace < 0))
        result = kRasterInvalidArg;
    else
        renderTarget = surface;
    call.b = static_cast<uint32_t>(result);
    return result;
}

void NullRasterDevice::ReleaseTexture(RasterSurfaceId surface) {
    Record(NullCall::ReleaseTexture).a = surface;
    textures.erase(surface);
    // Nothing may go on naming an erased texture: the target falls back to the back buffer and
    // every stage that held the id is emptied. The other faces of a cube are separate textures and
    // stay.
    if (renderTarget == surface) renderTarget = 0;
    for (RasterSurfaceId& bound : boundTextures) {
        if (bound == surface) bound = 0;
    }
}

RasterResult NullRasterDevice::ReadBackBuffer(const RasterRect& rect, uint32_t* argb) {
    if (!created || !argb) return kRasterFail;
    // Right and bottom are exclusive, and an empty rectangle is refused. Ruling out negative edges
    // here is what makes the unsigned comparisons below valid.
    if (rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top) {
        return kRasterInvalidArg;
    }
    if (static_cast<uint32_t>(rect.right) > params.width ||
        static_cast<uint32_t>(rect.bottom) > params.height || backBuffer.empty() || renderTarget) {
        return kRasterInvalidArg;
    }
    // Rows are written one after the other with no gap, so argb needs room for width times height
    // of the rectangle. For left 2, top 1, right 5, bottom 3 that is 6 values, the first from
    // index 1 * params.width + 2.
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            *argb++ = backBuffer[static_cast<size_t>(y) * params.width + static_cast<size_t>(x)];
        }
    }
    return kRasterOk;
}

uint32_t NullRasterDevice::GetBackBufferDepth() {
    return created ? params.colorDepth : 0;
}
