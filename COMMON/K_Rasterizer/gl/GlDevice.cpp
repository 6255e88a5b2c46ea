#include "K_Rasterizer/gl/GlDevice.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// The texture formats the device offers, in the order it reports them. Uncompressed pixels are
// stored as the old device laid them out: little-endian words with the channel masks given.
struct GlFormat {
    RasterPixelFormat pixel;
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t bytesPerPixel; // 0: compressed in 4 x 4 blocks
    uint32_t blockBytes;
    int opaque; // alpha reads as 1
    int compressed;
};

const GlFormat kFormats[] = {
    {{16, 0xF800, 0x07E0, 0x001F, 0, 0}, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, 1, 0},
    {{16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0},
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     2,
     0,
     0,
     0},
    {{16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0},
     GL_RGBA4,
     GL_BGRA,
     GL_UNSIGNED_SHORT_4_4_4_4_REV,
     2,
     0,
     0,
     0},
    {{32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0},
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_INT_8_8_8_8_REV,
     4,
     0,
     0,
     0},
    {{32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0},
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_INT_8_8_8_8_REV,
     4,
     0,
     1,
     0},
    {{0, 0, 0, 0, 0, FourCC('D', 'X', 'T', '1')},
     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
     0,
     0,
     0,
     8,
     0,
     1},
    {{0, 0, 0, 0, 0, FourCC('D', 'X', 'T', '2')},
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     0,
     0,
     0,
     16,
     0,
     1},
    {{0, 0, 0, 0, 0, FourCC('D', 'X', 'T', '3')},
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     0,
     0,
     0,
     16,
     0,
     1},
    {{0, 0, 0, 0, 0, FourCC('D', 'X', 'T', '4')},
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     0,
     0,
     0,
     16,
     0,
     1},
    {{0, 0, 0, 0, 0, FourCC('D', 'X', 'T', '5')},
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     0,
     0,
     0,
     16,
     0,
     1},
};
constexpr int kFormatCount = static_cast<int>(sizeof(kFormats) / sizeof(kFormats[0]));

// Ids carry the creation's generation, so an id kept across a device re-creation finds nothing.
constexpr uint32_t kIdIndexBits = 20;
constexpr uint32_t kIdIndexMask = (1u << kIdIndexBits) - 1;
constexpr uint32_t kMaxSurfaceSide = 16384;
constexpr size_t kMaxBufferBytes = size_t(256) << 20;
// The stream store's first size, and the size past which a frame's draws no longer make it grow
// (they go round it more than once a frame).
constexpr size_t kStreamFirstBytes = size_t(4) << 20;
constexpr size_t kStreamGrowthBytes = size_t(64) << 20;
constexpr GLbitfield kStreamMapFlags =
    GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

