#include "frame/FrameLog.h"

#include "k_standard/K_Log.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/Profile.h"

#include <cstdio>
#include <cstdlib>

namespace framelog_internal {

K_LogHandle gFrameLog = nullptr;
constexpr uint32_t kRefusalLinesPerSecond = 20;

void PrintRefusal(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}

// The platform layer's profile reader cannot reach the engine's report on its own.
void ReportProfileRefusal(const char* path, const char* check, int64_t offset) {
    K_ReportRefusal(path, check, offset);
}

} // namespace framelog_internal

void OpenFrameLog() {
    using namespace framelog_internal;
    K_SetRefusalSink(PrintRefusal);
    // Bad datagrams arrive as fast as anyone sends them: their lines are held to a rate.
    K_SetRefusalRateLimit(kRefusalLinesPerSecond);
    platform::SetProfileRefusalHandler(ReportProfileRefusal);
    const char* path = std::getenv("KAIDOMAR_LOG");
    if (!path || !*path || gFrameLog) return;
    // Engine paths separate with '\': "/tmp/a.log" is "\tmp\a.log".
    K_String enginePath;
    enginePath.SetNarrow(path);
    enginePath.ReplaceChar(u'/', u'\\');
    gFrameLog = K_OpenLog(enginePath.GetWide(), 0, 0, 0);
    K_SetRefusalLog(gFrameLog);
}

// K_ShutdownLog closes the channel at exit; a write after that finds no channel and does
// nothing.
void FrameLogStep(const char* step) {
    using namespace framelog_internal;
    if (!gFrameLog) return;
    K_String message;
    message.SetNarrow(step);
    K_LogWrite(gFrameLog, message, 0, K_String(), K_String());
}
