// The OpenGL set-up the drawing benchmarks share: the engine's device on the OpenGL back end at
// 1024 x 768 (or the null back end), and the direct loop's own offscreen context with a
// framebuffer of the same size, its shaders, the frame's end and the count of drawn pixels.
#pragma once

#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "K_Rasterizer/gl/GlContext.h"
#include "K_Rasterizer/gl/GlFunctions.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"

#include <EGL/egl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <vector>

namespace bench_gl {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr uint32_t kResolutionIndex = 14; // 1024 x 768

// Pixels of a 1024 x 768 BGRA image that are not the background colour (ARGB, alpha ignored).
inline size_t CountCovered(const std::vector<uint32_t>& image, uint32_t background) {
    size_t count = 0;
    for (uint32_t p : image) count += (p & 0xFFFFFFu) != (background & 0xFFFFFFu);
    return count;
}

// The engine's rasterizer brought up at 1024 x 768 in 32 bits: on a new OpenGL device when
// `draw` is set, else on the null back end. Shut down and the device destroyed on destruction.
class EngineDevice {
public:
    EngineDevice() = default;
    EngineDevice(const EngineDevice&) = delete;
    EngineDevice& operator=(const EngineDevice&) = delete;
    ~EngineDevice() { Close(); }

    // 1 when the rasterizer is ready; else 0 with the reason on stderr.
    int Open(int draw = 1) {
        m_Open = 1; // shut down again even when the start fails half way
        if (draw) {
            m_pDevice = CreateGlRasterDevice();
            SetRasterDevice(m_pDevice);
        }
        DisplayModeSettings settings;
        settings.resolutionIndex = kResolutionIndex;
        settings.colorDepth = 32;
        if (Rasterizer::Init(draw ? 1 : 0, &settings, nullptr) != 0) {
            std::fprintf(stderr, "no OpenGL device: %s\n",
                         m_pDevice ? GetGlRasterDeviceError(m_pDevice) : "null back end");
            return 0;
        }
        return 1;
    }
    void Close() {
        if (!m_Open) return;
        Rasterizer::Shutdown();
        SetRasterDevice(nullptr);
        if (m_pDevice) DestroyGlRasterDevice(m_pDevice);
        m_pDevice = nullptr;
        m_Open = 0;
    }
    RasterDevice* Get() const { return m_pDevice; }
    // Waits for the frame by reading a pixel back (nothing on the null back end).
    uint32_t Finish() const {
        uint32_t pixel = 0;
        if (m_pDevice) m_pDevice->ReadBackBuffer({0, 0, 1, 1}, &pixel);
        return pixel;
    }
    size_t Covered(uint32_t background) const {
        std::vector<uint32_t> image(size_t(kWidth) * kHeight);
        if (m_pDevice)
            m_pDevice->ReadBackBuffer({0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data());
        return CountCovered(image, background);
    }

private:
    RasterDevice* m_pDevice = nullptr;
    int m_Open = 0;
};

// The direct loop's context: an offscreen OpenGL 3.3 context drawing into a 1024 x 768 colour
// texture (and a depth buffer when asked), with its programs; all released on destruction.
class DirectGl {
public:
    DirectGl() = default;
    DirectGl(const DirectGl&) = delete;
    DirectGl& operator=(const DirectGl&) = delete;
    ~DirectGl() {
        if (!m_Context.IsCreated()) return;
        for (GLuint program : m_Programs) gl.DeleteProgram(program);
        if (m_Depth) gl.DeleteRenderbuffers(1, &m_Depth);
        gl.DeleteTextures(1, &m_Color);
        gl.DeleteFramebuffers(1, &m_Framebuffer);
        m_Context.Destroy();
    }

