#include "frame/FrameLog.h"

#include "k_standard/K_Log.h"
#include "k_standard/K_String.h"

#include <cstdlib>

namespace {
K_LogHandle gFrameLog = nullptr;
}

void OpenFrameLog() {
    const char* path = std::getenv("KAIDOMAR_LOG");
    if (!path || !*path || gFrameLog) return;
    // Engine paths separate with '\': "/tmp/a.log" is "\tmp\a.log".
    K_String enginePath;
    enginePath.SetNarrow(path);
    enginePath.ReplaceChar(u'/', u'\\');
    gFrameLog = K_OpenLog(enginePath.GetWide(), 0, 0, 0);
}

// K_ShutdownLog closes the channel at exit; a write after that finds no channel and does
// nothing.
void FrameLogStep(const char* step) {
    if (!gFrameLog) return;
    K_String message;
    message.SetNarrow(step);
    K_LogWrite(gFrameLog, message, 0, K_String(), K_String());
}
