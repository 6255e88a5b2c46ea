/*
 * Collects archive members in memory and lays them out as one V2E file. The adding calls prepare a
 * member's bytes and pass it to AddPrepared, which splits the path and refuses duplicates. Build
 * then makes sorted name tables, refers to names by their index, sorts the entries, and writes
 * preamble, header, two copies of the entry table, the name tables, two empty index arrays and the
 * member bytes. CompareNames underlies the duplicate check, the sorting and the index search, so
 * these must keep using the same order.
 */
#include "formats/V2EWriter.h"

#include "formats/DclImplode.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Unicode.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace v2e_writer {

constexpr uint32_t kVersion = 6;
constexpr uint32_t kNoName = 0xFFFFFFFF;
// Eight words: version, entry count, record count and five zeros. Build computes offsets from this
// and the next size, so they must change together with what it writes.
constexpr size_t kHeaderSize = 32;
// Six words and two 64-bit values.
constexpr size_t kEntrySize = 40;
// The head at the front of a compressed block. It is part of a member's bytes but is not counted
// in its stored size.
constexpr size_t kBlockHeadSize = 12;

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutQuad(std::vector<uint8_t>& out, uint64_t value) {
    PutWord(out, uint32_t(value));
    PutWord(out, uint32_t(value >> 32));
}

// The string is sized without a terminator, but the converter is given one unit more, the slot
// where std::u16string keeps its own closing zero.
std::u16string ToUtf16(const std::string& text) {
    std::u16string out(K_Utf8ToUtf16Length(text.data(), text.size()), u'\0');
    K_Utf8ToUtf16(text.data(), text.size(), out.data(), out.size() + 1);
    return out;
}

// The order the engine's name tables are searched in: K_String::Compare with case folding on.
int CompareNames(const std::u16string& a, const std::u16string& b) {
    // Case sensitivity is a setting shared by K_String comparisons, not an argument, so the
    // previous value is put back before returning. Otherwise later comparisons elsewhere would
    // change behaviour.
    K_String left, right;
    left.SetWide(a.c_str());
    right.SetWide(b.c_str());
    const int previous = K_String::SetCaseSensitive(0);
    const int order = left.Compare(right);
    K_String::SetCaseSensitive(previous);
    return order;
}

// A sorted table of distinct names (case-insensitively distinct; the first spelling stays).
std::vector<std::u16string> SortedUnique(std::vector<std::u16string> names) {
    // The sort has to be stable: for "Data" added before "data" the two compare equal, stay in
    // that order, and the loop below keeps "Data".
    std::stable_sort(
        names.begin(), names.end(),
        [](const std::u16string& a, const std::u16string& b) { return CompareNames(a, b) < 0; });
    std::vector<std::u16string> unique;
    for (const std::u16string& name : names)
        if (unique.empty() || CompareNames(unique.back(), name) != 0) unique.push_back(name);
    return unique;
}

// The table must come from SortedUnique and contain the name in some spelling. For a name that is
// absent the result is merely the place where it would be inserted, possibly one past the end.
uint32_t IndexOf(const std::vector<std::u16string>& table, const std::u16string& name) {
    auto at = std::lower_bound(
        table.begin(), table.end(), name,
        [](const std::u16string& a, const std::u16string& b) { return CompareNames(a, b) < 0; });
    return uint32_t(at - table.begin());
}

// The smaller of the two literal modes, as a whole block (head included); *stored when neither
// beats the raw bytes.
bool PackBest(const uint8_t* data, size_t size, std::vector<uint8_t>& block, bool* stored) {
    // The dictionary size is chosen from the input size once, so both attempts differ only in
    // their literal mode.
    const int bits = DclDictionaryBitsFor(size);
    std::vector<uint8_t> ascii;
    bool asciiStored = false;
    if (!DclMakeCompressedBlock(data, size, DclLiteralMode::Binary, bits, block, stored) ||
        !DclMakeCompressedBlock(data, size, DclLiteralMode::Ascii, bits, ascii, &asciiStored))
        return false;
    // On a tie the binary form stays. The stored flag has to move along with the block it
    // describes.
    if (ascii.size() < block.size()) {
        block.swap(ascii);
        *stored = asciiStored;
    }
    return true;
}

// A name table before packing: the name count, the byte size of the strings, then zero-terminated
// UTF-16LE text. The single name "ab" gives 1, 6 and the bytes 61 00 62 00 00 00.
std::vector<uint8_t> NameBlock(const std::vector<std::u16string>& names) {
    std::vector<uint8_t> strings;
    for (const std::u16string& name : names) {
        for (char16_t unit : name) {
            strings.push_back(uint8_t(unit));
            strings.push_back(uint8_t(unit >> 8));
        }
        strings.push_back(0);
        strings.push_back(0);
    }
    std::vector<uint8_t> block;
    PutWord(block, uint32_t(names.size()));
    PutWord(block, uint32_t(strings.size()));
    block.insert(block.end(), strings.begin(), strings.end());
    return block;
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

} // namespace v2e_writer

