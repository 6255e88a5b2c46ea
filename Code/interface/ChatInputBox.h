#pragma once
// The one-line chat entry the chat key opens over the running game (console sub-screen slot 0):
// Enter hands the line to the chat parser, Escape or a click elsewhere throws it away; either
// way the box closes and game input resumes. Main thread only.
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"

#include <cstdint>

namespace ChatInputBox {

constexpr int32_t kEditBox = 872;

int32_t LayoutFor(int32_t type);
void Reset();
ScreenHandle Setup(int32_t type);
ScreenHandle GetScreen();
void Close();
// The screen's steps.
void OnShow();
void OnUpdate();
int OnEnter(); // 0 when the screen has no edit box
void OnEscape();

} // namespace ChatInputBox
