#include "k_standard/K_Refusal.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Time.h"

#include <atomic>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace krefusal_internal {
namespace {

std::atomic<K_LogHandle> g_RefusalLog{nullptr};
std::atomic<K_RefusalSink> g_RefusalSink{nullptr};
thread_local std::string t_LastRefusal;

struct RateLimit {
    std::mutex m_Lock;
    uint32_t m_LinesPerSecond = 0;
    uint32_t m_WindowStart = 0;
    uint32_t m_Shown = 0;   // lines shown in the current second
    uint64_t m_LeftOut = 0; // lines not shown since the last one shown
};
RateLimit g_Rate;

void Emit(const std::string& line) {
    if (K_RefusalSink sink = g_RefusalSink.load()) sink(line.c_str());
    if (K_LogHandle log = g_RefusalLog.load()) {
        K_String text;
        text.SetNarrow(line.c_str());
        K_LogWrite(log, text, 0, K_String(), K_String());
    }
}

// Whether the line may be shown now; the count of those left out before it goes first.
bool TakeRate() {
    std::lock_guard<std::mutex> hold(g_Rate.m_Lock);
    if (!g_Rate.m_LinesPerSecond) return true;
    uint32_t now = K_GetTickCount();
    if (uint32_t(now - g_Rate.m_WindowStart) >= 1000 || !g_Rate.m_Shown) {
        g_Rate.m_WindowStart = now;
        g_Rate.m_Shown = 0;
    }
    if (g_Rate.m_Shown >= g_Rate.m_LinesPerSecond) {
        ++g_Rate.m_LeftOut;
        return false;
    }
    ++g_Rate.m_Shown;
    if (g_Rate.m_LeftOut) {
        Emit(std::to_string(g_Rate.m_LeftOut) + " refusal lines left out");
        g_Rate.m_LeftOut = 0;
    }
    return true;
}

} // namespace
} // namespace krefusal_internal

void K_ReportRefusal(const char* source, const char* check, int64_t offset) {
    using namespace krefusal_internal;
    std::string line = source && *source ? source : "(unnamed source)";
    line += ": ";
    line += check && *check ? check : "refused";
    if (offset >= 0) {
        char number[40];
        std::snprintf(number, sizeof number, " (offset %" PRId64 ")", offset);
        line += number;
    }
    t_LastRefusal = line;
    if (TakeRate()) Emit(line);
}

// An engine path names its folders with backslashes; the line shows the file as the system
// names it, with slashes.
void K_ReportRefusal(const K_String& source, const char* check, int64_t offset) {
    const char* narrow = source.GetNarrow();
    std::string shown = narrow ? narrow : "";
    for (char& c : shown)
        if (c == '\\') c = '/';
    K_ReportRefusal(shown.c_str(), check, offset);
}

void K_ReportRefusal(const K_File& file, const char* check, int64_t offset) {
    K_String path;
    file.GetPath(path);
    K_ReportRefusal(path, check, offset);
}

void K_ReportRefusal(const K_String& source, const K_RefusalReason& reason) {
    K_ReportRefusal(source, reason.m_Check, reason.m_Offset);
}

void K_ReportRefusalFormat(const K_String& source, int64_t offset, const char* format, ...) {
    char check[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(check, sizeof check, format, args);
    va_end(args);
    K_ReportRefusal(source, check, offset);
}

void K_SetRefusalLog(K_LogHandle handle) {
    krefusal_internal::g_RefusalLog = handle;
}
void K_SetRefusalSink(K_RefusalSink sink) {
    krefusal_internal::g_RefusalSink = sink;
}
void K_SetRefusalRateLimit(uint32_t linesPerSecond) {
    using namespace krefusal_internal;
    std::lock_guard<std::mutex> hold(g_Rate.m_Lock);
    g_Rate.m_LinesPerSecond = linesPerSecond;
    g_Rate.m_Shown = 0;
    g_Rate.m_LeftOut = 0;
}

const std::string& K_GetLastRefusal() {
    return krefusal_internal::t_LastRefusal;
}
void K_ClearLastRefusal() {
    krefusal_internal::t_LastRefusal.clear();
}