void Identity(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Row-major product a x b (row vectors: p x a x b).
void Multiply(const float a[16], const float b[16], float out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

void UnpackArgb(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

float FloatBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsOfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

GLenum CompareFunction(uint32_t func) {
    switch (func) {
    case 1:
        return GL_NEVER;
    case 2:
        return GL_LESS;
    case 3:
        return GL_EQUAL;
    case 5:
        return GL_GREATER;
    case 6:
        return GL_NOTEQUAL;
    case 7:
        return GL_GEQUAL;
    case 8:
        return GL_ALWAYS;
    default:
        return GL_LEQUAL;
    }
}

GLenum BlendFactor(uint32_t factor) {
    switch (factor) {
    case 1:
        return GL_ZERO;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum AddressMode(uint32_t mode) {
    switch (mode) {
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
        return GL_CLAMP_TO_EDGE;
    case 4:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

int PrimitiveMode(RasterPrimitive type, GLenum* mode) {
    switch (type) {
    case RasterPrimitive::PointList:
        *mode = GL_POINTS;
        return 1;
    case RasterPrimitive::LineList:
        *mode = GL_LINES;
        return 1;
    case RasterPrimitive::LineStrip:
        *mode = GL_LINE_STRIP;
        return 1;
    case RasterPrimitive::TriangleList:
        *mode = GL_TRIANGLES;
        return 1;
    case RasterPrimitive::TriangleStrip:
        *mode = GL_TRIANGLE_STRIP;
        return 1;
    case RasterPrimitive::TriangleFan:
        *mode = GL_TRIANGLE_FAN;
        return 1;
    }
    return 0;
}

uint32_t StateIndex(RasterState state) {
    return static_cast<uint32_t>(state) & 0xFF;
}
uint32_t StageIndex(RasterStageState state) {
    return static_cast<uint32_t>(state) & 0x1F;
}

GLuint CompileProgram(const std::string& vertexSource, const std::string& fragmentSource,
                      const char* const* attributes, int attributeCount) {
    const std::string* sources[2] = {&vertexSource, &fragmentSource};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    GLuint shaders[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        shaders[i] = gl.CreateShader(kinds[i]);
        const GLchar* text = sources[i]->c_str();
        gl.ShaderSource(shaders[i], 1, &text, nullptr);
        gl.CompileShader(shaders[i]);
        GLint ok = 0;
        gl.GetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            gl.GetShaderInfoLog(shaders[i], sizeof(log) - 1, nullptr, log);
            std::fprintf(stderr, "OpenGL back end: shader does not compile:\n%s\n%s\n", log,
                         sources[i]->c_str());
            gl.DeleteShader(shaders[0]);
            if (shaders[1]) gl.DeleteShader(shaders[1]);
            return 0;
        }
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, shaders[0]);
    gl.AttachShader(program, shaders[1]);
    for (int i = 0; i < attributeCount; ++i)
        gl.BindAttribLocation(program, static_cast<GLuint>(i), attributes[i]);
    gl.BindFragDataLocation(program, 0, "fragColor");
    gl.LinkProgram(program);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        std::fprintf(stderr, "OpenGL back end: program does not link:\n%s\n", log);
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

// The engine's resolution table, as the display modes offer it.
void AddModes(RasterDriverDesc& driver, uint32_t maxWidth, uint32_t maxHeight) {
    for (uint32_t depth : {16u, 32u})
        for (uint32_t index = 1; index <= kResolutionCount; ++index) {
            uint32_t width = 0;
            uint32_t height = 0;
            ResolutionSizeFromIndex(&width, &height, index);
            if (width == 0 || width > maxWidth || height > maxHeight) continue;
            driver.modes.push_back({width, height, depth});
        }
}

const char* const kAttributeNames[] = {"aPosition", "aNormal", "aDiffuse", "aSpecular",
                                       "aTex0",     "aTex1",   "aTex2",    "aTex3",
                                       "aTex4",     "aTex5",   "aTex6",    "aTex7"};

// Presents the frame through the gamma ramp: the window system cannot set one, so the ramp is
// a lookup on the way to the window, like the display's own ramp was after the back buffer.
const char* const kGammaVertex =
    "#version 330 core\n"
    "out vec2 vUv;\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    vUv = p;\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const kGammaFragment =
    "#version 330 core\n"
    "in vec2 vUv;\n"
    "uniform sampler2D uFrame;\n"
    "uniform sampler1D uRamp;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    vec3 c = texture(uFrame, vUv).rgb * (255.0 / 256.0) + 0.5 / 256.0;\n"
    "    fragColor = vec4(texture(uRamp, c.r).r, texture(uRamp, c.g).g, texture(uRamp, c.b).b,"
    " 1.0);\n"
    "}\n";

constexpr GLenum kUploadUnit = GL_TEXTURE0 + 8;
constexpr GLenum kRampUnit = GL_TEXTURE0 + 9;

} // namespace

RasterDevice* CreateGlRasterDevice() {
    return new GlDevice();
}

void DestroyGlRasterDevice(RasterDevice* device) {
    delete device;
    // The last device gone: the driver's threads end here rather than outliving the program's
    // shutdown.
    GlContext::TerminateDisplay();
}

GlDevice::GlDevice() {
    Identity(m_World);
    Identity(m_View);
    Identity(m_Projection);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) m_GammaRamp[c][i] = static_cast<uint16_t>(i * 257);
}

GlDevice::~GlDevice() {
    Release();
}

// --- enumeration ---

RasterResult GlDevice::EnumerateDrivers(std::vector<RasterDriverDesc>& out) {
    out.clear();
    RasterDriverDesc driver;
    std::memset(driver.description, 0, sizeof(driver.description));
    std::snprintf(driver.description, sizeof(driver.description), "%s", "OpenGL display");
    driver.primary = 1;
    driver.gammaSupport = 1;
    uint32_t width = 0xFFFFFFFFu;
    uint32_t height = 0xFFFFFFFFu;
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
        mode.h > 0) {
        width = static_cast<uint32_t>(mode.w);
        height = static_cast<uint32_t>(mode.h);
    }
    AddModes(driver, width, height);

    RasterDeviceDesc device;
    std::memset(&device, 0, sizeof(device));
    std::snprintf(device.name, sizeof(device.name), "%s", "OpenGL device");
    device.hardwareRasterization = 1;
    device.hardwareTransform = 1;
    device.canRenderWindowed = 1;
    device.renderDepths = 1u | 4u;
    device.maxActiveLights = kGlMaxLights;
    device.caps.zBiasTriangles = 1;
    device.caps.zBiasLines = 1;
    device.caps.cubeMaps = 1;
    device.needsNoDepthBuffer = 0;
    driver.devices.push_back(device);
    out.push_back(driver);
    return kRasterOk;
}

uint32_t GlDevice::GetDesktopDepth() {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 &&
        SDL_BITSPERPIXEL(mode.format) <= 16)
        return 16;
    return 32;
}

void GlDevice::GetDesktopSize(uint32_t& width, uint32_t& height) {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
        mode.h > 0) {
        width = static_cast<uint32_t>(mode.w);
        height = static_cast<uint32_t>(mode.h);
        return;
    }
    // No display: the largest size of the table, so that every mode fits.
    width = 1600;
    height = 1200;
}

// --- creation ---

RasterResult GlDevice::Create(const RasterDeviceCreateParams& params) {
    Release();
    if (params.width == 0 || params.height == 0 || params.width > kMaxSurfaceSide ||
        params.height > kMaxSurfaceSide) {
        m_CreateError = "surface size out of range";
        return kRasterInvalidArg;
    }
    void* window = params.window ? platform::GetNativeWindow(params.window) : nullptr;
    int made = 0;
    if (window) made = m_Context.CreateOnWindow(window, params.fullScreen);
    // A window without GL (SDL's dummy driver in headless runs) still gets a device: it renders
    // offscreen and presents nowhere.
    if (!made) made = m_Context.CreateOffscreen();
    if (!made) {
        m_CreateError = m_Context.GetError();
        return kRasterFail;
    }
    const GLubyte* renderer = gl.GetString(GL_RENDERER);
    std::snprintf(m_Renderer, sizeof(m_Renderer), "%s",
                  renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL");
    m_HasS3tc = GlHasExtension("GL_EXT_texture_compression_s3tc");
    m_MaxTextureSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_MaxTextureSize);
    m_ActiveUnit = 0;
    std::memset(m_StageNames, 0, sizeof(m_StageNames));
    m_ArrayBuffer = 0xFFFFFFFFu;
    m_BoundBuffer = 0;
    m_BoundFvf = 0xFFFFFFFFu;
    m_Width = m_TargetWidth = params.width;
    m_Height = m_TargetHeight = params.height;
    m_RenderTarget = 0;
    m_ColorDepth = params.colorDepth == 16 ? 16 : 32;
    if (!MakeFramebuffer(m_ColorDepth, params.depthBits, params.stencilBits)) {
        m_CreateError = "the framebuffer of the surface size cannot be made";
        Release();
        return kRasterFail;
    }
    m_Generation = (m_Generation + 1) & 0x7FF;
    if (m_Generation == 0) m_Generation = 1;

    gl.GenVertexArrays(1, &m_VertexArray);
    gl.BindVertexArray(m_VertexArray);
    // The stream store is made at the first draw from memory.
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    m_CanMapForGood = gl.BufferStorage != nullptr && (major > 4 || (major == 4 && minor >= 4) ||
                                                      GlHasExtension("GL_ARB_buffer_storage"));
    gl.GenSamplers(kGlMaxStages, m_Samplers);
    for (int i = 0; i < kGlMaxStages; ++i) gl.BindSampler(static_cast<GLuint>(i), m_Samplers[i]);
    // Values of the parts a vertex format leaves out: white diffuse, black specular.
    gl.VertexAttrib4f(kGlAttribNormal, 0.0f, 0.0f, 0.0f, 0.0f);
    gl.VertexAttrib4f(kGlAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    gl.VertexAttrib4f(kGlAttribSpecular, 0.0f, 0.0f, 0.0f, 0.0f);
    for (unsigned i = 0; i < kGlMaxStages; ++i)
        gl.VertexAttrib4f(kGlAttribTex0 + i, 0.0f, 0.0f, 0.0f, 1.0f);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // Flat shading takes the first vertex of each triangle, as the old device did.
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Both devices see the same picture (the target's rows are only numbered the other way),
    // so clockwise on the old device's screen is clockwise in GL's window: the back faces.
    gl.FrontFace(GL_CCW);

    m_Created = 1;
    ResetState();
    ApplyAllGlState();
    return kRasterOk;
}

int GlDevice::MakeFramebuffer(uint32_t colorDepth, uint32_t depthBits, uint32_t stencilBits) {
    gl.GenFramebuffers(1, &m_Framebuffer);
    m_TargetFramebuffer = m_Framebuffer;
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    gl.GenTextures(1, &m_ColorTexture);
    UseUnit(kUploadUnit);
    gl.BindTexture(GL_TEXTURE_2D, m_ColorTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLsizei width = static_cast<GLsizei>(m_Width);
    const GLsizei height = static_cast<GLsizei>(m_Height);
    if (colorDepth == 16)
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, width, height, 0, GL_RGB,
                      GL_UNSIGNED_SHORT_5_6_5, nullptr);
    else
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                      GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    if (gl.GetError() != GL_NO_ERROR) return 0;
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_ColorTexture, 0);
    if (depthBits) {
        gl.GenRenderbuffers(1, &m_DepthRenderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_DepthRenderbuffer);
        GLenum format = GL_DEPTH_COMPONENT24;
        GLenum attachment = GL_DEPTH_ATTACHMENT;
        if (stencilBits) {
            format = GL_DEPTH24_STENCIL8;
            attachment = GL_DEPTH_STENCIL_ATTACHMENT;
        } else if (depthBits <= 16) {
            format = GL_DEPTH_COMPONENT16;
        }
        gl.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER,
                                   m_DepthRenderbuffer);
    }
    return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
           gl.GetError() == GL_NO_ERROR;
}

void GlDevice::Release() {
    if (m_Context.IsCreated()) {
        for (auto& entry : m_Programs)
            if (entry.second->program) gl.DeleteProgram(entry.second->program);
        for (Texture& texture : m_Textures)
            if (texture.name) gl.DeleteTextures(1, &texture.name);
        for (VertexBuffer& buffer : m_Buffers)
            if (buffer.name) gl.DeleteBuffers(1, &buffer.name);
        if (m_Samplers[0]) gl.DeleteSamplers(kGlMaxStages, m_Samplers);
        if (m_GammaProgram) gl.DeleteProgram(m_GammaProgram);
        if (m_GammaTexture) gl.DeleteTextures(1, &m_GammaTexture);
        if (m_GammaVertexArray) gl.DeleteVertexArrays(1, &m_GammaVertexArray);
        ReleaseStreamStore();
        if (m_VertexArray) gl.DeleteVertexArrays(1, &m_VertexArray);
        if (m_DepthRenderbuffer) gl.DeleteRenderbuffers(1, &m_DepthRenderbuffer);
        if (m_ColorTexture) gl.DeleteTextures(1, &m_ColorTexture);
        if (m_Framebuffer) gl.DeleteFramebuffers(1, &m_Framebuffer);
        if (m_FaceFramebuffer) gl.DeleteFramebuffers(1, &m_FaceFramebuffer);
        if (m_FaceDepthRenderbuffer) gl.DeleteRenderbuffers(1, &m_FaceDepthRenderbuffer);
        gl.Finish();
        m_Context.Destroy();
    }
    m_Programs.clear();
    m_Textures.clear();
    m_Buffers.clear();
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
    m_GammaProgram = m_GammaTexture = m_GammaVertexArray = 0;
    m_StreamBuffer = m_VertexArray = 0;
    m_StreamMap = nullptr;
    m_StreamFences[0] = m_StreamFences[1] = nullptr;
    m_StreamLeft[0] = m_StreamLeft[1] = 0;
    m_DepthRenderbuffer = m_ColorTexture = m_Framebuffer = 0;
    m_FaceFramebuffer = m_TargetFramebuffer = m_FaceDepthRenderbuffer = 0;
    m_FaceDepthWidth = m_FaceDepthHeight = 0;
    m_RenderTarget = 0;
    m_StreamSize = m_StreamUsed = m_StreamFrameBytes = 0;
    m_StreamHalf = 0;
    m_CurrentProgram = nullptr;
    m_Created = 0;
}

void GlDevice::GetTextureFormats(std::vector<RasterPixelFormat>& out) {
    out.clear();
    for (const GlFormat& format : kFormats)
        if (!format.compressed || m_HasS3tc) out.push_back(format.pixel);
}

void GlDevice::GetDepthFormats(std::vector<RasterPixelFormat>& out) {
    out.clear();
    out.push_back({16, 0, 0, 0, 0, 0});
    out.push_back({24, 0, 0, 0, 8, 0});
}

void GlDevice::GetIdentifier(uint32_t& vendorId, uint32_t& deviceId, char description[512]) {
    // No PCI numbers: the adapter checks of the front end match nothing.
    vendorId = 0;
    deviceId = 0;
    std::snprintf(description, 512, "%s", m_Renderer[0] ? m_Renderer : "OpenGL");
}

// --- state ---

void GlDevice::ResetState() {
    std::memset(m_RenderStates, 0, sizeof(m_RenderStates));
    auto set = [this](RasterState state, uint32_t value) {
        m_RenderStates[StateIndex(state)] = value;
    };
    // The old device's initial state.
    set(RasterState::ZEnable, m_DepthRenderbuffer ? 1 : 0);
    set(RasterState::FillMode, 3);
    set(RasterState::ShadeMode, 2);
    set(RasterState::ZWriteEnable, 1);
    set(RasterState::SrcBlend, 2);
    set(RasterState::DestBlend, 1);
    set(RasterState::CullMode, 3);
    set(RasterState::ZFunc, 4);
    set(RasterState::AlphaFunc, 8);
    set(RasterState::FogEnd, BitsOfFloat(1.0f));
    set(RasterState::FogDensity, BitsOfFloat(1.0f));
    set(RasterState::TextureFactor, 0xFFFFFFFFu);
    set(RasterState::Clipping, 1);
    set(RasterState::Lighting, 1);
    set(RasterState::ColorVertex, 1);
    set(RasterState::LocalViewer, 1);
    set(RasterState::DiffuseMaterialSource, 1);
    set(RasterState::SpecularMaterialSource, 2);
    std::memset(m_StageStates, 0, sizeof(m_StageStates));
    for (uint32_t i = 0; i < kGlMaxStages; ++i) {
        uint32_t* stage = m_StageStates[i];
        stage[StageIndex(RasterStageState::ColorOp)] = i == 0 ? 4 : 1;
        stage[StageIndex(RasterStageState::ColorArg1)] = 2;
        stage[StageIndex(RasterStageState::ColorArg2)] = 1;
        stage[StageIndex(RasterStageState::AlphaOp)] = i == 0 ? 2 : 1;
        stage[StageIndex(RasterStageState::AlphaArg1)] = 2;
        stage[StageIndex(RasterStageState::AlphaArg2)] = 1;
        stage[StageIndex(RasterStageState::TexCoordIndex)] = i;
        stage[StageIndex(RasterStageState::Address)] = 1;
        stage[StageIndex(RasterStageState::AddressU)] = 1;
        stage[StageIndex(RasterStageState::AddressV)] = 1;
        stage[StageIndex(RasterStageState::MagFilter)] = 1;
        stage[StageIndex(RasterStageState::MinFilter)] = 1;
        stage[StageIndex(RasterStageState::MipFilter)] = 1;
        m_StageTextures[i] = 0;
    }
    std::memset(&m_Material, 0, sizeof(m_Material));
    m_Lights.clear();
    Identity(m_World);
    Identity(m_View);
    Identity(m_Projection);
    m_Viewport = {0, 0, m_Width, m_Height, 0.0f, 1.0f};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) m_GammaRamp[c][i] = static_cast<uint16_t>(i * 257);
}

void GlDevice::ApplyAllGlState() {
    ApplyDepthTest(m_RenderStates[StateIndex(RasterState::ZEnable)]);
    gl.DepthFunc(CompareFunction(m_RenderStates[StateIndex(RasterState::ZFunc)]));
    gl.DepthMask(m_RenderStates[StateIndex(RasterState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
    ApplyBlendEnable(m_RenderStates[StateIndex(RasterState::AlphaBlendEnable)]);
    ApplyBlend();
    ApplyCull();
    ApplyDepthBias();
    ApplyFillMode();
    for (uint32_t i = 0; i < kGlMaxStages; ++i) {
        ApplySampler(i);
        UseUnit(GL_TEXTURE0 + i);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        m_StageNames[i] = 0;
    }
    m_ViewportMode = -1;
    m_KeyDirty = 1;
    m_BoundFvf = 0xFFFFFFFFu;
    TouchAll();
}

void GlDevice::TouchAll() {
    for (int group = 0; group < kGroupCount; ++group) Touch(static_cast<UniformGroup>(group));
}

void GlDevice::UseUnit(GLenum unit) {
    if (unit == m_ActiveUnit) return;
    m_ActiveUnit = unit;
    gl.ActiveTexture(unit);
}

void GlDevice::BindArrayBuffer(GLuint buffer) {
    if (buffer == m_ArrayBuffer) return;
    m_ArrayBuffer = buffer;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GlDevice::ApplyDepthTest(uint32_t enable) {
    if (enable)
        gl.Enable(GL_DEPTH_TEST);
    else
        gl.Disable(GL_DEPTH_TEST);
}

void GlDevice::ApplyBlendEnable(uint32_t enable) {
    if (enable)
        gl.Enable(GL_BLEND);
    else
        gl.Disable(GL_BLEND);
}

void GlDevice::ApplyFillMode() {
    const uint32_t mode = m_RenderStates[StateIndex(RasterState::FillMode)];
    gl.PolygonMode(GL_FRONT_AND_BACK, mode == 1 ? GL_POINT : mode == 2 ? GL_LINE : GL_FILL);
}

void GlDevice::ApplyBlend() {
    const uint32_t source = m_RenderStates[StateIndex(RasterState::SrcBlend)];
    const uint32_t destination = m_RenderStates[StateIndex(RasterState::DestBlend)];
    // 12 and 13 set both factors from the source alpha.
    if (source == 12)
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else if (source == 13)
        gl.BlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    else
        gl.BlendFunc(BlendFactor(source), BlendFactor(destination));
}

void GlDevice::ApplyCull() {
    const uint32_t mode = m_RenderStates[StateIndex(RasterState::CullMode)];
    if (mode == 1) {
        gl.Disable(GL_CULL_FACE);
        return;
    }
    gl.Enable(GL_CULL_FACE);
    // Mode 3 culls counter-clockwise (GL's front faces); 2 and any other value clockwise.
    gl.CullFace(mode == 3 ? GL_FRONT : GL_BACK);
}

void GlDevice::ApplyDepthBias() {
    const uint32_t bias = std::min<uint32_t>(m_RenderStates[StateIndex(RasterState::ZBias)], 16);
    if (bias == 0) {
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        gl.Disable(GL_POLYGON_OFFSET_LINE);
        gl.Disable(GL_POLYGON_OFFSET_POINT);
        return;
    }
    // A higher bias draws nearer; one step is one resolvable depth unit.
    gl.PolygonOffset(0.0f, -static_cast<float>(bias));
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.Enable(GL_POLYGON_OFFSET_LINE);
    gl.Enable(GL_POLYGON_OFFSET_POINT);
}

void GlDevice::ApplySampler(uint32_t stage) {
    const uint32_t* s = m_StageStates[stage];
    const GLuint sampler = m_Samplers[stage];
    gl.SamplerParameteri(
        sampler, GL_TEXTURE_WRAP_S,
        static_cast<GLint>(AddressMode(s[StageIndex(RasterStageState::AddressU)])));
    gl.SamplerParameteri(
        sampler, GL_TEXTURE_WRAP_T,
        static_cast<GLint>(AddressMode(s[StageIndex(RasterStageState::AddressV)])));
    float border[4];
    UnpackArgb(s[StageIndex(RasterStageState::BorderColor)], border);
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    const int magLinear = s[StageIndex(RasterStageState::MagFilter)] >= 2;
    const int minLinear = s[StageIndex(RasterStageState::MinFilter)] >= 2;
    const uint32_t mip = s[StageIndex(RasterStageState::MipFilter)];
    GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    // Textures have one level (GL_TEXTURE_MAX_LEVEL 0), so the mip modes sample that level.
    if (mip == 2)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip >= 3)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
}

void GlDevice::SetRenderState(RasterState state, uint32_t value) {
    const uint32_t index = StateIndex(state);
    // GL holds what the states say: a value sent again changes nothing.
    if (m_Created && m_RenderStates[index] == value) return;
    m_RenderStates[index] = value;
    if (!m_Created) return;
    switch (state) {
    case RasterState::ZEnable:
        ApplyDepthTest(value);
        break;
    case RasterState::FillMode:
        ApplyFillMode();
        break;
    case RasterState::ZWriteEnable:
        gl.DepthMask(value ? GL_TRUE : GL_FALSE);
        break;
    case RasterState::SrcBlend:
    case RasterState::DestBlend:
        ApplyBlend();
        break;
    case RasterState::CullMode:
        ApplyCull();
        break;
    case RasterState::ZFunc:
        gl.DepthFunc(CompareFunction(value));
        break;
    case RasterState::AlphaBlendEnable:
        ApplyBlendEnable(value);
        break;
    case RasterState::ZBias:
        ApplyDepthBias();
        break;
    case RasterState::Clipping:
        m_ViewportMode = -1;
        break;
    case RasterState::ShadeMode:
    case RasterState::AlphaTestEnable:
    case RasterState::AlphaFunc:
    case RasterState::FogEnable:
    case RasterState::FogTableMode:
    case RasterState::FogVertexMode:
    case RasterState::SpecularEnable:
    case RasterState::Lighting:
    case RasterState::ColorVertex:
    case RasterState::LocalViewer:
    case RasterState::NormalizeNormals:
    case RasterState::DiffuseMaterialSource:
    case RasterState::SpecularMaterialSource:
    case RasterState::AmbientMaterialSource:
    case RasterState::EmissiveMaterialSource:
        m_KeyDirty = 1;
        break;
    case RasterState::AlphaRef:
    case RasterState::FogColor:
    case RasterState::FogStart:
    case RasterState::FogEnd:
    case RasterState::FogDensity:
    case RasterState::TextureFactor:
    case RasterState::Ambient:
        Touch(kGroupColors);
        break;
    default:
        break; // dither and extents change nothing here
    }
}

void GlDevice::SetStageState(uint32_t stage, RasterStageState state, uint32_t value) {
    if (stage >= kGlMaxStages) return;
    const uint32_t index = StageIndex(state);
    uint32_t* stageStates = m_StageStates[stage];
    if (m_Created && stageStates[index] == value &&
        (state != RasterStageState::Address ||
         (stageStates[StageIndex(RasterStageState::AddressU)] == value &&
          stageStates[StageIndex(RasterStageState::AddressV)] == value)))
        return;
    m_StageStates[stage][index] = value;
    if (state == RasterStageState::Address) {
        m_StageStates[stage][StageIndex(RasterStageState::AddressU)] = value;
        m_StageStates[stage][StageIndex(RasterStageState::AddressV)] = value;
    }
    if (!m_Created) return;
    switch (state) {
    case RasterStageState::Address:
    case RasterStageState::AddressU:
    case RasterStageState::AddressV:
    case RasterStageState::BorderColor:
    case RasterStageState::MagFilter:
    case RasterStageState::MinFilter:
    case RasterStageState::MipFilter:
        ApplySampler(stage);
        break;
    default:
        m_KeyDirty = 1;
        break;
    }
}

void GlDevice::SetTexture(uint32_t stage, RasterSurfaceId surface) {
    if (stage >= kGlMaxStages) return;
    const Texture* texture = FindTexture(surface);
    const int hadTexture = m_StageTextures[stage] != 0;
    m_StageTextures[stage] = texture ? surface : 0;
    if (!m_Created) return;
    const GLuint name = texture ? texture->name : 0;
    if (name != m_StageNames[stage]) {
        UseUnit(GL_TEXTURE0 + stage);
        gl.BindTexture(GL_TEXTURE_2D, name);
        m_StageNames[stage] = name;
    }
    // The shaders know only whether a stage has a texture, not which.
    if ((texture != nullptr) != (hadTexture != 0)) m_KeyDirty = 1;
}

void GlDevice::SetMaterial(const RasterMaterial& material) {
    if (std::memcmp(&m_Material, &material, sizeof(material)) == 0) return;
    m_Material = material;
    Touch(kGroupMaterial);
}

void GlDevice::SetLight(uint32_t index, const RasterLight& light) {
    // Indices come from the light manager's pool (at most 256 lights).
    if (index >= 4096) return;
    if (index >= m_Lights.size()) m_Lights.resize(index + 1);
    if (std::memcmp(&m_Lights[index].light, &light, sizeof(light)) == 0) return;
    m_Lights[index].light = light;
    m_KeyDirty = 1;
    Touch(kGroupLights);
}

void GlDevice::EnableLight(uint32_t index, int on) {
    if (index >= 4096) return;
    if (index >= m_Lights.size()) {
        if (!on) return;
        m_Lights.resize(index + 1);
    }
    if (m_Lights[index].enabled == (on ? 1 : 0)) return;
    m_Lights[index].enabled = on ? 1 : 0;
    m_KeyDirty = 1;
    Touch(kGroupLights);
}

void GlDevice::SetTransform(RasterTransform which, const float matrix[16]) {
    float* target = which == RasterTransform::World        ? m_World
                    : which == RasterTransform::View       ? m_View
                    : which == RasterTransform::Projection ? m_Projection
                                                           : nullptr;
    if (!target || std::memcmp(target, matrix, sizeof(float) * 16) == 0) return;
    std::memcpy(target, matrix, sizeof(float) * 16);
    if (which == RasterTransform::Projection) {
        Touch(kGroupProjection);
        return;
    }
    Touch(kGroupTransform);
    // Lights are lit in view space.
    if (which == RasterTransform::View) Touch(kGroupLights);
}

void GlDevice::SetViewport(const RasterViewport& viewport) {
    if (std::memcmp(&m_Viewport, &viewport, sizeof(viewport)) == 0) return;
    m_Viewport = viewport;
    m_ViewportMode = -1;
    Touch(kGroupTarget);
}

RasterResult GlDevice::SetGammaRamp(const uint16_t ramp[3][256]) {
    if (ramp != m_GammaRamp) std::memcpy(m_GammaRamp, ramp, sizeof(m_GammaRamp));
    if (m_Created && m_GammaTexture) {
        UseUnit(kRampUnit);
        gl.BindTexture(GL_TEXTURE_1D, m_GammaTexture);
        uint16_t texels[256 * 3];
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) texels[i * 3 + c] = m_GammaRamp[c][i];
        gl.TexImage1D(GL_TEXTURE_1D, 0, GL_RGB16, 256, 0, GL_RGB, GL_UNSIGNED_SHORT, texels);
    }
    return kRasterOk;
}

int32_t GlDevice::GetZBias() {
    return static_cast<int32_t>(m_RenderStates[StateIndex(RasterState::ZBias)]);
}

RasterResult GlDevice::ValidateDevice(uint32_t& passes) {
    passes = 1;
    return m_Created ? kRasterOk : kRasterFail;
}

// --- frames ---

RasterResult GlDevice::BeginScene() {
    m_StreamFrameBytes = 0;
    return m_Created ? kRasterOk : kRasterFail;
}

RasterResult GlDevice::EndScene() {
    if (!m_Created) return kRasterFail;
    gl.Flush();
    // The frame's draws are all sent: the halves of the stream store they left are fenced
    // behind them, at no flush of their own.
    FenceStreamHalf(0);
    FenceStreamHalf(1);
    return kRasterOk;
}

int GlDevice::IsGammaIdentity() const {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (m_GammaRamp[c][i] != static_cast<uint16_t>(i * 257)) return 0;
    return 1;
}

RasterResult GlDevice::Present(const RasterRect* /*destination*/) {
    if (!m_Created) return kRasterSurfaceLost;
    m_StreamFrameBytes = 0;
    if (!m_Context.IsWindowed()) {
        gl.Flush();
        return kRasterOk;
    }
    int width = 0;
    int height = 0;
    m_Context.GetDrawableSize(&width, &height);
    if (width > 0 && height > 0) {
        if (IsGammaIdentity()) {
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
            gl.Disable(GL_SCISSOR_TEST);
            gl.BlitFramebuffer(0, 0, static_cast<GLint>(m_Width), static_cast<GLint>(m_Height), 0,
                               0, width, height, GL_COLOR_BUFFER_BIT,
                               (static_cast<uint32_t>(width) == m_Width &&
                                static_cast<uint32_t>(height) == m_Height)
                                   ? GL_NEAREST
                                   : GL_LINEAR);
        } else {
            PresentWithGamma(width, height);
        }
        m_Context.SwapWindow();
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_TargetFramebuffer);
        m_ViewportMode = -1;
    }
    return kRasterOk;
}

void GlDevice::PresentWithGamma(int width, int height) {
    if (!m_GammaProgram) {
        m_GammaProgram = CompileProgram(kGammaVertex, kGammaFragment, nullptr, 0);
        if (!m_GammaProgram) return;
        gl.GenVertexArrays(1, &m_GammaVertexArray);
        gl.GenTextures(1, &m_GammaTexture);
        UseUnit(kRampUnit);
        gl.BindTexture(GL_TEXTURE_1D, m_GammaTexture);
        gl.TexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
        SetGammaRamp(m_GammaRamp);
        gl.UseProgram(m_GammaProgram);
        gl.Uniform1i(gl.GetUniformLocation(m_GammaProgram, "uFrame"), 8);
        gl.Uniform1i(gl.GetUniformLocation(m_GammaProgram, "uRamp"), 9);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, width, height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    UseUnit(kUploadUnit);
    gl.BindTexture(GL_TEXTURE_2D, m_ColorTexture);
    gl.BindSampler(8, 0);
    gl.UseProgram(m_GammaProgram);
    gl.BindVertexArray(m_GammaVertexArray);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_TargetFramebuffer);
    gl.BindVertexArray(m_VertexArray);
    gl.UseProgram(m_CurrentProgram ? m_CurrentProgram->program : 0);
    // The draw state of the next frame goes back to the fixed-function state.
    if (m_RenderStates[StateIndex(RasterState::AlphaBlendEnable)]) gl.Enable(GL_BLEND);
    if (m_RenderStates[StateIndex(RasterState::ZEnable)]) gl.Enable(GL_DEPTH_TEST);
    ApplyCull();
    ApplyFillMode();
}

RasterResult GlDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    if (!m_Created) return kRasterFail;
    GLbitfield mask = 0;
    // The whole back buffer, whatever the viewport, and whatever the write masks say.
    gl.Disable(GL_SCISSOR_TEST);
    m_ViewportMode = -1;
    if (flags & kRasterClearTarget) {
        float color[4];
        UnpackArgb(argb, color);
        gl.ClearColor(color[0], color[1], color[2], color[3]);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kRasterClearDepth) && m_DepthRenderbuffer) {
        gl.ClearDepth(std::min(1.0, std::max(0.0, static_cast<double>(z))));
        gl.DepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & kRasterClearStencil) && m_DepthRenderbuffer) {
        gl.ClearStencil(static_cast<GLint>(stencil & 0xFF));
        gl.StencilMask(0xFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) gl.Clear(mask);
    gl.DepthMask(m_RenderStates[StateIndex(RasterState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
    return kRasterOk;
}

RasterResult GlDevice::ReadBackBuffer(const RasterRect& rect, uint32_t* argb) {
    if (!m_Created || !argb) return kRasterFail;
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        static_cast<uint32_t>(rect.right) > m_TargetWidth ||
        static_cast<uint32_t>(rect.bottom) > m_TargetHeight)
        return kRasterInvalidArg;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_TargetFramebuffer);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // GL's rows run bottom-up; the caller gets the top row first.
    gl.ReadPixels(rect.left, static_cast<GLint>(m_TargetHeight) - rect.bottom, width, height,
                  GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    for (int y = 0; y < height; ++y)
        std::memcpy(argb + static_cast<size_t>(y) * static_cast<size_t>(width),
                    rows.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width),
                    sizeof(uint32_t) * static_cast<size_t>(width));
    return gl.GetError() == GL_NO_ERROR ? kRasterOk : kRasterFail;
}

uint32_t GlDevice::GetBackBufferDepth() {
    return m_ColorDepth;
}

// --- drawing ---

GlDevice::VertexLayout GlDevice::DecodeLayout(uint32_t fvf) {
    VertexLayout layout;
    layout.fvf = fvf;
    uint32_t offset = 0;
    switch (fvf & RasterFvf::kPositionMask) {
    case RasterFvf::kXyz:
        offset = 12;
        break;
    case RasterFvf::kXyzRhw:
        offset = 16;
        layout.preTransformed = 1;
        layout.positionSize = 4;
        break;
    case RasterFvf::kXyzB1:
        offset = 16;
        break;
    case RasterFvf::kXyzB2:
        offset = 20;
        break;
    case RasterFvf::kXyzB3:
        offset = 24;
        break;
    case RasterFvf::kXyzB4:
        offset = 28;
        break;
    case RasterFvf::kXyzB5:
        offset = 32;
        break;
    default:
        return layout; // no position
    }
    if (fvf & RasterFvf::kNormal) {
        layout.normal = offset;
        offset += 12;
    }
    if (fvf & RasterFvf::kPointSize) offset += 4;
    if (fvf & RasterFvf::kDiffuse) {
        layout.diffuse = offset;
        offset += 4;
    }
    if (fvf & RasterFvf::kSpecular) {
        layout.specular = offset;
        offset += 4;
    }
    const uint32_t count = (fvf & RasterFvf::kTexCountMask) >> RasterFvf::kTexCountShift;
    if (count > kGlMaxStages) return layout;
    layout.texCount = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = (fvf >> (RasterFvf::kTexCoordSizeShift + 2 * i)) & 3;
        const int size = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        layout.tex[i] = offset;
        layout.texSize[i] = size;
        offset += 4u * static_cast<uint32_t>(size);
    }
    layout.stride = offset;
    layout.valid = 1;
    return layout;
}

