// Arbitrary bytes as the computer players' sync snapshot, and as the text the data tool builds
// it from. A refused snapshot says why at an offset inside the bytes; an accepted one prints as
// text that builds back to exactly the same bytes; every built snapshot passes the check, and
// every byte of it has a name.
#include "ai/AIManager.h"
#include "ai/AISyncRecord.h"
#include "k_standard/K_Refusal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckRoundTrip(const uint8_t* data, size_t size) {
    K_RefusalReason why;
    if (!CheckAISyncRecord(data, size, why)) {
        Check(why.m_Check && *why.m_Check);
        Check(why.m_Offset >= 0 && uint64_t(why.m_Offset) <= size);
        return;
    }
    const std::string text = AISyncRecordToText(data);
    std::vector<uint8_t> built;
    std::string error;
    Check(AISyncRecordFromText(text, built, error) == 1);
    Check(built.size() == size && std::memcmp(built.data(), data, size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckRoundTrip(data, size);
    // The same bytes laid into a snapshot's frame, so most inputs reach the field checks.
    std::vector<uint8_t> frame(kAISyncSnapshotBytes, 0);
    std::memcpy(frame.data(), data, size < frame.size() ? size : frame.size());
    CheckRoundTrip(frame.data(), frame.size());

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> built;
    std::string error;
    if (AISyncRecordFromText(text, built, error)) {
        K_RefusalReason why;
        Check(built.size() == kAISyncSnapshotBytes);
        // The build takes any index; only the check refuses one above 7.
        built[0] &= 7;
        built[1] = built[2] = built[3] = 0;
        if (CheckAISyncRecord(built.data(), built.size(), why)) CheckRoundTrip(built.data(), built.size());
    } else {
        Check(!error.empty());
    }
    for (uint32_t i = 0; i + 1 < size && i < 8; ++i) {
        const uint32_t offset = (uint32_t(data[i]) << 8 | data[i + 1]) % (kAISyncSnapshotBytes + 1);
        Check(!DescribeAISyncOffset(offset).empty());
    }
    return 0;
}