    // 1 when the context is current and its framebuffer bound; else 0 with the reason on stderr.
    int Open(int withDepth) {
        if (!m_Context.CreateOffscreen()) {
            std::fprintf(stderr, "no OpenGL context: %s\n", m_Context.GetError());
            return 0;
        }
        gl.GenFramebuffers(1, &m_Framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.GenTextures(1, &m_Color);
        gl.BindTexture(GL_TEXTURE_2D, m_Color);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      nullptr);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Color, 0);
        if (withDepth) {
            gl.GenRenderbuffers(1, &m_Depth);
            gl.BindRenderbuffer(GL_RENDERBUFFER, m_Depth);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       m_Depth);
        }
        gl.Viewport(0, 0, kWidth, kHeight);
        return 1;
    }
    // A program of the two sources with the attributes bound to locations 0, 1, ... in order;
    // made current. Released with the context.
    GLuint Program(const char* vertexSource, const char* fragmentSource,
                   std::initializer_list<const char*> attributes) {
        GLuint shaders[2] = {gl.CreateShader(GL_VERTEX_SHADER),
                             gl.CreateShader(GL_FRAGMENT_SHADER)};
        const char* sources[2] = {vertexSource, fragmentSource};
        const GLuint program = gl.CreateProgram();
        for (int i = 0; i < 2; ++i) {
            gl.ShaderSource(shaders[i], 1, &sources[i], nullptr);
            gl.CompileShader(shaders[i]);
            gl.AttachShader(program, shaders[i]);
        }
        GLuint location = 0;
        for (const char* name : attributes) gl.BindAttribLocation(program, location++, name);
        gl.LinkProgram(program);
        gl.DeleteShader(shaders[0]);
        gl.DeleteShader(shaders[1]);
        gl.UseProgram(program);
        m_Programs.push_back(program);
        return program;
    }
    // Waits for the frame by reading a pixel back.
    uint32_t Finish() const {
        uint32_t pixel = 0;
        gl.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }
    size_t Covered(uint32_t background) const {
        std::vector<uint32_t> image(size_t(kWidth) * kHeight);
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data());
        return CountCovered(image, background);
    }
    int IsCreated() const { return m_Context.IsCreated(); }
    int MakeCurrent() { return m_Context.MakeCurrent(); }

private:
    GlContext m_Context;
    GLuint m_Framebuffer = 0, m_Color = 0, m_Depth = 0;
    std::vector<GLuint> m_Programs;
};

// The context current when made (the engine device's), to be made current again after a direct
// loop's context: both loops then run in turns, so that a busy machine slows both alike.
class CurrentContext {
public:
    CurrentContext() : m_Display(eglGetCurrentDisplay()), m_Context(eglGetCurrentContext()) {}
    int MakeCurrent() const {
        return m_Context != EGL_NO_CONTEXT &&
               eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context);
    }

private:
    EGLDisplay m_Display;
    EGLContext m_Context;
};