GlShaderKey GlDevice::BuildKey(const VertexLayout& layout) const {
    auto rs = [this](RasterState state) { return m_RenderStates[StateIndex(state)]; };
    GlShaderKey key;
    key.preTransformed = static_cast<uint8_t>(layout.preTransformed);
    key.hasNormal = layout.normal >= 0;
    key.hasDiffuse = layout.diffuse >= 0;
    key.hasSpecular = layout.specular >= 0;
    key.texCount = static_cast<uint8_t>(layout.texCount);
    key.lighting = rs(RasterState::Lighting) && !layout.preTransformed;
    key.specularEnable = rs(RasterState::SpecularEnable) != 0;
    key.flat = rs(RasterState::ShadeMode) == 1;
    if (key.lighting) {
        key.localViewer = rs(RasterState::LocalViewer) != 0;
        key.normalizeNormals = rs(RasterState::NormalizeNormals) != 0;
        int slot = 0;
        for (size_t i = 0; i < m_Lights.size() && slot < kGlMaxLights; ++i)
            if (m_Lights[i].enabled) {
                const uint32_t type = m_Lights[i].light.type;
                key.lightTypes[slot++] = static_cast<uint8_t>(type >= 1 && type <= 3 ? type : 1);
            }
        // A colour source that names a colour the vertex lacks takes the material's.
        const RasterState sources[4] = {
            RasterState::DiffuseMaterialSource, RasterState::AmbientMaterialSource,
            RasterState::SpecularMaterialSource, RasterState::EmissiveMaterialSource};
        for (int i = 0; i < 4; ++i) {
            uint32_t source = rs(RasterState::ColorVertex) ? rs(sources[i]) : 0;
            if ((source == 1 && !key.hasDiffuse) || (source == 2 && !key.hasSpecular) || source > 2)
                source = 0;
            key.sources[i] = static_cast<uint8_t>(source);
        }
    }
    if (rs(RasterState::FogEnable)) {
        const uint32_t table = rs(RasterState::FogTableMode);
        const uint32_t vertex = rs(RasterState::FogVertexMode);
        // Table (per-pixel) fog wins; pre-transformed vertices bring their own factor.
        if (table >= 1 && table <= 3) {
            key.fogKind = 3;
            key.fogMode = static_cast<uint8_t>(table);
        } else if (!layout.preTransformed && vertex >= 1 && vertex <= 3) {
            key.fogKind = 2;
            key.fogMode = static_cast<uint8_t>(vertex);
        } else {
            key.fogKind = 1;
        }
    }
    if (rs(RasterState::AlphaTestEnable)) {
        const uint32_t func = rs(RasterState::AlphaFunc);
        key.alphaFunc = static_cast<uint8_t>(func >= 1 && func <= 8 ? func : 8);
    }
    for (int i = 0; i < kGlMaxStages; ++i) {
        const uint32_t* s = m_StageStates[i];
        const uint32_t colorOp = s[StageIndex(RasterStageState::ColorOp)];
        if (colorOp <= 1) break; // the cascade ends at the first disabled stage
        GlStageKey& stage = key.stages[i];
        stage.colorOp = static_cast<uint8_t>(std::min<uint32_t>(colorOp, 255));
        stage.colorArg1 = static_cast<uint8_t>(s[StageIndex(RasterStageState::ColorArg1)] & 0x3F);
        stage.colorArg2 = static_cast<uint8_t>(s[StageIndex(RasterStageState::ColorArg2)] & 0x3F);
        stage.alphaOp = static_cast<uint8_t>(std::min<uint32_t>(
            std::max<uint32_t>(s[StageIndex(RasterStageState::AlphaOp)], 1), 255));
        stage.alphaArg1 = static_cast<uint8_t>(s[StageIndex(RasterStageState::AlphaArg1)] & 0x3F);
        stage.alphaArg2 = static_cast<uint8_t>(s[StageIndex(RasterStageState::AlphaArg2)] & 0x3F);
        const uint32_t coordinates = s[StageIndex(RasterStageState::TexCoordIndex)];
        stage.texCoordSet = static_cast<uint8_t>(std::min<uint32_t>(coordinates & 0xFFFF, 8));
        stage.texGen = static_cast<uint8_t>((coordinates >> 16) <= 3 ? (coordinates >> 16) : 0);
        stage.hasTexture = m_StageTextures[i] != 0;
        key.stageCount = static_cast<uint8_t>(i + 1);
    }
    return key;
}

