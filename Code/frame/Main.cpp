// Process entry: one copy at a time, the game window, the program's folder as the current
// directory, start-up, the main loop until the window closes, and shutdown. The exit code is 0
// (also when another copy is running already), or 1 after any failure, which is always shown.
#include "K_Rasterizer/RasterBackEnd.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Log.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "platform/DesktopMessageBox.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#if KAIDOMAR_HAVE_GL
#include "K_Rasterizer/gl/GlRasterDevice.h"
#endif

#include <cstdio>
#include <string>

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
    platform::ShowMessageBoxesOnDesktop(); // a failure is shown on the desktop from the first
    platform::InstanceLock instanceLock;
    const platform::InstanceLockResult lock = instanceLock.Acquire("Kaidomar Mutex");
    // Another copy running is the one quiet exit: that copy is the game the player has.
    if (lock == platform::kInstanceLockHeld) return 0;
    if (lock != platform::kInstanceLockAcquired) {
        platform::ShowMessageBox(
            "Could not take the single-instance lock: " + instanceLock.GetFailure(), "Error", 0);
        return 1;
    }

    MakeProgramFolderCurrent();
    ConstructGlobalObjects();
    K_ClearLastRefusal();
    OpenFrameLog();
    // A log path naming no regular file (a device, a FIFO) is refused and left as it is: the
    // refusal line (on stderr, from the log's set-up) says why, and the game runs without it.
    if (!K_GetLastRefusal().empty()) std::fprintf(stderr, "kaidomar: running without the log\n");
    SetProgramArguments(argc, argv);

    // With a display the game draws through OpenGL; headless, through the null rasterizer.
    RasterDevice* pGlDevice = nullptr;
    uint32_t windowFlags = 0;
    if (!platform::StartVideo()) {
        ShowPlainError("Could not start the video system");
        ReleaseProcessObjects();
        return 1;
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
        ShowPlainError("Could not create the game window");
        ReleaseProcessObjects();
        return 1;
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
