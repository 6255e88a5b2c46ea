#pragma once
// Why a reader refused its input. Every refusal of a file, archive, member, table, record or
// packet reports one line naming the source, the check that failed and the byte offset where it
// failed, so a modder with a broken data file learns what is wrong without a debugger. The
// readers keep returning 1 or 0; the line goes to the log channel set here (the program's log)
// and to one sink (kdata prints it on stderr). The last line of each thread is kept for tests.
#include "k_standard/K_Log.h"

#include <cstdint>
#include <string>

using K_RefusalSink = void (*)(const char* line); // UTF-8, no line break

class K_File;

// Why a record reader that does not know its source refused: the caller names the source.
struct K_RefusalReason {
    const char* m_Check = nullptr; // a static text
    int64_t m_Offset = -1;
};

// "<source>: <check> (offset <offset>)"; a negative offset is left out (no byte position, such as
// a file that cannot be opened). source and check are UTF-8.
void K_ReportRefusal(const char* source, const char* check, int64_t offset);
void K_ReportRefusal(const K_String& source, const char* check, int64_t offset);
// The same with the check formatted printf-style (cut at 320 bytes): source, offset, format.
void K_ReportRefusalFormat(const K_String& source, int64_t offset, const char* format, ...)
    K_PRINTF_FORMAT(3, 4);
void K_ReportRefusal(const K_File& file, const char* check, int64_t offset); // its open path
void K_ReportRefusal(const K_String& source, const K_RefusalReason& reason);

void K_SetRefusalLog(K_LogHandle handle);  // null: no log channel
void K_SetRefusalSink(K_RefusalSink sink); // null: no sink
// At most this many lines a second reach the log and the sink (0, the default: all of them), so a
// flood of bad datagrams cannot flood the terminal and the log file. The first line of a later
// second says how many were left out before it: "<N> refusal lines left out".
void K_SetRefusalRateLimit(uint32_t linesPerSecond);

// The last line reported on this thread ("" after K_ClearLastRefusal or before any).
const std::string& K_GetLastRefusal();
void K_ClearLastRefusal();
