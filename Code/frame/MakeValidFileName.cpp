/*
 * Strips the forbidden characters from the caller's string in place, one kind at a time, and then
 * cuts what is left, so the length limit applies to the cleaned name.
 */
#include "frame/MakeValidFileName.h"

#include "k_standard/K_String.h"

namespace makevalidfilename_internal {
namespace {
constexpr int kMaxFileNameLength = 50;
const char16_t kRemoved[] = u"\"*./:<>?\\|"; // removed in this order
} // namespace
} // namespace makevalidfilename_internal

int MakeValidFileName(K_String& name) {
    if (name.IsEmpty()) return 0;
    const K_String empty;
    int removed = 0;
    for (const char16_t* p = makevalidfilename_internal::kRemoved; *p; ++p)
        removed += name.Replace(K_String(*p), empty);
    // A 53-character name that loses 3 characters stays whole at 50.
    if (name.GetLength() > uint32_t(makevalidfilename_internal::kMaxFileNameLength))
        name.KeepUpTo(makevalidfilename_internal::kMaxFileNameLength - 1);
    return removed;
}
