#pragma once
// The world's record readers report a refusal as the file's path (or "record" for a file without
// one), the failed check and the byte offset where the refused field starts.
#include <cstdint>

class K_File;

void ReportRecordRefusal(const K_File& file, const char* check, int64_t offset);

// Reads one field of `bytes` bytes; on a short read reports "<what> truncated" at the field's
// offset and returns 0.
int ReadRecordField(K_File& file, void* pField, uint32_t bytes, const char* what);
