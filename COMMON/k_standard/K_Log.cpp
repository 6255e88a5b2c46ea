#include "k_standard/K_Log.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Thread.h"
#include "k_standard/K_Time.h"

#include <atomic>
#include <cstring>

struct K_LogChannel {
    K_File m_File;
    int32_t m_TimeStamp;
    int32_t m_SourceLine;
    int32_t m_LevelThreshold;
};

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace klog_internal {
namespace {

using ChannelList = K_List<K_LogChannel*>;

// The lock is made on first use and the list on the first open, never by another file's static
// constructor, so logging depends on no start-up order. The list is touched only under the lock.
K_CriticalSection& LogLock() {
    static K_CriticalSection lock;
    return lock;
}
ChannelList* g_pChannels = nullptr;
// Read before the lock is taken, so a write to a log that never opened costs nothing.
std::atomic<int32_t> g_LogEnabled{0};

class LogLockHolder {
public:
    LogLockHolder() { LogLock().Enter(); }
    ~LogLockHolder() { LogLock().Leave(); }
    LogLockHolder(const LogLockHolder&) = delete;
    LogLockHolder& operator=(const LogLockHolder&) = delete;
};

// Handles come from callers: one that is not in the list (already closed) is refused rather
// than followed.
bool IsChannel(K_LogHandle handle) {
    if (!handle || !g_pChannels) return false;
    for (K_LogHandle pAt = g_pChannels->GetHeadNode(); pAt; pAt = pAt->m_pNext)
        if (pAt == handle) return true;
    return false;
}

void RemoveChannel(K_LogHandle handle) {
    K_LogChannel* pChannel = handle->m_Data;
    g_pChannels->Remove(handle);
    pChannel->m_File.Close();
    K_Delete(pChannel);
}

// Log files hold UTF-8, the narrow form of text on this system.
int WriteNarrow(K_File& file, const K_String& text) {
    const char* narrow = text.GetNarrow();
    if (!narrow) return 0;
    return file.Write(narrow, 1, static_cast<uint32_t>(std::strlen(narrow)));
}

} // namespace
} // namespace klog_internal

K_LogHandle K_OpenLog(const char16_t* path, int32_t levelThreshold, int32_t timeStamp,
                      int32_t sourceLine) {
    using namespace klog_internal;
    if (!path || !path[0]) return nullptr;
    LogLockHolder hold;
    if (!g_pChannels) g_pChannels = K_New<ChannelList>(8, 8);

    K_LogChannel* pChannel = K_New<K_LogChannel>();
    K_LogHandle handle = g_pChannels->AddTail(pChannel);

    K_String dateLine = K_GetDateText(1);
    dateLine += "\r\n";
    K_String pathLine;
    pathLine.SetToProgramPath();
    pathLine += "\r\n";

    pChannel->m_LevelThreshold = levelThreshold;
    pChannel->m_TimeStamp = timeStamp;
    pChannel->m_SourceLine = sourceLine;
    if (!pChannel->m_File.Create(path, 1, 0) || !WriteNarrow(pChannel->m_File, dateLine) ||
        !WriteNarrow(pChannel->m_File, pathLine)) {
        RemoveChannel(handle);
        return nullptr;
    }
    g_LogEnabled = 1;
    return handle;
}

void K_CloseLog(K_LogHandle handle) {
    using namespace klog_internal;
    if (!handle) return;
    LogLockHolder hold;
    if (IsChannel(handle)) RemoveChannel(handle);
}

void K_LogWrite(K_LogHandle handle, K_String message, int32_t level, K_String file, K_String line) {
    using namespace klog_internal;
    if (!handle || !g_LogEnabled) return;
    LogLockHolder hold;
    if (!IsChannel(handle)) return;
    K_LogChannel* pChannel = handle->m_Data;
    if (!pChannel->m_File.IsOpen()) return;
    if (pChannel->m_LevelThreshold != -1 && level > pChannel->m_LevelThreshold) return;

    K_String text;
    if (pChannel->m_TimeStamp) {
        text = "[";
        text += K_GetTimeText(6);
        text += "] ";
    }
    message.ReplaceChar(u'\r', u' ');
    message.ReplaceChar(u'\n', u' ');
    text += message;
    if (pChannel->m_SourceLine) {
        // Callers pass their __FILE__, which holds '/' on this system; either separator ends
        // the directory part.
        K_String name;
        file.ReplaceChar(u'/', u'\\');
        file.GetFileName(name, 1);
        text += " (";
        text += name;
        text += ", ";
        text += line;
        text += ")";
    }
    text += "\r\n";
    // One write per line; the file is write-through, so the line is on disk when this returns.
    // A failed write has nowhere to be reported.
    WriteNarrow(pChannel->m_File, text);
}

void K_ShutdownLog() {
    using namespace klog_internal;
    LogLockHolder hold;
    g_LogEnabled = 0;
    if (!g_pChannels) return;
    while (K_LogHandle handle = g_pChannels->GetHeadNode()) RemoveChannel(handle);
    K_Delete(g_pChannels);
    g_pChannels = nullptr;
}
