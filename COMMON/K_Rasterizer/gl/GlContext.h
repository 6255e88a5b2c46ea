#pragma once
// The OpenGL 3.3 core context the back end draws with: on the game's SDL window when there is
// one that takes a GL context, else an EGL surfaceless context on Mesa (no display needed).
// Owned by the device; made current on creation and kept current until destroyed.
class GlContext {
public:
    GlContext() = default;
    ~GlContext() { Destroy(); }
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // 1 when a 3.3 core context is current and the entry points are loaded. Full screen,
    // presents wait for the display as the old flip did; windowed, they do not (the old
    // windowed present was an asynchronous blit).
    int CreateOnWindow(void* sdlWindow, int fullScreen);
    int CreateOffscreen();
    void Destroy();
    // Ends the surfaceless display and the driver's threads once no context lives on it (at
    // shutdown); the next offscreen context initialises it again.
    static void TerminateDisplay();
    int IsCreated() const { return m_Kind != Kind::None; }
    int IsWindowed() const { return m_Kind == Kind::Sdl; }
    int MakeCurrent();
    // The window's drawable size (windowed only).
    void GetDrawableSize(int* width, int* height);
    void SwapWindow();
    // Why the last creation failed, for messages and skipped tests.
    const char* GetError() const { return m_Error; }

private:
    enum class Kind { None, Egl, Sdl };
    Kind m_Kind = Kind::None;
    void* m_Display = nullptr; // EGLDisplay
    void* m_Context = nullptr; // EGLContext or SDL_GLContext
    void* m_Window = nullptr;  // SDL_Window*
    const char* m_Error = "";
};
