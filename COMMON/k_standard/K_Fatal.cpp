#include "k_standard/K_Fatal.h"

#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

#include <atomic>

namespace {

struct PreFatalRecord {
    K_PreFatalCallback m_Callback;
    uint32_t m_Argument;
};

// -1 when no report is in progress. Entering increments; the caller is the first when the result
// is 0 or less, and leaves again (decrement) on every path, first or not.
std::atomic<int32_t> g_FatalGuard{-1};

// Registration happens on the main thread during start-up and game set-up, so the list itself
// has no lock; the guard keeps a report from another thread out of it.
K_List<PreFatalRecord>& PreFatalCallbacks() {
    static K_List<PreFatalRecord> s_Callbacks(8, 8);
    return s_Callbacks;
}

class FatalGuard {
public:
    FatalGuard() : m_First(++g_FatalGuard <= 0) {}
    ~FatalGuard() { --g_FatalGuard; }
    FatalGuard(const FatalGuard&) = delete;
    FatalGuard& operator=(const FatalGuard&) = delete;
    bool IsFirst() const { return m_First; }

private:
    bool m_First;
};

K_List<PreFatalRecord>::Node* FindRecord(K_PreFatalCallback callback) {
    for (auto* pNode = PreFatalCallbacks().GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        if (pNode->m_Data.m_Callback == callback) return pNode;
    }
    return nullptr;
}

// The stop icon, task-modal, set foreground, one OK button.
constexpr unsigned kFatalBoxFlags = 0x12010;

} // namespace

void K_FatalError(const char16_t* message, K_String file, K_String line) {
    // The report shows the message alone; file and line are for an attached debugger's caller.
    (void)file;
    (void)line;
    FatalGuard guard;
    if (guard.IsFirst()) {
        K_String text;
        text.SetWide(message);
        const char* narrow = text.GetNarrow();
        platform::ShowMessageBox(narrow ? narrow : "", "Korvath Fatal", kFatalBoxFlags);
    } else if (platform::IsDebuggerAttached()) {
        platform::DebugBreak();
    }
}

void K_RunPreFatalCallbacks() {
    FatalGuard guard;
    if (!guard.IsFirst()) return;
    K_List<PreFatalRecord>& callbacks = PreFatalCallbacks();
    while (auto* pNode = callbacks.GetTailNode()) {
        PreFatalRecord record = pNode->m_Data;
        callbacks.Remove(pNode);
        record.m_Callback(record.m_Argument);
    }
}

void K_AddPreFatalCallback(K_PreFatalCallback callback, uint32_t argument) {
    FatalGuard guard;
    if (!guard.IsFirst() || !callback) return;
    if (!FindRecord(callback)) PreFatalCallbacks().AddTail(PreFatalRecord{callback, argument});
}

void K_RemovePreFatalCallback(K_PreFatalCallback callback) {
    FatalGuard guard;
    if (!guard.IsFirst()) return;
    if (auto* pNode = FindRecord(callback)) PreFatalCallbacks().Remove(pNode);
}

void K_FatalSequence(const char16_t* message, const char* file, int line) {
    K_RunPreFatalCallbacks();
    K_String fileText;
    fileText.SetNarrow(file);
    K_FatalError(message, fileText, K_String(line));
    // After a break the debugger may let the program go on; a fatal error still never returns.
    if (platform::IsDebuggerAttached()) platform::DebugBreak();
    platform::ExitProcess(1);
}