GlDevice::Program* GlDevice::FindProgram(const GlShaderKey& key) {
    auto found = m_Programs.find(key);
    if (found != m_Programs.end()) return found->second->program ? found->second.get() : nullptr;
    std::string vertexSource;
    std::string fragmentSource;
    GlGenerateShaders(key, vertexSource, fragmentSource);
    auto program = std::make_unique<Program>();
    program->program = CompileProgram(vertexSource, fragmentSource, kAttributeNames, 12);
    Program* result = nullptr;
    if (program->program) {
        const GLuint p = program->program;
        program->worldView = gl.GetUniformLocation(p, "uWorldView");
        program->projection = gl.GetUniformLocation(p, "uProjection");
        program->normalMatrix = gl.GetUniformLocation(p, "uNormalMatrix");
        program->target = gl.GetUniformLocation(p, "uTarget");
        program->material = gl.GetUniformLocation(p, "uMaterial");
        program->globalAmbient = gl.GetUniformLocation(p, "uGlobalAmbient");
        program->lightPosition = gl.GetUniformLocation(p, "uLightPosition");
        program->lightDirection = gl.GetUniformLocation(p, "uLightDirection");
        program->lightDiffuse = gl.GetUniformLocation(p, "uLightDiffuse");
        program->lightSpecular = gl.GetUniformLocation(p, "uLightSpecular");
        program->lightAmbient = gl.GetUniformLocation(p, "uLightAmbient");
        program->lightAttenuation = gl.GetUniformLocation(p, "uLightAttenuation");
        program->fog = gl.GetUniformLocation(p, "uFog");
        program->textureFactor = gl.GetUniformLocation(p, "uTextureFactor");
        program->fogColor = gl.GetUniformLocation(p, "uFogColor");
        program->alphaRef = gl.GetUniformLocation(p, "uAlphaRef");
        gl.UseProgram(p);
        for (int i = 0; i < kGlMaxStages; ++i) {
            const std::string name = "uTex" + std::to_string(i);
            const GLint location = gl.GetUniformLocation(p, name.c_str());
            if (location >= 0) gl.Uniform1i(location, i);
        }
        gl.UseProgram(m_CurrentProgram ? m_CurrentProgram->program : 0);
        result = program.get();
    }
    m_Programs.emplace(key, std::move(program));
    return result;
}

