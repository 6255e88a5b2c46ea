/*
 * Reads scalars, strings, bit sets and boxes through a K_File, with the scalars built on one
 * bounded primitive. F32 and I32 decode through U32, and U32 through Bytes, so a single length
 * check covers them. A failed read ends in RefuseAt, whose constant 0 travels back as the caller's
 * own result. Strings can also be copied raw into a list shared by all readers.
 */
#include "models/ModelFileReader.h"

#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Refusal.h"

namespace {
const K_File* s_pKeptFile = nullptr;
std::vector<std::vector<uint8_t>>* s_pKeptStrings = nullptr;
} // namespace

ModelFileReader::ModelFileReader(K_File& file, const char* what) : m_File(file), m_What(what) {}

// Both pointers are set together or cleared together, so String needs to test just the list. They
// are static and borrowed: the list must stay alive until keeping is turned off.
void ModelFileReader::KeepStoredStrings(const K_File* file, std::vector<std::vector<uint8_t>>* kept) {
    s_pKeptFile = kept ? file : nullptr;
    s_pKeptStrings = file ? kept : nullptr;
}

int64_t ModelFileReader::Tell() const {
    return m_File.Tell();
}

uint64_t ModelFileReader::Left() const {
    // A negative size or a position past the end gives 0, so the subtraction cannot wrap to a huge
    // unsigned value. Size 100 at position 40 leaves 60.
    const int64_t size = m_File.GetSize();
    const int64_t at = m_File.Tell();
    return size < 0 || at > size ? 0 : uint64_t(size - at);
}

int ModelFileReader::RefuseAt(const char* check, int64_t offset) {
    K_String path;
    if (m_File.GetPath(path)) {
        K_ReportRefusal(path, check, offset);
    } else {
        K_ReportRefusal(m_What, check, offset);
    }
    return 0;
}

int ModelFileReader::Refuse(const char* check) {
    return RefuseAt(check, Tell());
}

int ModelFileReader::Bytes(void* out, uint32_t count, const char* check) {
    if (count == 0) return 1;
    if (Left() < count) return Refuse(check);
    return m_File.Read(out, 1, count) ? 1 : Refuse(check);
}

int ModelFileReader::U32(uint32_t& out, const char* check) {
    uint8_t b[4];
    if (!Bytes(b, 4, check)) return 0;
    // Lowest byte first whatever the host's order: 01 02 00 00 gives 513.
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return 1;
}

int ModelFileReader::I32(int32_t& out, const char* check) {
    uint32_t value;
    if (!U32(value, check)) return 0;
    out = int32_t(value);
    return 1;
}

int ModelFileReader::F32(float& out, const char* check) {
    uint32_t bits;
    if (!U32(bits, check)) return 0;
    static_assert(sizeof(float) == 4);
    __builtin_memcpy(&out, &bits, 4);
    return 1;
}

int ModelFileReader::Floats(float* out, uint32_t count, const char* check) {
    // Checked for the whole run first, so a count that is too large is refused before a single
    // float is written.
    if (!Fits(count, 4, check)) return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!F32(out[i], check)) return 0;
    return 1;
}

int ModelFileReader::String(K_String& out, const char* check) {
    // Taken before the read, so a refusal points at the start of the string and not at where it
    // broke off.
    const int64_t at = Tell();
    if (!out.Read(m_File)) return RefuseAt(check, at);
    if (s_pKeptStrings && &m_File == s_pKeptFile) {
        const int64_t end = Tell();
        std::vector<uint8_t> stored(size_t(end - at));
        // Goes back over the bytes just consumed, then returns to the end so the next read carries
        // on as if nothing was kept.
        if (!m_File.Seek(at) || (!stored.empty() && !m_File.Read(stored.data(), uint32_t(stored.size()), 1)) ||
            !m_File.Seek(end))
            return RefuseAt(check, at);
        s_pKeptStrings->push_back(std::move(stored));
    }
    return 1;
}

int ModelFileReader::BitSet(K_BitArray& out, const char* check) {
    const int64_t at = Tell();
    if (!out.Read(m_File)) return RefuseAt(check, at);
    return 1;
}

int ModelFileReader::OptionalBitSet(K_BitArray& out, const char* check) {
    // Emptied first, so a set that is being reused does not keep old bits when the flag is 0.
    out.Free();
    uint32_t present;
    if (!U32(present, check)) return 0;
    return present ? BitSet(out, check) : 1;
}

int ModelFileReader::Box(K_OrientedBox& out, const char* check) {
    if (Left() < K_OrientedBox::kRecordSize) return Refuse(check);
    return out.Read(m_File) ? 1 : Refuse(check);
}

int ModelFileReader::Skip(uint64_t bytes, const char* check) {
    if (Left() < bytes) return Refuse(check);
    return m_File.SeekRelative(int64_t(bytes)) ? 1 : Refuse(check);
}

int ModelFileReader::Fits(uint64_t count, uint64_t minBytes, const char* check) {
    // Both factors are below 2^32 in every caller, so the product cannot wrap.
    if (count * minBytes > Left()) return Refuse(check);
    return 1;
}
