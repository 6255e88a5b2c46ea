#pragma once
// The frame's own log channel: one line per start-up and shutdown milestone, so that a run can
// be checked afterwards. Opened only when the environment variable KAIDOMAR_LOG names a file;
// otherwise every call does nothing. Main thread only.

void OpenFrameLog();
void FrameLogStep(const char* step);