void GlDevice::UploadUniforms(Program& program) {
    program.serial = m_UniformSerial;
    auto stale = [&](UniformGroup group) {
        if (program.serials[group] == m_GroupSerials[group]) return 0;
        program.serials[group] = m_GroupSerials[group];
        return 1;
    };
    if (stale(kGroupTransform)) UploadTransform(program);
    if (stale(kGroupProjection)) gl.UniformMatrix4fv(program.projection, 1, GL_FALSE, m_Projection);
    if (stale(kGroupTarget)) {
        const float vpWidth = static_cast<float>(std::max<uint32_t>(m_Viewport.width, 1));
        const float vpHeight = static_cast<float>(std::max<uint32_t>(m_Viewport.height, 1));
        gl.Uniform4f(program.target, 2.0f / static_cast<float>(m_TargetWidth),
                     2.0f / static_cast<float>(m_TargetHeight), 1.0f / vpWidth, -1.0f / vpHeight);
    }
    if (stale(kGroupMaterial)) UploadMaterial(program);
    if (stale(kGroupColors)) UploadColors(program);
    if (stale(kGroupLights)) UploadLights(program);
}

void GlDevice::UploadTransform(const Program& program) {
    float worldView[16];
    Multiply(m_World, m_View, worldView);
    gl.UniformMatrix4fv(program.worldView, 1, GL_FALSE, worldView);
    if (program.normalMatrix >= 0) {
        // Normals go through the inverse transpose of the world-view matrix's 3 x 3 part.
        const float* m = worldView;
        const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
                    i = m[10];
        const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        const float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
        // Inverse in row-major order. A row normal times inverse^T is, as a column, the inverse
        // times the column normal: GLSL gets the inverse, column by column.
        const float inverse[9] = {(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s,
                                  (f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s,
                                  (d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s};
        float upload[9];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) upload[col * 3 + r] = inverse[r * 3 + col];
        gl.UniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, upload);
    }
}

void GlDevice::UploadMaterial(const Program& program) {
    const float material[20] = {m_Material.diffuse.r,
                                m_Material.diffuse.g,
                                m_Material.diffuse.b,
                                m_Material.diffuse.a,
                                m_Material.ambient.r,
                                m_Material.ambient.g,
                                m_Material.ambient.b,
                                m_Material.ambient.a,
                                m_Material.specular.r,
                                m_Material.specular.g,
                                m_Material.specular.b,
                                m_Material.specular.a,
                                m_Material.emissive.r,
                                m_Material.emissive.g,
                                m_Material.emissive.b,
                                m_Material.emissive.a,
                                m_Material.power,
                                0.0f,
                                0.0f,
                                0.0f};
    gl.Uniform4fv(program.material, 5, material);
}

void GlDevice::UploadColors(const Program& program) {
    auto rs = [this](RasterState state) { return m_RenderStates[StateIndex(state)]; };
    float color[4];
    UnpackArgb(rs(RasterState::Ambient), color);
    gl.Uniform4fv(program.globalAmbient, 1, color);
    UnpackArgb(rs(RasterState::TextureFactor), color);
    gl.Uniform4fv(program.textureFactor, 1, color);
    UnpackArgb(rs(RasterState::FogColor), color);
    gl.Uniform4fv(program.fogColor, 1, color);
    gl.Uniform4f(program.fog, FloatBits(rs(RasterState::FogStart)),
                 FloatBits(rs(RasterState::FogEnd)), FloatBits(rs(RasterState::FogDensity)), 0.0f);
    gl.Uniform1f(program.alphaRef, static_cast<float>(rs(RasterState::AlphaRef) & 0xFF));
}

void GlDevice::UploadLights(const Program& program) {
    if (program.lightPosition < 0 && program.lightDirection < 0) return;
    float position[32] = {}, direction[32] = {}, diffuse[32] = {}, specular[32] = {},
          ambient[32] = {}, attenuation[32] = {};
    int slot = 0;
    for (size_t index = 0; index < m_Lights.size() && slot < kGlMaxLights; ++index) {
        if (!m_Lights[index].enabled) continue;
        const RasterLight& light = m_Lights[index].light;
        float* p = position + slot * 4;
        float* d = direction + slot * 4;
        // Lights are given in world space; lighting runs in view space.
        for (int c = 0; c < 3; ++c) {
            p[c] = light.position[0] * m_View[0 * 4 + c] + light.position[1] * m_View[1 * 4 + c] +
                   light.position[2] * m_View[2 * 4 + c] + m_View[3 * 4 + c];
            d[c] =
                -(light.direction[0] * m_View[0 * 4 + c] + light.direction[1] * m_View[1 * 4 + c] +
                  light.direction[2] * m_View[2 * 4 + c]);
        }
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length > 0.0f)
            for (int c = 0; c < 3; ++c) d[c] /= length;
        p[3] = light.range;
        d[3] = std::cos(light.phi * 0.5f);
        const RasterColorValue* colors[3] = {&light.diffuse, &light.specular, &light.ambient};
        float* targets[3] = {diffuse + slot * 4, specular + slot * 4, ambient + slot * 4};
        for (int k = 0; k < 3; ++k) {
            targets[k][0] = colors[k]->r;
            targets[k][1] = colors[k]->g;
            targets[k][2] = colors[k]->b;
            targets[k][3] = 0.0f;
        }
        ambient[slot * 4 + 3] = light.falloff;
        attenuation[slot * 4 + 0] = light.attenuation0;
        attenuation[slot * 4 + 1] = light.attenuation1;
        attenuation[slot * 4 + 2] = light.attenuation2;
        attenuation[slot * 4 + 3] = std::cos(light.theta * 0.5f);
        ++slot;
    }
    gl.Uniform4fv(program.lightPosition, kGlMaxLights, position);
    gl.Uniform4fv(program.lightDirection, kGlMaxLights, direction);
    gl.Uniform4fv(program.lightDiffuse, kGlMaxLights, diffuse);
    gl.Uniform4fv(program.lightSpecular, kGlMaxLights, specular);
    gl.Uniform4fv(program.lightAmbient, kGlMaxLights, ambient);
    gl.Uniform4fv(program.lightAttenuation, kGlMaxLights, attenuation);
}

