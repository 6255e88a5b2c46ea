/*
 * Once InstallHooks has run, message boxes are added under a lock to one shared list for tests to
 * check, and exit requests become exceptions.
 */
#include "TestHooks.h"

#include "platform/MessageBox.h"
#include "platform/Process.h"

#include <mutex>

namespace testing_support {

namespace {
std::mutex g_BoxLock;
std::vector<CapturedBox> g_Boxes;

void CaptureBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::lock_guard<std::mutex> lock(g_BoxLock);
    g_Boxes.push_back({text, caption, flags});
}

void ThrowExit(int code) { throw ExitRequested{code}; }
} // namespace

// Returns the live list, not a copy, so ClearBoxes also empties what a held reference shows.
const std::vector<CapturedBox>& Boxes() { return g_Boxes; }

void ClearBoxes() {
    std::lock_guard<std::mutex> lock(g_BoxLock);
    g_Boxes.clear();
}

void InstallHooks() {
    platform::SetMessageBoxCapture(CaptureBox);
    platform::SetExitHook(ThrowExit);
}

} // namespace testing_support
