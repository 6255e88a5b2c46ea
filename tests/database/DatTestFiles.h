#pragma once
// Fixtures of the database tests: data files made by the project's own writer in a temporary
// folder, and rows filled with values that tell every field apart.
#include "formats/DatWriter.h"
#include "support/TempDir.h"

#include "k_standard/K_String.h"

#include <cstring>
#include <string>
#include <vector>

namespace dat_test {

// Writes the bytes as a file in the folder and gives its engine path.
inline K_String WriteDatFile(const testing_support::TempDir& dir, const std::vector<uint8_t>& bytes,
                             const std::string& name = "Kaidomar.Dat") {
    dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    K_String path;
    path.SetWide(dir.Engine(name).c_str());
    return path;
}

inline std::vector<uint8_t> EmptyDatBytes() {
    DatWriter writer;
    DatAddEmptyTables(writer);
    return writer.Build();
}

inline std::string Text(const K_String& s) {
    const char* narrow = s.GetNarrow();
    return narrow ? narrow : "";
}

inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}
inline uint64_t ReadU64(const std::vector<uint8_t>& bytes, size_t at) {
    return ReadU32(bytes, at) | uint64_t(ReadU32(bytes, at + 4)) << 32;
}
inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Where the parts of a file written by DatWriter sit.
inline uint64_t DirectoryPosition(const std::vector<uint8_t>& bytes) {
    return ReadU64(bytes, 12);
}
inline uint64_t TablePosition(const std::vector<uint8_t>& bytes, uint32_t entry) {
    const uint64_t directory = DirectoryPosition(bytes);
    const uint32_t count = ReadU32(bytes, directory);
    return ReadU64(bytes, directory + 4 + 8 * count + 8 * entry);
}

// Gives field n of a row a value that depends on seed and n: the id first, then int
// seed*1000+n, float that + 0.25, string "s<seed>_<n>" (empty for every seventh field, to cover
// the 5-byte empty form), byte (seed + n) & 255. CheckVisitor replays the same values and counts
// the fields that differ.
class FillVisitor : public DatVisitor<FillVisitor> {
public:
    FillVisitor(int seed, int32_t id) : m_Seed(seed), m_Id(id) {}
    void Int32(const char*, int32_t& v, int = -1) { v = IntAt(m_Field++); }
    void UInt32(const char*, uint32_t& v, int = -1) { v = uint32_t(IntAt(m_Field++)); }
    void Float(const char*, float& v, int = -1) { v = float(IntAt(m_Field++)) + 0.25f; }
    void Fixed(const char*, int32_t& v, int = -1) { v = IntAt(m_Field++) * 65536; }
    void Byte(const char*, uint8_t& v, int = -1) { v = ByteAt(m_Field++); }
    void String(const char*, K_String& v, int = -1) {
        const std::string text = TextAt(m_Field++);
        if (text.empty())
            v.Release();
        else
            v.SetNarrow(text.c_str());
    }

    int32_t IntAt(int field) const { return field == 0 ? m_Id : m_Seed * 1000 + field; }
    uint8_t ByteAt(int field) const { return uint8_t(m_Seed + field); }
    std::string TextAt(int field) const {
        if (field % 7 == 6) return std::string();
        std::string text(1, 's');
        ((text += std::to_string(m_Seed)) += '_') += std::to_string(field);
        return text;
    }

private:
    int m_Seed;
    int32_t m_Id;
    int m_Field = 0;
};

class CheckVisitor : public DatVisitor<CheckVisitor> {
public:
    CheckVisitor(int seed, int32_t id) : m_Values(seed, id) {}
    void Int32(const char*, int32_t& v, int = -1) { Count(v == m_Values.IntAt(m_Field++)); }
    void UInt32(const char*, uint32_t& v, int = -1) {
        Count(v == uint32_t(m_Values.IntAt(m_Field++)));
    }
    void Float(const char*, float& v, int = -1) {
        Count(v == float(m_Values.IntAt(m_Field++)) + 0.25f);
    }
    void Fixed(const char*, int32_t& v, int = -1) { Count(v == m_Values.IntAt(m_Field++) * 65536); }
    void Byte(const char*, uint8_t& v, int = -1) { Count(v == m_Values.ByteAt(m_Field++)); }
    void String(const char*, K_String& v, int = -1) {
        Count(Text(v) == m_Values.TextAt(m_Field++));
    }

    int m_Fields = 0;
    int m_Wrong = 0;

private:
    void Count(bool same) {
        ++m_Fields;
        if (!same) ++m_Wrong;
    }
    FillVisitor m_Values;
    int m_Field = 0;
};

} // namespace dat_test