void GlDevice::ApplyViewportForDraw(int preTransformed) {
    const int mode = preTransformed ? 1 : 0;
    if (mode == m_ViewportMode) return;
    m_ViewportMode = mode;
    const GLint x = static_cast<GLint>(std::min<uint32_t>(m_Viewport.x, kMaxSurfaceSide));
    const GLsizei w = static_cast<GLsizei>(std::min<uint32_t>(m_Viewport.width, kMaxSurfaceSide));
    const GLsizei h = static_cast<GLsizei>(std::min<uint32_t>(m_Viewport.height, kMaxSurfaceSide));
    // The viewport's y runs down from the top of the target.
    const GLint y = static_cast<GLint>(m_TargetHeight) -
                    static_cast<GLint>(std::min<uint32_t>(m_Viewport.y, kMaxSurfaceSide)) - h;
    gl.Scissor(x, y, w, h);
    if (mode == 0) {
        gl.Viewport(x, y, w, h);
        gl.DepthRange(m_Viewport.minZ, m_Viewport.maxZ);
        gl.Enable(GL_SCISSOR_TEST);
    } else {
        // Pre-transformed vertices are target pixels; the viewport only clips them, and only
        // while clipping is on.
        gl.Viewport(0, 0, static_cast<GLsizei>(m_TargetWidth),
                    static_cast<GLsizei>(m_TargetHeight));
        gl.DepthRange(0.0, 1.0);
        if (m_RenderStates[StateIndex(RasterState::Clipping)])
            gl.Enable(GL_SCISSOR_TEST);
        else
            gl.Disable(GL_SCISSOR_TEST);
    }
}

const GlDevice::Program* GlDevice::PrepareDraw(const VertexLayout& layout) {
    if (m_KeyDirty || layout.fvf != m_KeyFvf) {
        m_Key = BuildKey(layout);
        m_KeyDirty = 0;
        m_KeyFvf = layout.fvf;
        Program* program = FindProgram(m_Key);
        if (program != m_CurrentProgram) {
            m_CurrentProgram = program;
            gl.UseProgram(program ? program->program : 0);
        }
    }
    if (!m_CurrentProgram) return nullptr;
    ApplyViewportForDraw(layout.preTransformed);
    if (m_CurrentProgram->serial != m_UniformSerial) UploadUniforms(*m_CurrentProgram);
    return m_CurrentProgram;
}

void GlDevice::BindLayout(const VertexLayout& layout, GLuint buffer, size_t baseOffset) {
    if (buffer == m_BoundBuffer && baseOffset == m_BoundOffset && layout.fvf == m_BoundFvf) return;
    m_BoundBuffer = buffer;
    m_BoundOffset = baseOffset;
    m_BoundFvf = layout.fvf;
    BindArrayBuffer(buffer);
    const GLsizei stride = static_cast<GLsizei>(layout.stride);
    auto pointer = [baseOffset](int64_t offset) {
        return reinterpret_cast<const void*>(baseOffset + static_cast<size_t>(offset));
    };
    gl.EnableVertexAttribArray(kGlAttribPosition);
    gl.VertexAttribPointer(kGlAttribPosition, layout.positionSize, GL_FLOAT, GL_FALSE, stride,
                           pointer(0));
    auto colorOrFloat = [&](unsigned slot, int64_t offset, int size, int packedColor) {
        if (offset < 0) {
            gl.DisableVertexAttribArray(slot);
            return;
        }
        gl.EnableVertexAttribArray(slot);
        // Packed ARGB words are B, G, R, A in memory: GL_BGRA reads them as r, g, b, a.
        if (packedColor)
            gl.VertexAttribPointer(slot, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                   pointer(offset));
        else
            gl.VertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, stride, pointer(offset));
    };
    colorOrFloat(kGlAttribNormal, layout.normal, 3, 0);
    colorOrFloat(kGlAttribDiffuse, layout.diffuse, 4, 1);
    colorOrFloat(kGlAttribSpecular, layout.specular, 4, 1);
    for (int i = 0; i < kGlMaxStages; ++i)
        colorOrFloat(kGlAttribTex0 + static_cast<unsigned>(i),
                     i < layout.texCount ? layout.tex[i] : -1, layout.texSize[i], 0);
}

int GlDevice::MakeStreamStore(size_t size) {
    ReleaseStreamStore();
    gl.GenBuffers(1, &m_StreamBuffer);
    BindArrayBuffer(m_StreamBuffer);
    // The device's vertex array keeps the store as its index buffer.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_StreamBuffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(size);
    if (m_CanMapForGood) {
        gl.BufferStorage(GL_ARRAY_BUFFER, bytes, nullptr, kStreamMapFlags);
        m_StreamMap =
            static_cast<uint8_t*>(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, kStreamMapFlags));
        if (!m_StreamMap) {
            // No lasting mapping after all: sub-data uploads into a store of the usual kind.
            m_CanMapForGood = 0;
            return MakeStreamStore(size);
        }
    } else {
        gl.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    }
    m_StreamSize = size;
    m_StreamUsed = 0;
    m_StreamHalf = 0;
    return 1;
}

void GlDevice::ReleaseStreamStore() {
    for (GLsync& fence : m_StreamFences)
        if (fence) {
            gl.DeleteSync(fence);
            fence = nullptr;
        }
    m_StreamLeft[0] = m_StreamLeft[1] = 0;
    if (m_StreamBuffer) {
        if (m_StreamMap) {
            BindArrayBuffer(m_StreamBuffer);
            gl.UnmapBuffer(GL_ARRAY_BUFFER);
        }
        // Draws already made keep the old store's contents; GL unbinds the name.
        gl.DeleteBuffers(1, &m_StreamBuffer);
        if (m_ArrayBuffer == m_StreamBuffer) m_ArrayBuffer = 0;
        if (m_BoundBuffer == m_StreamBuffer) m_BoundBuffer = 0;
    }
    m_StreamBuffer = 0;
    m_StreamMap = nullptr;
    m_StreamSize = m_StreamUsed = 0;
    m_StreamHalf = 0;
}

