// Arbitrary bytes read as a screen layout. Anything may be refused, but nothing may read or
// write out of bounds, leak or hang; a refusal names its check and an offset inside the input,
// and a layout that is read writes back to exactly its bytes.
#include "formats/LayoutWriter.h"
#include "k_standard/K_Refusal.h"
#include "screens/LayoutFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    LayoutFile file;
    K_RefusalReason why;
    if (file.Read(data, size, &why)) {
        for (uint32_t list = 0; list < LayoutFile::kListCount; ++list)
            for (const LayoutRecord& record : file.m_Lists[list])
                if (record.m_Values.size() != LayoutFile::Schema(list).size()) std::abort();
        const std::vector<uint8_t> rebuilt = LayoutWriter::Build(file);
        if (rebuilt.size() != size || (size && std::memcmp(rebuilt.data(), data, size))) std::abort();
    } else if (!why.m_Check || why.m_Offset < 0 || uint64_t(why.m_Offset) > size) {
        std::abort();
    }
    return 0;
}