// A texture of side x side RGBA texels (red in the high byte) for a direct loop: a checker of
// 4-texel squares of the two colours, linear filtering, no mipmaps. Bound to the active unit.
inline GLuint CheckerTexture(uint32_t side, uint32_t light = 0xC0A060FFu,
                             uint32_t dark = 0x406080FFu) {
    std::vector<uint32_t> texels(size_t(side) * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            texels[y * side + x] = ((x / 4) ^ (y / 4)) & 1 ? light : dark;
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(side), GLsizei(side), 0, GL_RGBA,
                  GL_UNSIGNED_INT_8_8_8_8, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// Milliseconds a call of f takes, averaged over `calls` calls.
template <class F> double MillisecondsPerCall(int calls, F f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

inline double Median(std::vector<double> times) {
    if (times.empty()) return 0.0;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// The median of `frames` timed calls of f, in milliseconds: a busy machine's stalls count less.
template <class F> double MedianMilliseconds(int frames, F f) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) times.push_back(MillisecondsPerCall(1, f));
    return Median(std::move(times));
}

// Medians of frames drawn in turns: wall time, and the processor time of the thread that
// submits them (the caller's work and the driver's on that thread, without the time spent
// waiting for the driver's drawing threads), in milliseconds.
struct TurnTimes {
    double wallA = 0.0, wallB = 0.0, threadA = 0.0, threadB = 0.0;
};

inline double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Two loops drawn in turns, a frame of each, each in its own context.
template <class A, class B>
TurnTimes MedianInTurns(int frames, const CurrentContext& contextA, A a, DirectGl& contextB, B b) {
    std::vector<double> wallA, wallB, threadA, threadB;
    auto time = [](auto f, std::vector<double>& wall, std::vector<double>& thread) {
        const double start = ThreadMilliseconds();
        wall.push_back(MillisecondsPerCall(1, f));
        thread.push_back(ThreadMilliseconds() - start);
    };
    for (int i = 0; i < frames; ++i) {
        contextA.MakeCurrent();
        time(a, wallA, threadA);
        contextB.MakeCurrent();
        time(b, wallB, threadB);
    }
    return {Median(std::move(wallA)), Median(std::move(wallB)), Median(std::move(threadA)),
            Median(std::move(threadB))};
}

// An engine frame against a direct loop's, in turns. The direct scene (with `ready`, a DirectGl
// `direct` and `Frame()`) comes from make() in its own context and is released in it; the
// engine's context, current on the call, is current again on return. Its pixels not of the
// background colour in *covered; all times 0 when it could not be made.
template <class Make, class EngineFrame>
TurnTimes EngineAgainstDirect(int frames, EngineFrame engineFrame, Make make, uint32_t background,
                              size_t* covered) {
    const CurrentContext engine;
    TurnTimes times;
    {
        auto direct = make();
        if (direct->ready) {
            direct->Frame();
            *covered = direct->direct.Covered(background);
            times = MedianInTurns(frames, engine, engineFrame, direct->direct,
                                  [&] { direct->Frame(); });
        }
        direct->direct.MakeCurrent(); // for its own release
    }
    engine.MakeCurrent();
    return times;
}

// The engine's view times its projection as one column-major matrix for a direct loop (world
// coordinates in, GL clip coordinates out): row vectors times m are GL's m-transposed columns,
// so m's rows are stored as they are; the device's depth 0..w becomes GL's -w..w.
inline void ViewProjection(float out[16]) {
    K_Matrix m = Rasterizer::GetViewMatrix();
    m.Multiply(Rasterizer::GetProjectionMatrix());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[r][c];
    for (int r = 0; r < 4; ++r) out[r * 4 + 2] = 2.0f * out[r * 4 + 2] - out[r * 4 + 3];
}

// --- capturing a frame the table draws, for a direct loop to draw the same ---

// One frame drawn with capturing slots in the rasterizer's table: the capture (a type with a
// RasterizerSlots `original`) gets the table as it was, for the capturing slots to pass each
// call on to, and is what `current` points at while the frame runs; install(table) puts the
// capturing slots in. The table is put back after the frame.
template <class Capture, class Install, class Frame>
Capture CaptureFrame(Capture*& current, Install install, Frame frame) {
    Capture capture;
    capture.original = RasterizerFuncTable;
    current = &capture;
    install(RasterizerFuncTable);
    frame();
    RasterizerFuncTable = capture.original;
    current = nullptr;
    return capture;
}

// The side of the texture on a material's stage (the first by default); 0 when it has none.
inline uint32_t StageTextureSide(const K_Material* material, uint32_t stage = 0) {
    const K_TextureHandle texture = material ? material->GetStageTexture(stage) : nullptr;
    const TextureRecord* record = texture ? K_TextureMgr::GetTexture(texture) : nullptr;
    return record ? record->m_Width : 0;
}

// Vertex `start` of a vertex buffer the device holds, with `count` vertices of `stride` bytes
// after it, or null when the buffer does not hold them (stride 0: the buffer's own). The
// device's copy stays put after the unlock, for the frame.
inline const uint8_t* HeldVertices(VertexBufferObject* buffer, uint32_t start, uint32_t count,
                                   uint32_t* stride) {
    void* data = nullptr;
    uint32_t size = 0;
    if (!buffer || VertexBuffer::Lock(buffer, 0, &data, &size) < 0) return nullptr;
    VertexBuffer::Unlock(buffer);
    if (!data) return nullptr;
    if (*stride == 0)
        *stride = size / std::max<uint32_t>(buffer->record ? buffer->record->m_VertexCount : 1, 1);
    if (uint64_t(start) + count > size / std::max<uint32_t>(*stride, 1)) return nullptr;
    return static_cast<const uint8_t*>(data) + size_t(start) * *stride;
}

} // namespace bench_gl
