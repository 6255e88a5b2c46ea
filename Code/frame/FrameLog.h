#pragma once
// The frame's own log channel: one line per start-up and shutdown milestone, so that a run can
// be checked afterwards. Opened only when the environment variable KAIDOMAR_LOG names a file;
// otherwise every milestone call does nothing. Every refusal of a data file (why a reader did
// not take it) goes to that log as well and always to stderr. Main thread only.

void OpenFrameLog();
void FrameLogStep(const char* step);
