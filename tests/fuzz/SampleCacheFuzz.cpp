// Arbitrary calls into the sound-effect player's sample cache with sound files whose sizes and
// bytes come from the input: budgets, files written (and rewritten after they were registered,
// shorter, longer or missing), registrations, acquisitions, releases and clears. A copy handed
// out holds exactly the file's bytes of the size registered and keeps them until released; the
// arena's blocks always cover the arena; the references the cache counts are the ones held;
// nothing may read or write out of bounds or leak.
#include "FuzzScratchFile.h"
#include "k_standard/K_String.h"
#include "sound/SampleCache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sample_cache_fuzz {

constexpr int kFiles = 4;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Files {
    FuzzScratchFile files[kFiles] = {FuzzScratchFile("samplecachefuzz-0"),
                                     FuzzScratchFile("samplecachefuzz-1"),
                                     FuzzScratchFile("samplecachefuzz-2"),
                                     FuzzScratchFile("samplecachefuzz-3")};
    FuzzScratchFile missing{"samplecachefuzz-missing"};
    Files() { std::remove(missing.NativePath().c_str()); }
};

struct Held {
    SampleEntry* entry;
    const uint8_t* data;
    std::string bytes;
};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint32_t U16() { return U8() | uint32_t(U8()) << 8; }
};

void CheckBlocks(const SampleCache& cache) {
    uint32_t offset = 0;
    for (auto* node = cache.GetBlocks().GetHeadNode(); node; node = node->m_pNext) {
        Check(node->m_Data.m_Offset == offset && node->m_Data.m_Size > 0);
        offset += node->m_Data.m_Size;
    }
    Check(offset == cache.GetBudget());
}

} // namespace sample_cache_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sample_cache_fuzz;
    static Files s_Files;
    // What each file holds now (empty for a file that is missing).
    std::string contents[kFiles];
    for (int k = 0; k < kFiles; ++k) s_Files.files[k].Write(nullptr, 0);
    SampleCache cache;
    Reader in{data, size};
    cache.Init(in.U16());
    SampleEntry* entries[kFiles] = {};
    std::vector<Held> held;
    while (in.at < size) {
        const uint8_t op = in.U8();
        const int k = (op >> 4) % kFiles;
        switch (op % 7) {
        case 0:
            if (held.empty()) cache.Init(in.U16() * 4u);
            else Check(cache.Init(in.U16()) == 0); // held copies stay where they are
            break;
        case 1: {
            // A file of up to 4 KB, each byte its own.
            const uint32_t length = in.U16() % 4096;
            const uint8_t seed = in.U8();
            std::string bytes(length, '\0');
            for (uint32_t i = 0; i < length; ++i) bytes[i] = char(uint8_t(seed + i * 7));
            s_Files.files[k].Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            contents[k] = bytes;
            break;
        }
        case 2:
            if (SampleEntry* entry = cache.Register(s_Files.files[k].EnginePath())) {
                Check(!entries[k] || entries[k] == entry); // one entry per file
                entries[k] = entry;
            }
            break;
        case 3:
            Check(cache.Register(s_Files.missing.EnginePath()) == nullptr);
            break;
        case 4: {
            SampleEntry* entry = entries[k];
            const uint8_t* copy = nullptr;
            uint32_t length = 0;
            const uint32_t misses = cache.GetMisses();
            if (entry && cache.Acquire(entry, copy, length)) {
                Check(copy && length == entry->m_Size && length > 0);
                const std::string bytes(reinterpret_cast<const char*>(copy), length);
                // A copy made now is the file as it is; one kept from before is the file as
                // it was when copied, so only its size is known.
                if (cache.GetMisses() != misses) Check(bytes == contents[k].substr(0, length));
                held.push_back({entry, copy, bytes});
            }
            break;
        }
        case 5:
            if (!held.empty()) {
                const size_t pick = in.U8() % held.size();
                const Held h = held[pick];
                // A copy keeps its bytes while it is referenced.
                Check(std::string(reinterpret_cast<const char*>(h.data), h.bytes.size()) == h.bytes);
                Check(cache.Release(h.entry) == 1);
                held.erase(held.begin() + long(pick));
            }
            break;
        default:
            if (held.empty()) {
                Check(cache.Clear() == 1);
                for (SampleEntry*& entry : entries) entry = nullptr;
            } else {
                Check(cache.Clear() == 0);
            }
            break;
        }
        CheckBlocks(cache);
        Check(cache.CountReferences() == held.size());
    }
    for (const Held& h : held) {
        Check(std::string(reinterpret_cast<const char*>(h.data), h.bytes.size()) == h.bytes);
        Check(cache.Release(h.entry) == 1);
    }
    Check(cache.CountReferences() == 0 && cache.Clear() == 1);
    return 0;
}