V2EWriter::V2EWriter() : m_Preamble("Kaidomar V2E data archive\r\n\x1A") {}

void V2EWriter::SetPreamble(const std::string& preamble) {
    // Whatever text is given, the preamble ends up holding at least one 0x1A byte; one is appended
    // only if the text has none.
    m_Preamble = preamble;
    if (m_Preamble.find('\x1A') == std::string::npos) m_Preamble.push_back('\x1A');
}

bool V2EWriter::AddMember(const std::string& path, const uint8_t* data, size_t size,
                          V2EStorage storage, std::string* error) {
    // Both sizes of an entry are 32-bit fields, so a larger member could not be described.
    if (size > UINT32_MAX) {
        v2e_writer::SetError(error, path + ": 4 GB or larger, too big for an archive member");
        return false;
    }
    Member member{};
    member.unpackedSize = uint32_t(size);
    // An empty member skips compression and is added as a plain entry with both sizes 0.
    if (storage == V2EStorage::Compressed && size > 0) {
        std::vector<uint8_t> block;
        bool stored = true;
        if (!v2e_writer::PackBest(data, size, block, &stored)) {
            v2e_writer::SetError(error, path + ": could not be compressed");
            return false;
        }
        // A packed size equal to the unpacked size reads as stored data: PackBest keeps only
        // strictly smaller streams, and anything else becomes a plain stored entry.
        if (!stored) {
            member.compressed = true;
            // For a block of 112 bytes the entry records 100, yet all 112 are kept and written.
            member.storedSize = uint32_t(block.size() - v2e_writer::kBlockHeadSize);
            member.bytes.swap(block);
            return AddPrepared(path, std::move(member), error);
        }
    }
    // Reached when plain storage was asked for, when the member is empty, or when compression did
    // not make it smaller.
    member.storedSize = uint32_t(size);
    member.bytes.assign(data, data + size);
    return AddPrepared(path, std::move(member), error);
}

// Takes bytes already in their archive form. A compressed entry must include its 12-byte head, so
// fewer bytes are refused; the unpacked size is recorded as given and not compared with the data.
bool V2EWriter::AddRawEntry(const std::string& path, bool compressed, uint32_t unpackedSize,
                            const std::vector<uint8_t>& bytes, std::string* error) {
    if (bytes.size() > UINT32_MAX || (compressed && bytes.size() < v2e_writer::kBlockHeadSize)) {
        v2e_writer::SetError(error, path + ": bad raw entry size");
        return false;
    }
    Member member{};
    member.compressed = compressed;
    member.unpackedSize = unpackedSize;
    member.storedSize =
        uint32_t(compressed ? bytes.size() - v2e_writer::kBlockHeadSize : bytes.size());
    member.bytes = bytes;
    return AddPrepared(path, std::move(member), error);
}

// Common end of both adding calls. The path is split at its last backslash: "a\b\c.txt" has
// directory "a\b" and file name "c.txt". A forward slash is an ordinary character here.
bool V2EWriter::AddPrepared(const std::string& path, Member member, std::string* error) {
    const std::u16string wide = v2e_writer::ToUtf16(path);
    const size_t slash = wide.rfind(u'\\');
    // Kept apart from the directory text because "\c.txt" has a directory with an empty name,
    // while "c.txt" has none; the two count as different members.
    member.hasDirectory = slash != std::u16string::npos;
    member.directory = member.hasDirectory ? wide.substr(0, slash) : std::u16string();
    member.fileName = member.hasDirectory ? wide.substr(slash + 1) : wide;
    if (member.fileName.empty()) {
        v2e_writer::SetError(error, "\"" + path + "\": a member path needs a file name");
        return false;
    }
    // Compares with every earlier member, so adding takes longer as the archive grows. Build
    // relies on the result: no two entries share both directory and file name.
    for (const Member& other : m_Members) {
        if (other.hasDirectory == member.hasDirectory &&
            v2e_writer::CompareNames(other.directory, member.directory) == 0 &&
            v2e_writer::CompareNames(other.fileName, member.fileName) == 0) {
            v2e_writer::SetError(error, "\"" + path +
                                            "\": the archive already has a member of that name "
                                            "(names are compared without regard to case)");
            return false;
        }
    }
    m_Members.push_back(std::move(member));
    return true;
}

