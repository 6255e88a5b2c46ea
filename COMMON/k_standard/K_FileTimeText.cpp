// The last-write time of a disk file as date or time text (declared with the file operations).
#include "k_standard/K_File.h"
#include "k_standard/K_Time.h"

namespace kfiletimetext_internal {
namespace {

// The file's last write as a UTC calendar time; 0 for archive members and on failure.
int GetFileSystemTime(const char16_t* path, SYSTEMTIME* time) {
    if (!path) return 0;
    uint64_t fileTime = K_GetFileTime(path);
    return fileTime && K_FileTimeToSystemTime(fileTime, time);
}

} // namespace
} // namespace kfiletimetext_internal

int K_GetFileDateText(const char16_t* path, int type, K_String& out) {
    SYSTEMTIME time{};
    if (!kfiletimetext_internal::GetFileSystemTime(path, &time)) return 0;
    out = K_FormatDate(type, time);
    return 1;
}

int K_GetFileTimeText(const char16_t* path, int type, K_String& out) {
    SYSTEMTIME time{};
    if (!kfiletimetext_internal::GetFileSystemTime(path, &time)) return 0;
    out = K_FormatTime(type, time);
    return 1;
}
