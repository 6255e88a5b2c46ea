#pragma once
// The engine log: any number of channels, each a text file with its own level threshold, written
// one whole line per message under one process-wide lock, so lines of different threads never
// interleave. A channel's handle is its node in the channel list; any thread may write to it.
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct K_LogChannel; // the channel record: its file, the two switches and the threshold

using K_LogHandle = K_List<K_LogChannel*>::Node*;

// Creates the file (an old one is deleted, missing folders are made), writes the date line and
// the program path line, and returns the new channel; 0 when the file cannot be created or
// written, and then no channel is left behind.
K_LogHandle K_OpenLog(const char16_t* path, int32_t levelThreshold, int32_t timeStamp,
                      int32_t sourceLine);
// Closes the channel's file and removes the channel; null and unknown handles do nothing.
void K_CloseLog(K_LogHandle handle);
// One line: ["[" time "] "] message [" (" file name ", " line ")"] CR LF, with the message's
// own carriage returns and line feeds made blanks. Nothing for a null or unknown handle, a
// level above the channel's threshold, or before the first channel opened.
void K_LogWrite(K_LogHandle handle, K_String message, int32_t level, K_String file, K_String line);

// Process exit: clears the log-enabled flag and closes every channel still open.
void K_ShutdownLog();
