#pragma once
// The OpenGL device behind GlRasterDevice.h: it keeps the fixed-function state the table layer
// sends (render and stage states, material, lights, transforms, viewport), turns it into
// generated shaders and GL state at each draw, and owns the textures, vertex buffers and the
// framebuffer it renders into. One instance per created back end; its context stays current.
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/gl/GlContext.h"
#include "K_Rasterizer/gl/GlFunctions.h"
#include "K_Rasterizer/gl/GlShaderGen.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GlDevice : public RasterDevice {
public:
    GlDevice();
    ~GlDevice() override;

    RasterResult EnumerateDrivers(std::vector<RasterDriverDesc>& out) override;
    uint32_t GetDesktopDepth() override;
    void GetDesktopSize(uint32_t& width, uint32_t& height) override;

    RasterResult Create(const RasterDeviceCreateParams& params) override;
    void Release() override;
    int IsCreated() override { return m_Created; }
    void GetTextureFormats(std::vector<RasterPixelFormat>& out) override;
    void GetDepthFormats(std::vector<RasterPixelFormat>& out) override;
    void GetIdentifier(uint32_t& vendorId, uint32_t& deviceId, char description[512]) override;

    RasterResult BeginScene() override;
    RasterResult EndScene() override;
    RasterResult Present(const RasterRect* destination) override;
    int IsSurfaceLost() override { return 0; }
    RasterResult RestoreSurfaces() override { return m_Created ? kRasterOk : kRasterFail; }
    RasterResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;

    void SetRenderState(RasterState state, uint32_t value) override;
    void SetStageState(uint32_t stage, RasterStageState state, uint32_t value) override;
    void SetTexture(uint32_t stage, RasterSurfaceId surface) override;
    void SetMaterial(const RasterMaterial& material) override;
    void GetMaterial(RasterMaterial& material) override { material = m_Material; }
    void SetLight(uint32_t index, const RasterLight& light) override;
    void EnableLight(uint32_t index, int on) override;
    void SetTransform(RasterTransform which, const float matrix[16]) override;
    void SetViewport(const RasterViewport& viewport) override;
    void GetViewport(RasterViewport& viewport) override { viewport = m_Viewport; }
    RasterResult SetGammaRamp(const uint16_t ramp[3][256]) override;
    int32_t GetZBias() override;
    RasterResult ValidateDevice(uint32_t& passes) override;

    RasterResult Draw(RasterPrimitive type, uint32_t fvf, const void* vertices,
                      uint32_t vertexCount) override;
    RasterResult DrawIndexed(RasterPrimitive type, uint32_t fvf, const void* vertices,
                             uint32_t vertexCount, const uint16_t* indices,
                             uint32_t indexCount) override;
    RasterResult DrawBuffer(RasterPrimitive type, RasterBufferId buffer, uint32_t start,
                            uint32_t vertexCount) override;
    RasterResult DrawBufferIndexed(RasterPrimitive type, RasterBufferId buffer, uint32_t start,
                                   uint32_t vertexCount, const uint16_t* indices,
                                   uint32_t indexCount) override;

    RasterBufferId CreateVertexBuffer(uint32_t fvf, uint32_t vertexCount, int writeOnly,
                                      int systemMemory) override;
    RasterResult LockVertexBuffer(RasterBufferId buffer, uint32_t flags, void** data,
                                  uint32_t* size) override;
    RasterResult UnlockVertexBuffer(RasterBufferId buffer) override;
    RasterResult OptimizeVertexBuffer(RasterBufferId buffer) override;
    void ReleaseVertexBuffer(RasterBufferId buffer) override;

    RasterSurfaceId CreateTexture(uint32_t width, uint32_t height, const RasterPixelFormat& format,
                                  int dynamic) override;
    RasterResult LockTexture(RasterSurfaceId surface, void** data, uint32_t* pitch) override;
    RasterResult UnlockTexture(RasterSurfaceId surface) override;
    void ReleaseTexture(RasterSurfaceId surface) override;
    RasterResult CreateCubeTexture(uint32_t size, const RasterPixelFormat& format,
                                   RasterSurfaceId faces[6]) override;
    RasterResult SetRenderTarget(RasterSurfaceId surface) override;
    RasterResult ReadBackBuffer(const RasterRect& rect, uint32_t* argb) override;
    uint32_t GetBackBufferDepth() override;

    // Why the last Create failed (for skipped tests and the start-up message).
    const char* GetCreateError() const { return m_CreateError; }

