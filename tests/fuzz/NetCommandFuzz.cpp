// Arbitrary bytes split as one player's received command area, with an executor on every id
// that checks what the splitter hands it: a whole record of a known id whose payload passed the
// checks. A refused area reports why; nothing may read out of bounds.
#include "k_standard/K_Refusal.h"
#include "net/NetCommands.h"

#include <cstdint>
#include <cstdlib>

namespace {

const uint8_t* s_pEnd = nullptr;

int CheckedExecutor(const uint8_t* pRecord, int sender) {
    const uint32_t id = (uint32_t(pRecord[0]) | uint32_t(pRecord[1]) << 8) & kNetCommandIdMask;
    const uint32_t size = GetNetCommandSize(id);
    if (!size || pRecord + size > s_pEnd || sender != 3) std::abort();
    if (CheckNetCommandRecord(id, pRecord)) std::abort();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NetCommands* s_pCommands = [] {
        NetCommands* p = new NetCommands;
        for (uint32_t id = 0; id < kNetCommandCount; ++id) p->SetExecutor(id, CheckedExecutor);
        p->SetSender(3);
        return p;
    }();
    s_pEnd = data + size;
    K_ClearLastRefusal();
    if (!s_pCommands->ExecuteCommandArea(data, uint32_t(size), "fuzz", 0) &&
        K_GetLastRefusal().empty())
        std::abort();
    return 0;
}