int GlDevice::StreamPlace(size_t vertexBytes, uint32_t stride, size_t indexBytes,
                          size_t* vertexStart, size_t* indexStart) {
    if (stride == 0 || vertexBytes > kMaxBufferBytes || indexBytes > kMaxBufferBytes) return 0;
    // The most a draw takes wherever it goes: its bytes and the padding before each part. A
    // draw lies inside one half of the store, and the store stays within the buffer bound.
    const size_t need = vertexBytes + stride + indexBytes + 4;
    if (need > kMaxBufferBytes / 2) return 0;
    // Each draw's vertices start on a whole vertex of its layout (the attributes point at the
    // store's start and the draw names its first vertex); its indices follow on a 4-byte step.
    size_t end = 0;
    auto place = [&](size_t from) {
        *vertexStart = (from + stride - 1) / stride * stride;
        *indexStart = (*vertexStart + vertexBytes + 3) & ~size_t(3);
        end = *indexStart + indexBytes;
    };
    if (!m_StreamBuffer || need > m_StreamSize / 2) {
        size_t size = std::max(kStreamFirstBytes, m_StreamSize * 2);
        while (size / 2 < need) size *= 2;
        if (!MakeStreamStore(size)) return 0;
    }
    const size_t half = m_StreamSize / 2;
    place(m_StreamUsed);
    if (*vertexStart < half && end > half) place(half);
    if (end > m_StreamSize) {
        // Round to the start; a frame that fills more than a half makes the store grow.
        if (m_StreamFrameBytes + need > half && m_StreamSize < kStreamGrowthBytes &&
            !MakeStreamStore(m_StreamSize * 2))
            return 0;
        place(0);
    }
    const int entered = *vertexStart >= m_StreamSize / 2 ? 1 : 0;
    if (entered != m_StreamHalf) {
        if (m_StreamMap) {
            // The half left is fenced behind the draws that read it at the frame's end. The
            // half entered is written once the draws that read it last are done: fenced now
            // if its frame has not ended yet.
            m_StreamLeft[m_StreamHalf] = 1;
            if (m_StreamLeft[entered]) FenceStreamHalf(entered);
            if (GLsync fence = m_StreamFences[entered]) {
                GLenum waited = GL_TIMEOUT_EXPIRED;
                while (waited == GL_TIMEOUT_EXPIRED)
                    waited = gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
                gl.DeleteSync(fence);
                m_StreamFences[entered] = nullptr;
            }
        }
        m_StreamHalf = entered;
    }
    m_StreamUsed = end;
    m_StreamFrameBytes += need;
    return 1;
}

void GlDevice::FenceStreamHalf(int half) {
    if (!m_StreamLeft[half]) return;
    m_StreamLeft[half] = 0;
    if (m_StreamFences[half]) gl.DeleteSync(m_StreamFences[half]);
    m_StreamFences[half] = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void GlDevice::StreamWrite(size_t offset, const void* data, size_t size) {
    if (m_StreamMap) {
        std::memcpy(m_StreamMap + offset, data, size);
        return;
    }
    BindArrayBuffer(m_StreamBuffer);
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                     data);
}

int GlDevice::StreamVertices(const void* data, size_t size, uint32_t stride, uint32_t* first) {
    size_t vertexStart = 0, indexStart = 0;
    if (!StreamPlace(size, stride, 0, &vertexStart, &indexStart)) return 0;
    StreamWrite(vertexStart, data, size);
    *first = static_cast<uint32_t>(vertexStart / stride);
    return 1;
}

int GlDevice::StreamIndexed(const void* vertices, size_t vertexBytes, uint32_t stride,
                            const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount,
                            uint32_t* first, size_t* indexOffset) {
    const size_t indexBytes = static_cast<size_t>(indexCount) * sizeof(uint16_t);
    size_t vertexStart = 0, indexStart = 0;
    if (!StreamPlace(vertexBytes, stride, indexBytes, &vertexStart, &indexStart)) return 0;
    // An index past the vertices would read outside the data given: the draw is refused and
    // the bytes written for it are left unused.
    uint16_t highest = 0;
    if (m_StreamMap) {
        uint16_t* out = reinterpret_cast<uint16_t*>(m_StreamMap + indexStart);
        for (uint32_t i = 0; i < indexCount; ++i) {
            out[i] = indices[i];
            highest = std::max(highest, indices[i]);
        }
    } else {
        for (uint32_t i = 0; i < indexCount; ++i) highest = std::max(highest, indices[i]);
    }
    if (highest >= vertexCount) {
        m_StreamUsed = vertexStart;
        return 0;
    }
    if (!m_StreamMap) StreamWrite(indexStart, indices, indexBytes);
    if (vertices) StreamWrite(vertexStart, vertices, vertexBytes);
    *first = static_cast<uint32_t>(vertexStart / stride);
    *indexOffset = indexStart;
    return 1;
}

RasterResult GlDevice::Draw(RasterPrimitive type, uint32_t fvf, const void* vertices,
                            uint32_t vertexCount) {
    if (!m_Created) return kRasterFail;
    GLenum mode;
    if (!PrimitiveMode(type, &mode) || !vertices) return kRasterInvalidArg;
    if (vertexCount == 0) return kRasterOk;
    const VertexLayout layout =
        fvf == m_LastLayout.fvf && m_LastLayout.valid ? m_LastLayout : DecodeLayout(fvf);
    if (!layout.valid) return kRasterInvalidArg;
    m_LastLayout = layout;
    if (!PrepareDraw(layout)) return kRasterFail;
    uint32_t first = 0;
    if (!StreamVertices(vertices, static_cast<size_t>(vertexCount) * layout.stride, layout.stride,
                        &first))
        return kRasterInvalidArg;
    BindLayout(layout, m_StreamBuffer, 0);
    gl.DrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(vertexCount));
    return kRasterOk;
}

RasterResult GlDevice::DrawIndexed(RasterPrimitive type, uint32_t fvf, const void* vertices,
                                   uint32_t vertexCount, const uint16_t* indices,
                                   uint32_t indexCount) {
    if (!m_Created) return kRasterFail;
    GLenum mode;
    if (!PrimitiveMode(type, &mode) || !vertices || (indexCount && !indices))
        return kRasterInvalidArg;
    if (vertexCount == 0 || indexCount == 0) return kRasterOk;
    const VertexLayout layout =
        fvf == m_LastLayout.fvf && m_LastLayout.valid ? m_LastLayout : DecodeLayout(fvf);
    if (!layout.valid) return kRasterInvalidArg;
    m_LastLayout = layout;
    if (!PrepareDraw(layout)) return kRasterFail;
    uint32_t first = 0;
    size_t indexOffset = 0;
    if (!StreamIndexed(vertices, static_cast<size_t>(vertexCount) * layout.stride, layout.stride,
                       indices, indexCount, vertexCount, &first, &indexOffset))
        return kRasterInvalidArg;
    BindLayout(layout, m_StreamBuffer, 0);
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(indexOffset),
                              static_cast<GLint>(first));
    return kRasterOk;
}

RasterResult GlDevice::DrawBuffer(RasterPrimitive type, RasterBufferId buffer, uint32_t start,
                                  uint32_t vertexCount) {
    if (!m_Created) return kRasterFail;
    GLenum mode;
    VertexBuffer* vb = FindVertexBuffer(buffer);
    if (!PrimitiveMode(type, &mode) || !vb) return kRasterInvalidArg;
    if (start > vb->count || vertexCount > vb->count - start) return kRasterInvalidArg;
    if (vertexCount == 0) return kRasterOk;
    if (!PrepareDraw(vb->layout)) return kRasterFail;
    BindLayout(vb->layout, vb->name, 0);
    gl.DrawArrays(mode, static_cast<GLint>(start), static_cast<GLsizei>(vertexCount));
    return kRasterOk;
}

RasterResult GlDevice::DrawBufferIndexed(RasterPrimitive type, RasterBufferId buffer,
                                         uint32_t start, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount) {
    if (!m_Created) return kRasterFail;
    GLenum mode;
    VertexBuffer* vb = FindVertexBuffer(buffer);
    if (!PrimitiveMode(type, &mode) || !vb || (indexCount && !indices)) return kRasterInvalidArg;
    if (start > vb->count || vertexCount > vb->count - start) return kRasterInvalidArg;
    if (indexCount == 0 || vertexCount == 0) return kRasterOk;
    if (!PrepareDraw(vb->layout)) return kRasterFail;
    // Indices count from the start vertex and stay inside the range given.
    uint32_t unused = 0;
    size_t indexOffset = 0;
    if (!StreamIndexed(nullptr, 0, sizeof(uint16_t), indices, indexCount, vertexCount, &unused,
                       &indexOffset))
        return kRasterInvalidArg;
    BindLayout(vb->layout, vb->name, 0);
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(indexOffset),
                              static_cast<GLint>(start));
    return kRasterOk;
}

// --- vertex buffers ---

GlDevice::VertexBuffer* GlDevice::FindVertexBuffer(RasterBufferId buffer) {
    if ((buffer >> kIdIndexBits) != m_Generation) return nullptr;
    const uint32_t index = (buffer & kIdIndexMask) - 1;
    if (index >= m_Buffers.size() || !m_Buffers[index].name) return nullptr;
    return &m_Buffers[index];
}