// Output is assembled only after everything that can fail, so on failure the vector is left empty.
bool V2EWriter::Build(std::vector<uint8_t>& out, std::string* error) const {
    out.clear();
    std::vector<std::u16string> directories, fileNames;
    for (const Member& member : m_Members) {
        // Members without a directory add nothing to the directory table; their entries carry
        // kNoName instead of an index.
        if (member.hasDirectory) directories.push_back(member.directory);
        fileNames.push_back(member.fileName);
    }
    directories = v2e_writer::SortedUnique(std::move(directories));
    fileNames = v2e_writer::SortedUnique(std::move(fileNames));

    struct Placed {
        uint32_t directory;
        uint32_t fileName;
        const Member* member;
    };
    // Entries point into m_Members, which stays unchanged throughout this const method.
    std::vector<Placed> entries;
    for (const Member& member : m_Members)
        entries.push_back({member.hasDirectory ? v2e_writer::IndexOf(directories, member.directory)
                                               : v2e_writer::kNoName,
                           v2e_writer::IndexOf(fileNames, member.fileName), &member});
    // Entries are looked up by binary search on (directory, file name), both unsigned: entries
    // without a directory (0xFFFFFFFF) come last.
    std::sort(entries.begin(), entries.end(), [](const Placed& a, const Placed& b) {
        // The table indexes follow CompareNames order, so comparing these numbers orders entries
        // by name without comparing text again.
        return a.directory != b.directory ? a.directory < b.directory : a.fileName < b.fileName;
    });

    std::vector<uint8_t> tables;
    for (const std::vector<std::u16string>* names : {&directories, &fileNames}) {
        const std::vector<uint8_t> raw = v2e_writer::NameBlock(*names);
        std::vector<uint8_t> block;
        bool stored = false;
        if (!v2e_writer::PackBest(raw.data(), raw.size(), block, &stored)) {
            v2e_writer::SetError(error, "the name tables could not be compressed");
            return false;
        }
        // Sets A and B carry the same names.
        tables.insert(tables.end(), block.begin(), block.end());
        tables.insert(tables.end(), block.begin(), block.end());
    }
    // Directory names A, directory names B, file names A, file names B: the loop above wrote
    // directories twice, then file names twice, which is that order.

    const uint64_t entryTables = 2 * uint64_t(entries.size()) * v2e_writer::kEntrySize;
    // Offsets count from the start of the file, preamble included, and the final 8 are the two
    // empty index arrays. With the default 28-byte preamble and two entries, the first member
    // begins at 28 + 32 + 160 + 8 = 228 plus the size of the name tables.
    uint64_t offset = m_Preamble.size() + v2e_writer::kHeaderSize + entryTables + tables.size() + 8;

    std::vector<uint8_t> entryTable;
    for (const Placed& placed : entries) {
        const Member& member = *placed.member;
        v2e_writer::PutWord(entryTable, member.compressed ? 1 : 0);
        v2e_writer::PutWord(entryTable, placed.directory);
        v2e_writer::PutWord(entryTable, placed.fileName);
        v2e_writer::PutWord(entryTable, member.unpackedSize);
        v2e_writer::PutWord(entryTable, member.storedSize);
        v2e_writer::PutWord(entryTable, 0);
        v2e_writer::PutQuad(entryTable, offset);
        v2e_writer::PutQuad(entryTable, 0);
        // Advances by the bytes really written, head included, and not by the stored size, which
        // would fall 12 short after each compressed member.
        offset += member.bytes.size();
    }

    out.assign(m_Preamble.begin(), m_Preamble.end());
    v2e_writer::PutWord(out, v2e_writer::kVersion);
    v2e_writer::PutWord(out, uint32_t(entries.size()));
    v2e_writer::PutWord(out, 0); // records
    for (int i = 0; i < 5; ++i) v2e_writer::PutWord(out, 0);
    // The entry table is written twice with the same content, so both copies point to the same
    // member data.
    out.insert(out.end(), entryTable.begin(), entryTable.end());
    out.insert(out.end(), entryTable.begin(), entryTable.end());
    out.insert(out.end(), tables.begin(), tables.end());
    v2e_writer::PutWord(out, 0); // index array A: empty
    v2e_writer::PutWord(out, 0); // index array B: empty
    // Must follow the same order as the loop that assigned the offsets, with nothing between the
    // members.
    for (const Placed& placed : entries)
        out.insert(out.end(), placed.member->bytes.begin(), placed.member->bytes.end());
    return true;
}

bool V2EWriter::WriteFile(const std::string& nativePath, std::string* error) const {
    std::vector<uint8_t> bytes;
    // Building comes before opening, so a failed build leaves an existing file at this path
    // untouched.
    if (!Build(bytes, error)) return false;
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file) {
        v2e_writer::SetError(error, nativePath + ": cannot be created");
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing can report a write error that buffering had held back, so its result counts too, and
    // it runs even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        v2e_writer::SetError(error, nativePath + ": could not be written");
        return false;
    }
    return true;
}
