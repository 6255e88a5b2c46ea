#pragma once
// The window system's message boxes: after this, a box whose text went to stderr is shown on the
// desktop too, when there is one (DISPLAY or WAYLAND_DISPLAY set). A program with windows calls it
// first thing; one without windows never links the window system for its boxes.
namespace platform {

void ShowMessageBoxesOnDesktop();

} // namespace platform
