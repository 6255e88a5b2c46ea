#include "K_Rasterizer/gl/GlContext.h"

#include "K_Rasterizer/gl/GlFunctions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

void* EglLookup(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}
void* SdlLookup(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// The context must give at least 3.3 (Mesa hands out its newest core version).
int HasVersion33() {
    GLint major = 0;
    GLint minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 3 || (major == 3 && minor >= 3);
}

// Keeps a loaded driver library mapped for good: terminating the display would unload it, and the
// next display would load it again, while what it never frees would lose its owner's name.
int KeepDriverLoaded(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && *name && (std::strstr(name, "_dri") || std::strstr(name, "gallium") || std::strstr(name, "LLVM")))
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE); // the reference is kept on purpose
    return 0;
}

// The surfaceless display once initialised, and how many contexts live on it. The display
// stays initialised between contexts (a display-mode change makes a new one on it) and is
// terminated when the last device goes, which ends the driver's threads.
EGLDisplay sEglDisplay = EGL_NO_DISPLAY;
int sEglContexts = 0;

} // namespace

int GlContext::CreateOffscreen() {
    Destroy();
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        m_Error = "EGL has no eglGetPlatformDisplayEXT";
        return 0;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        m_Error = "no EGL surfaceless display (EGL_MESA_platform_surfaceless)";
        return 0;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        m_Error = "eglInitialize failed on the surfaceless display";
        return 0;
    }
    dl_iterate_phdr(KeepDriverLoaded, nullptr);
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_Error = "EGL cannot bind the OpenGL API";
        return 0;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // Surfaceless: no config and no surface; the back end renders into its own framebuffer.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        m_Error = "EGL cannot create an OpenGL 3.3 core context";
        return 0;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        m_Error = "EGL cannot make the surfaceless context current";
        return 0;
    }
    m_Kind = Kind::Egl;
    m_Display = display;
    m_Context = context;
    sEglDisplay = display;
    ++sEglContexts;
    if (!GlLoadFunctions(EglLookup) || !HasVersion33()) {
        Destroy();
        m_Error = "the EGL context lacks OpenGL 3.3 core entry points";
        return 0;
    }
    return 1;
}

int GlContext::CreateOnWindow(void* sdlWindow, int fullScreen) {
    Destroy();
    if (!sdlWindow) {
        m_Error = "no window";
        return 0;
    }
    SDL_Window* window = static_cast<SDL_Window*>(sdlWindow);
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        m_Error = "the window was not made for OpenGL";
        return 0;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        m_Error = "SDL cannot create an OpenGL 3.3 core context on the window";
        return 0;
    }
    m_Kind = Kind::Sdl;
    m_Context = context;
    m_Window = window;
    if (SDL_GL_MakeCurrent(window, context) != 0 || !GlLoadFunctions(SdlLookup) ||
        !HasVersion33()) {
        Destroy();
        m_Error = "the window's context lacks OpenGL 3.3 core entry points";
        return 0;
    }
    SDL_GL_SetSwapInterval(fullScreen ? 1 : 0);
    return 1;
}

void GlContext::Destroy() {
    if (m_Kind == Kind::Egl) {
        EGLDisplay display = static_cast<EGLDisplay>(m_Display);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(m_Context));
        // The display stays initialised until TerminateDisplay (a display-mode change makes the
        // next context on it at once).
        eglReleaseThread();
        --sEglContexts;
    } else if (m_Kind == Kind::Sdl) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    }
    m_Kind = Kind::None;
    m_Display = nullptr;
    m_Context = nullptr;
    m_Window = nullptr;
}

void GlContext::TerminateDisplay() {
    if (sEglDisplay == EGL_NO_DISPLAY || sEglContexts > 0) return;
    eglTerminate(sEglDisplay);
    eglReleaseThread();
    sEglDisplay = EGL_NO_DISPLAY;
}

int GlContext::MakeCurrent() {
    if (m_Kind == Kind::Egl)
        return eglMakeCurrent(static_cast<EGLDisplay>(m_Display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                              static_cast<EGLContext>(m_Context))
                   ? 1
                   : 0;
    if (m_Kind == Kind::Sdl)
        return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window),
                                  static_cast<SDL_GLContext>(m_Context)) == 0
                   ? 1
                   : 0;
    return 0;
}

void GlContext::GetDrawableSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (m_Kind == Kind::Sdl)
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_Window), width, height);
}

void GlContext::SwapWindow() {
    if (m_Kind == Kind::Sdl) SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_Window));
}
