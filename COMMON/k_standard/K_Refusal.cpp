#include "k_standard/K_Refusal.h"

#include "k_standard/K_File.h"

#include <atomic>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>

namespace krefusal_internal {
namespace {

std::atomic<K_LogHandle> g_RefusalLog{nullptr};
std::atomic<K_RefusalSink> g_RefusalSink{nullptr};
thread_local std::string t_LastRefusal;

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
    if (K_RefusalSink sink = g_RefusalSink.load()) sink(line.c_str());
    if (K_LogHandle log = g_RefusalLog.load()) {
        K_String text;
        text.SetNarrow(line.c_str());
        K_LogWrite(log, text, 0, K_String(), K_String());
    }
}

void K_ReportRefusal(const K_String& source, const char* check, int64_t offset) {
    K_ReportRefusal(source.GetNarrow(), check, offset);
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

const std::string& K_GetLastRefusal() {
    return krefusal_internal::t_LastRefusal;
}
void K_ClearLastRefusal() {
    krefusal_internal::t_LastRefusal.clear();
}