RasterBufferId GlDevice::CreateVertexBuffer(uint32_t fvf, uint32_t vertexCount, int writeOnly,
                                            int /*systemMemory*/) {
    if (!m_Created || vertexCount == 0) return 0;
    const VertexLayout layout = DecodeLayout(fvf);
    if (!layout.valid) return 0;
    const size_t size = static_cast<size_t>(vertexCount) * layout.stride;
    if (size > kMaxBufferBytes) return 0;
    size_t index = 0;
    while (index < m_Buffers.size() && m_Buffers[index].name) ++index;
    if (index >= kIdIndexMask - 1) return 0;
    if (index == m_Buffers.size()) m_Buffers.emplace_back();
    VertexBuffer& vb = m_Buffers[index];
    vb.layout = layout;
    vb.count = vertexCount;
    vb.data.assign(size, 0);
    gl.GenBuffers(1, &vb.name);
    BindArrayBuffer(vb.name);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), vb.data.data(),
                  writeOnly ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    m_BoundBuffer = 0;
    return (m_Generation << kIdIndexBits) | static_cast<uint32_t>(index + 1);
}

RasterResult GlDevice::LockVertexBuffer(RasterBufferId buffer, uint32_t /*flags*/, void** data,
                                        uint32_t* size) {
    VertexBuffer* vb = FindVertexBuffer(buffer);
    if (!vb || !data) return kRasterInvalidArg;
    *data = vb->data.data();
    if (size) *size = static_cast<uint32_t>(vb->data.size());
    return kRasterOk;
}

RasterResult GlDevice::UnlockVertexBuffer(RasterBufferId buffer) {
    VertexBuffer* vb = FindVertexBuffer(buffer);
    if (!vb) return kRasterInvalidArg;
    BindArrayBuffer(vb->name);
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb->data.size()), vb->data.data());
    m_BoundBuffer = 0;
    return kRasterOk;
}

RasterResult GlDevice::OptimizeVertexBuffer(RasterBufferId buffer) {
    return FindVertexBuffer(buffer) ? kRasterOk : kRasterInvalidArg;
}

void GlDevice::ReleaseVertexBuffer(RasterBufferId buffer) {
    VertexBuffer* vb = FindVertexBuffer(buffer);
    if (!vb) return;
    if (vb->name == m_BoundBuffer) m_BoundBuffer = 0;
    if (vb->name == m_ArrayBuffer) m_ArrayBuffer = 0; // GL unbinds a deleted buffer
    gl.DeleteBuffers(1, &vb->name);
    *vb = VertexBuffer();
}

// --- textures ---

GlDevice::Texture* GlDevice::FindTexture(RasterSurfaceId surface) {
    if ((surface >> kIdIndexBits) != m_Generation) return nullptr;
    const uint32_t index = (surface & kIdIndexMask) - 1;
    if (index >= m_Textures.size() || !m_Textures[index].name) return nullptr;
    return &m_Textures[index];
}

RasterSurfaceId GlDevice::CreateTexture(uint32_t width, uint32_t height,
                                        const RasterPixelFormat& format, int /*dynamic*/) {
    if (!m_Created || width == 0 || height == 0) return 0;
    const uint32_t maxSide =
        std::min<uint32_t>(static_cast<uint32_t>(std::max(m_MaxTextureSize, 1)), kMaxSurfaceSide);
    if (width > maxSide || height > maxSide) return 0;
    int match = -1;
    for (int i = 0; i < kFormatCount && match < 0; ++i) {
        const RasterPixelFormat& offered = kFormats[i].pixel;
        if (kFormats[i].compressed) {
            if (m_HasS3tc && format.fourCC == offered.fourCC) match = i;
        } else if (format.fourCC == 0 && format.bitCount == offered.bitCount &&
                   format.redMask == offered.redMask && format.greenMask == offered.greenMask &&
                   format.blueMask == offered.blueMask && format.alphaMask == offered.alphaMask) {
            match = i;
        }
    }
    if (match < 0) return 0;
    size_t index = 0;
    while (index < m_Textures.size() && m_Textures[index].name) ++index;
    if (index >= kIdIndexMask - 1) return 0;
    if (index == m_Textures.size()) m_Textures.emplace_back();
    Texture& texture = m_Textures[index];
    const GlFormat& glFormat = kFormats[match];
    texture.width = width;
    texture.height = height;
    texture.format = match;
    if (glFormat.compressed) {
        texture.pitch = ((width + 3) / 4) * glFormat.blockBytes;
        texture.pixels.assign(static_cast<size_t>(texture.pitch) * ((height + 3) / 4), 0);
    } else {
        texture.pitch = width * glFormat.bytesPerPixel;
        texture.pixels.assign(static_cast<size_t>(texture.pitch) * height, 0);
    }
    gl.GenTextures(1, &texture.name);
    UseUnit(kUploadUnit);
    gl.BindTexture(GL_TEXTURE_2D, texture.name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (glFormat.opaque) {
        const GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
        gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    UploadTexture(texture);
    return (m_Generation << kIdIndexBits) | static_cast<uint32_t>(index + 1);
}

void GlDevice::UploadTexture(Texture& texture) {
    const GlFormat& format = kFormats[texture.format];
    UseUnit(kUploadUnit);
    gl.BindTexture(GL_TEXTURE_2D, texture.name);
    if (format.compressed)
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat,
                                static_cast<GLsizei>(texture.width),
                                static_cast<GLsizei>(texture.height), 0,
                                static_cast<GLsizei>(texture.pixels.size()), texture.pixels.data());
    else
        gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat),
                      static_cast<GLsizei>(texture.width), static_cast<GLsizei>(texture.height), 0,
                      format.format, format.type, texture.pixels.data());
}

RasterResult GlDevice::LockTexture(RasterSurfaceId surface, void** data, uint32_t* pitch) {
    Texture* texture = FindTexture(surface);
    if (!texture || !data) return kRasterInvalidArg;
    *data = texture->pixels.data();
    if (pitch) *pitch = texture->pitch;
    return kRasterOk;
}

RasterResult GlDevice::UnlockTexture(RasterSurfaceId surface) {
    Texture* texture = FindTexture(surface);
    if (!texture) return kRasterInvalidArg;
    UploadTexture(*texture);
    return kRasterOk;
}

void GlDevice::ReleaseTexture(RasterSurfaceId surface) {
    Texture* texture = FindTexture(surface);
    if (!texture) return;
    if (m_RenderTarget == surface) SetRenderTarget(0);
    for (uint32_t stage = 0; stage < kGlMaxStages; ++stage)
        if (m_StageTextures[stage] == surface) SetTexture(stage, 0);
    // GL unbinds a deleted texture from every unit.
    for (GLuint& name : m_StageNames)
        if (name == texture->name) name = 0;
    gl.DeleteTextures(1, &texture->name);
    *texture = Texture();
}

RasterResult GlDevice::CreateCubeTexture(uint32_t size, const RasterPixelFormat& format,
                                         RasterSurfaceId faces[6]) {
    for (int face = 0; face < 6; ++face) faces[face] = 0;
    if (format.fourCC) return kRasterInvalidArg;
    for (int face = 0; face < 6; ++face) {
        faces[face] = CreateTexture(size, size, format, 1);
        Texture* texture = FindTexture(faces[face]);
        if (!texture) {
            for (int made = 0; made < face; ++made) {
                ReleaseTexture(faces[made]);
                faces[made] = 0;
            }
            return kRasterFail;
        }
        texture->cubeFace = face;
    }
    return kRasterOk;
}

void GlDevice::KeepTargetPixels() {
    Texture* texture = FindTexture(m_RenderTarget);
    if (!texture) return;
    const GlFormat& format = kFormats[texture->format];
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_FaceFramebuffer);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, static_cast<GLsizei>(texture->width), static_cast<GLsizei>(texture->height),
                  format.format, format.type, texture->pixels.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
}

RasterResult GlDevice::SetRenderTarget(RasterSurfaceId surface) {
    if (!m_Created) return kRasterFail;
    Texture* texture = surface ? FindTexture(surface) : nullptr;
    if (surface && (!texture || texture->cubeFace < 0)) return kRasterInvalidArg;
    if (surface == m_RenderTarget) return kRasterOk;
    if (m_RenderTarget) KeepTargetPixels();
    if (!texture) {
        m_RenderTarget = 0;
        m_TargetFramebuffer = m_Framebuffer;
        m_TargetWidth = m_Width;
        m_TargetHeight = m_Height;
        // The depth buffer goes back to the back buffer's framebuffer, where it still is.
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    } else {
        if (!m_FaceFramebuffer) gl.GenFramebuffers(1, &m_FaceFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_FaceFramebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name,
                                0);
        // Faces get a depth buffer of their own size: the back buffer's may be smaller than a
        // face, and GL draws only where every attachment reaches.
        if (m_DepthRenderbuffer &&
            (m_FaceDepthWidth != texture->width || m_FaceDepthHeight != texture->height)) {
            if (!m_FaceDepthRenderbuffer) gl.GenRenderbuffers(1, &m_FaceDepthRenderbuffer);
            gl.BindRenderbuffer(GL_RENDERBUFFER, m_FaceDepthRenderbuffer);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8,
                                   static_cast<GLsizei>(texture->width),
                                   static_cast<GLsizei>(texture->height));
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       m_FaceDepthRenderbuffer);
            m_FaceDepthWidth = texture->width;
            m_FaceDepthHeight = texture->height;
        }
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, m_TargetFramebuffer);
            return kRasterFail;
        }
        m_RenderTarget = surface;
        m_TargetFramebuffer = m_FaceFramebuffer;
        m_TargetWidth = texture->width;
        m_TargetHeight = texture->height;
    }
    m_ViewportMode = -1;
    Touch(kGroupTarget);
    return kRasterOk;
}

const char* GetGlRasterDeviceError(RasterDevice* device) {
    GlDevice* gl = dynamic_cast<GlDevice*>(device);
    return gl ? gl->GetCreateError() : "not an OpenGL device";
}
