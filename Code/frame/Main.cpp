// Process entry: one copy at a time, the game window, the program's folder as the current
// directory, start-up, the main loop until the window closes, and shutdown. The exit code is 0,
// or 1 when start-up failed.
#include "K_Rasterizer/RasterBackEnd.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Log.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "platform/InstanceLock.h"
#include "platform/Window.h"

#if KAIDOMAR_HAVE_GL
#include "K_Rasterizer/gl/GlRasterDevice.h"
#endif

namespace {

// The folder of the program's own file, never one taken from the command line: an argument
// holding a backslash or a quote cannot move it.
void MakeProgramFolderCurrent() {
    K_String path, folder;
    path.SetToProgramPath();
    path.GetDirectory(folder, 0);
    K_SetCurrentDirectory(folder.GetWide());
    RefreshProgramDirectory();
}

// The first step of game set-up: input context 4 (with the input contexts, when they exist) and
// the state that leads to the front end.
void EnterFrontEnd() {
    gGameApp.SetState(kAppStateGoToFrontEnd);
}

// The process-wide parts of the core library, last of all.
void ReleaseProcessObjects() {
    K_ArchiveRegistry::CloseAll();
    FrameLogStep("archives closed");
    K_ShutdownLog();
    K_ReleaseAllTextTables();
    DestroyGlobalObjects();
}

} // namespace

int WinMain(int argc, char** argv) {
    platform::InstanceLock instanceLock;
    if (instanceLock.Acquire("Kaidomar Mutex") != platform::kInstanceLockAcquired) return 0;

    MakeProgramFolderCurrent();
    ConstructGlobalObjects();
    OpenFrameLog();
    SetProgramArguments(argc, argv);

    // With a display the game draws through OpenGL; headless, through the null rasterizer.
    RasterDevice* pGlDevice = nullptr;
    uint32_t windowFlags = 0;
    if (!platform::StartVideo()) {
        ReleaseProcessObjects();
        return 0;
    }
#if KAIDOMAR_HAVE_GL
    if (!platform::IsHeadlessVideo()) {
        pGlDevice = CreateGlRasterDevice();
        windowFlags = platform::kWindowOpenGl;
    }
#endif
    PlatformWindow* window = CreateGameWindow(nullptr, windowFlags);
    platform::StopVideo();
    if (!window) {
        ReleaseProcessObjects();
        return 0;
    }
    if (pGlDevice && platform::IsOpenGlWindow(window)) SetRasterDevice(pGlDevice);
    FrameLogStep(platform::IsHeadlessVideo() ? "window made (headless)" : "window made");
    platform::ShowGameWindow(window);

    const int started = AppStartUp(nullptr, window);
    if (started) {
        platform::SetScreenSaverEnabled(0);
        // A close that came while start-up pumped messages has set the final state already.
        if (gGameApp.GetState() != kAppStateQuit) EnterFrontEnd();
        FrameLogStep("main loop");
        while (gGameApp.GetState() != kAppStateQuit) MainLoopStep();
        FrameLogStep("main loop ended");
    }
    ShowExitErrors();
    AppShutdown();
    platform::SetScreenSaverEnabled(1);

    DestroyGameWindow();
    SetRasterDevice(nullptr);
#if KAIDOMAR_HAVE_GL
    if (pGlDevice) DestroyGlRasterDevice(pGlDevice);
#endif
    ReleaseProcessObjects();
    return started ? 0 : 1;
}

int main(int argc, char** argv) {
    return WinMain(argc, argv);
}
