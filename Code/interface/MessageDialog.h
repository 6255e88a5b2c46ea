#pragma once
// The one modal message box: a text and up to three of eight buttons in one of nine layouts,
// pushed on top of the active screen layer, with a result callback and an owner lock (the
// network code holds it with owner 1024 while its own messages are up). One global object,
// main thread only. Callers read m_bOpen and m_LockOwner directly.
//
// The calling order: release or close a dialog still up; SetButtonLayout; set m_bDepthByOrder;
// SetText (and SetButtonCaption for layouts 6..8); SetResultCallback; Show; optionally Lock.
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"

#include <cstdint>

namespace MessageDialog {

constexpr int32_t kButtonCount = 8;
constexpr int32_t kLayoutCount = 9;
constexpr int32_t kTextId = 181;
constexpr float kButtonY = 0.575f;
// Layout ids of the buttons by index; the index is the result code a press yields.
extern const int32_t kButtonIds[kButtonCount];

using ResultCallback = int (*)(int32_t result, void* pData);

struct State {
    int32_t m_ButtonLayout = -1;
    int32_t m_Result = -1;
    int32_t m_bOpen = 0;
    int32_t m_bRepush = 0;
    int32_t m_bDepthByOrder = 0;
    int32_t m_LockOwner = 0;
    ScreenHandle m_hScreen = nullptr;
    ScreenControlHandle m_hText = nullptr;
    ScreenControlHandle m_hButtons[kButtonCount] = {};
    ResultCallback m_pfnResult = nullptr;
    void* m_pResultData = nullptr;
};
State& GetState();

// The buttons a layout shows, left to right, with their x; count 0 for a layout outside 0..8.
struct LayoutButton {
    int32_t m_Index;
    float m_X;
};
int32_t GetLayoutButtons(int32_t layout, const LayoutButton** ppButtons);

// Start-up: resets, loads Data_Screens record 3 and finds its controls. 0 without the screen.
int Init();
// Takes a loaded screen as the dialog's (tests and Init); 0 for none.
int SetScreen(ScreenHandle screen);
// Drops the screen's reference (shutdown).
void Shutdown();
void Reset();

int SetButtonLayout(int32_t layout);
int SetText(const K_String& text);
void GetText(K_String& out);
void SetButtonCaption(const K_String& text, int32_t which);
void HighlightButton(int32_t index);
void UnhighlightButton(int32_t index);
void SetResultCallback(ResultCallback pfn, void* pData);
void Show();
int Close();
int Hide();
void Lock(int32_t owner);
int Release(int32_t owner);
void ClearLock();

// The screen's steps (installed on the screen as its callbacks).
int ApplyButtonLayout();
int OnShow();
void OnHide();
void OnUpdate();
void OnControlClicked(ScreenControl* pControl);

} // namespace MessageDialog
