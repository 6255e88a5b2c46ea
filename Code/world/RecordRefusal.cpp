/*
 * Turns a failed record read into a refusal report: the field reader passes its failures to the
 * reporter, which picks the name.
 */
#include "world/RecordRefusal.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <string>

void ReportRecordRefusal(const K_File& file, const char* check, int64_t offset) {
    K_String path;
    if (file.GetPath(path)) {
        K_ReportRefusal(path, check, offset);
        return;
    }
    K_ReportRefusal("record", check, offset);
}

int ReadRecordField(K_File& file, void* pField, uint32_t bytes, const char* what) {
    // Taken before the read, so the report gives the field's start.
    const int64_t offset = file.Tell();
    if (file.Read(pField, bytes, 1)) return 1;
    const std::string check = std::string(what) + " truncated";
    ReportRecordRefusal(file, check.c_str(), offset);
    return 0;
}