private:
    // Where each part of a vertex lies, decoded from its flexible format.
    struct VertexLayout {
        uint32_t fvf = 0;
        uint32_t stride = 0;
        int valid = 0;
        int preTransformed = 0;
        int positionSize = 3;
        int64_t normal = -1, diffuse = -1, specular = -1;
        int texCount = 0;
        int64_t tex[kGlMaxStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int texSize[kGlMaxStages] = {};
    };
    struct Texture {
        GLuint name = 0;
        uint32_t width = 0, height = 0;
        int format = -1; // index into the offered formats
        uint32_t pitch = 0;
        int cubeFace = -1; // 0-5 for a face of a cube texture
        std::vector<uint8_t> pixels;
    };
    struct VertexBuffer {
        GLuint name = 0;
        VertexLayout layout;
        uint32_t count = 0;
        std::vector<uint8_t> data;
    };
    // The uniforms in groups that change apart: a draw uploads only the groups changed since
    // the program last had them.
    enum UniformGroup {
        kGroupTransform, // world-view and normal matrices
        kGroupProjection,
        kGroupTarget, // viewport and target size
        kGroupMaterial,
        kGroupColors, // ambient, texture factor, fog, alpha reference
        kGroupLights,
        kGroupCount
    };
    struct Program {
        GLuint program = 0;
        uint64_t serial = 0;                // the device's serial when last uploaded
        uint64_t serials[kGroupCount] = {}; // each group's serial last uploaded
        GLint worldView = -1, projection = -1, normalMatrix = -1, target = -1, material = -1,
              globalAmbient = -1, lightPosition = -1, lightDirection = -1, lightDiffuse = -1,
              lightSpecular = -1, lightAmbient = -1, lightAttenuation = -1, fog = -1,
              textureFactor = -1, fogColor = -1, alphaRef = -1;
    };
    struct LightSlot {
        // A light enabled before it was set is the device's default light: white,
        // directional, along +z.
        LightSlot() {
            light.type = 3;
            light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
            light.direction[2] = 1.0f;
        }
        RasterLight light{};
        int enabled = 0;
    };

    void ResetState();
    int MakeFramebuffer(uint32_t colorDepth, uint32_t depthBits, uint32_t stencilBits);
    void ApplyAllGlState();
    void ApplyBlend();
    void ApplyCull();
    void ApplyFillMode();
    void ApplyDepthTest(uint32_t enable);
    void ApplyBlendEnable(uint32_t enable);
    void Touch(UniformGroup group) { m_GroupSerials[group] = ++m_UniformSerial; }
    void TouchAll();
    void UseUnit(GLenum unit);
    void BindArrayBuffer(GLuint buffer);
    void ApplyDepthBias();
    void ApplySampler(uint32_t stage);
    void ApplyViewportForDraw(int preTransformed);
    void KeepTargetPixels(); // a face's rendered pixels into its memory copy

    static VertexLayout DecodeLayout(uint32_t fvf);
    const Program* PrepareDraw(const VertexLayout& layout);
    GlShaderKey BuildKey(const VertexLayout& layout) const;
    Program* FindProgram(const GlShaderKey& key);
    void UploadUniforms(Program& program);
    void UploadTransform(const Program& program);
    void UploadMaterial(const Program& program);
    void UploadColors(const Program& program);
    void UploadLights(const Program& program);
    void BindLayout(const VertexLayout& layout, GLuint buffer, size_t baseOffset);
    // The stream store: one buffer, bound for vertices and for indices, that the draws from
    // memory write into one after the other, round and round. Where the context can keep it
    // mapped, the draws copy straight into it, and a half is written again only once the draws
    // that read it are done; else it is written with sub-data uploads. It grows (a new store)
    // only while one frame's draws do not fit in one half.
    int MakeStreamStore(size_t size);
    void ReleaseStreamStore();
    int StreamPlace(size_t vertexBytes, uint32_t stride, size_t indexBytes, size_t* vertexStart,
                    size_t* indexStart);
    void FenceStreamHalf(int half);
    void StreamWrite(size_t offset, const void* data, size_t size);
    int StreamVertices(const void* data, size_t size, uint32_t stride, uint32_t* first);
    int StreamIndexed(const void* vertices, size_t vertexBytes, uint32_t stride,
                      const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount,
                      uint32_t* first, size_t* indexOffset);
    Texture* FindTexture(RasterSurfaceId surface);
    VertexBuffer* FindVertexBuffer(RasterBufferId buffer);
    void UploadTexture(Texture& texture);
    void PresentWithGamma(int width, int height);
    int IsGammaIdentity() const;

    GlContext m_Context;
    int m_Created = 0;
    const char* m_CreateError = "";
    uint32_t m_Width = 0, m_Height = 0;
    uint32_t m_ColorDepth = 32;
    int m_HasS3tc = 0;
    GLint m_MaxTextureSize = 0;
    char m_Renderer[512] = {};

    GLuint m_Framebuffer = 0, m_ColorTexture = 0, m_DepthRenderbuffer = 0;
    // The render target: the back buffer's framebuffer, or the face framebuffer with a cube face
    // and a depth buffer of the face's size.
    GLuint m_FaceFramebuffer = 0, m_TargetFramebuffer = 0;
    RasterSurfaceId m_RenderTarget = 0;
    uint32_t m_TargetWidth = 0, m_TargetHeight = 0;
    GLuint m_FaceDepthRenderbuffer = 0;
    uint32_t m_FaceDepthWidth = 0, m_FaceDepthHeight = 0;
    GLuint m_VertexArray = 0;
    GLuint m_StreamBuffer = 0;
    uint8_t* m_StreamMap = nullptr; // the store's lasting mapping; null: sub-data uploads
    int m_CanMapForGood = 0;
    size_t m_StreamSize = 0, m_StreamUsed = 0;
    size_t m_StreamFrameBytes = 0; // written since the frame began
    int m_StreamHalf = 0;          // the half being written
    // Per half, once the writes left it: the fence behind the draws that read it, set at the
    // frame's end (or at once when the half is needed sooner).
    GLsync m_StreamFences[2] = {};
    int m_StreamLeft[2] = {};
    GLuint m_Samplers[kGlMaxStages] = {};
    GLuint m_GammaProgram = 0, m_GammaTexture = 0, m_GammaVertexArray = 0;
    uint32_t m_Generation = 0; // of the ids handed out since the last Create

    // Fixed-function state, in the device's numbers.
    uint32_t m_RenderStates[256] = {};
    uint32_t m_StageStates[kGlMaxStages][32] = {};
    RasterSurfaceId m_StageTextures[kGlMaxStages] = {};
    RasterMaterial m_Material{};
    std::vector<LightSlot> m_Lights;
    float m_World[16], m_View[16], m_Projection[16];
    RasterViewport m_Viewport{};
    uint16_t m_GammaRamp[3][256] = {};

    // Derived state and caches. GL state is set only where it differs from what these say.
    uint64_t m_UniformSerial = 1;
    uint64_t m_GroupSerials[kGroupCount] = {1, 1, 1, 1, 1, 1};
    GLenum m_ActiveUnit = 0;                // 0: not known
    GLuint m_StageNames[kGlMaxStages] = {}; // the texture bound on each stage's unit
    GLuint m_ArrayBuffer = 0xFFFFFFFFu;     // bound to GL_ARRAY_BUFFER; ~0: not known
    int m_KeyDirty = 1;
    uint32_t m_KeyFvf = 0xFFFFFFFFu;
    GlShaderKey m_Key;
    Program* m_CurrentProgram = nullptr;
    std::unordered_map<GlShaderKey, std::unique_ptr<Program>, GlShaderKeyHash> m_Programs;
    VertexLayout m_LastLayout;
    GLuint m_BoundBuffer = 0;
    size_t m_BoundOffset = static_cast<size_t>(-1);
    uint32_t m_BoundFvf = 0xFFFFFFFFu;
    int m_ViewportMode = -1; // 0 the viewport, 1 the whole target (pre-transformed vertices)

    std::vector<Texture> m_Textures;     // id - 1; name 0 = free slot
    std::vector<VertexBuffer> m_Buffers; // id - 1; name 0 = free slot
};
