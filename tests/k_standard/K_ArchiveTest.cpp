/*
 * Builds small V2E archives in temporary folders and checks that the archive reader, its registry
 * and K_File give back what went in and refuse damaged data. In the usual path V2EWriter makes the
 * bytes, a test may overwrite words in them, TempFolder puts them on disk, EnginePath turns the
 * path into the engine's form, and K_Archive or K_ArchiveRegistry opens the result. Members are
 * then read through member nodes or through K_File. The registry is shared by the whole process,
 * so what a test opens there it must also release, or later tests would search it too.
 */
#include "k_standard/K_Archive.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_SortedStringTable.h"

#include "formats/DclImplode.h"
#include "formats/V2EWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace karchive_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The bytes of the text without a terminator, so the size of a member equals the length of its
// string.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The same size and seed give the same bytes on each call, so a test can call again for its
// expected data instead of keeping a copy. Such bytes also do not shrink when compressed.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

Bytes Repetitive(size_t size) {
    // The line is 40 bytes long; sizeof counts the terminating zero as well, so one is taken off
    // when it is appended.
    static const char kLine[] = "unit=archer hp=40 speed=3 cost=25 gold\r\n";
    Bytes bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), kLine, kLine + sizeof kLine - 1);
    // Whole lines overshoot the wanted size and are cut here: for 100 bytes, three lines make 120
    // and the last loses 20. Size 0 gives an empty result.
    bytes.resize(size);
    return bytes;
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. Each byte is widened before its shift, so
// a top byte of 0x80 or more does not land in the sign bit of an int. The caller must leave four
// bytes from the offset on.
uint32_t GetWord(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Overwrites four bytes in place, lowest first, and does not grow the vector: 0x40000000 is
// written as 00 00 00 40. The damage tests rely on the file keeping its length and its other
// offsets.
void PutWord(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Starts from 0, the start value zlib asks for, and covers the unpacked bytes, as the heads of
// compressed data expect.
uint32_t Crc(const Bytes& bytes) {
    return uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
}

// A compressed entry's data as written by hand: head {packed, unpacked, crc} then payload.
Bytes CompressedData(uint32_t packed, uint32_t unpacked, uint32_t crc, const Bytes& payload) {
    // Sized whole first: an insert past the head makes GCC 12 at -O3 warn of bounds it keeps.
    Bytes data(12 + payload.size());
    // The three words go in as given, with no check against the payload, so a case can make the
    // head contradict the bytes behind it.
    PutWord(data, 0, packed);
    PutWord(data, 4, unpacked);
    PutWord(data, 8, crc);
    std::copy(payload.begin(), payload.end(), data.begin() + 12);
    return data;
}

// Takes narrow text; K_String hands it out again in either width, through GetWide or GetNarrow.
K_String Wide(const std::string& text) {
    K_String string;
    string.SetNarrow(text.c_str());
    return string;
}

// Engine form of a native path: "/tmp/x/a" is "\tmp\x\a".
K_String EnginePath(const fs::path& native) {
    // Swaps each slash and leaves the rest of the path, letter case included, as it was.
    std::string text = native.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return Wide(text);
}

// Owns one fresh folder and deletes it with all its files on destruction. Declare it before any
// Registered that opens an archive in it, so that the archive is released before its file goes.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X in this buffer with the name it created, so the string must
        // be writable and holds the real path afterwards. Without a folder no test could run,
        // hence the abort.
        std::string pattern = (fs::temp_directory_path() / "karchive-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_Path = pattern;
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code error;
        fs::remove_all(m_Path, error);
    }
    const fs::path& Path() const { return m_Path; }

    fs::path WriteFile(const std::string& relative, const Bytes& bytes) const {
        const fs::path path = m_Path / relative;
        // The relative path may name subfolders that do not exist yet, such as
        // mount/textures/deep.
        fs::create_directories(path.parent_path());
        // Truncation lets a loop write bad.v2e again and again without a longer earlier file
        // showing through. The stream closes when the function returns, so the caller can open the
        // path at once.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    fs::path WriteArchive(const std::string& relative, const V2EWriter& writer) const {
        Bytes bytes;
        // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot stand in a
        // function that returns a path.
        EXPECT_TRUE(writer.Build(bytes));
        return WriteFile(relative, bytes);
    }

private:
    fs::path m_Path;
};

// Registry references released at the end of a test, so tests do not see each other's archives.
class Registered {
public:
    Registered() = default;
    // Opens with table set 0. A refused file leaves the node null, which tests check through
    // Node().
    explicit Registered(const fs::path& path, int nameOnly = 0)
        : m_pNode(K_ArchiveRegistry::Open(EnginePath(path), nameOnly, 0)) {}
    // Release gives the node back while references remain and null once the last is gone, so the
    // loop also drops references that a test added itself. A null node ends it at once.
    ~Registered() {
        while (K_ArchiveRegistry::Release(m_pNode)) {
        }
    }
    // Two holders of one node would each drain its references, so copying is ruled out.
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    K_ArchiveNode* Node() const { return m_pNode; }
    K_Archive* Archive() const { return K_ArchiveRegistry::GetArchive(m_pNode); }

private:
    K_ArchiveNode* m_pNode = nullptr;
};

// The whole member through the archive's own member calls; empty optional-like flag when absent.
bool ReadWholeMember(K_Archive& archive, const std::string& path, Bytes& out) {
    // A null node covers both a member that is not there and one whose data is damaged; callers
    // cannot tell the two apart here.
    K_ArchiveMemberNode* pNode = archive.OpenMember(Wide(path));
    if (!pNode) return false;
    out.assign(archive.GetMemberSize(pNode), 0);
    // One block of the member's full size. For an empty member that is a read of 0 bytes, which
    // must still answer 1.
    const int read = archive.ReadMember(pNode, out.data(), uint32_t(out.size()), 1);
    // Closed before the result is looked at, so a failed read does not leave the member open.
    archive.CloseMember(pNode);
    return read == 1;
}

// With pOnly the request goes to that one archive; without it, K_File::Open makes its own search
// over the disk and the registered archives. False stands for any failure: opening, size or read.
bool ReadThroughFile(const std::string& path, Bytes& out, K_ArchiveNode* pOnly = nullptr) {
    K_File file;
    const K_String wide = Wide(path);
    if (!(pOnly ? file.OpenIn(wide.GetWide(), pOnly) : file.Open(wide.GetWide()))) return false;
    uint32_t size = 0;
    if (!file.GetSize32(size)) return false;
    out.assign(size, 0);
    return file.Read(out.data(), size, 1) == 1;
}

// The callback gets the vector through the user pointer, since a lambda handed over as a plain
// function cannot capture it. With includeAll 0 the archive lists just the entries without a
// directory.
std::vector<std::string> ListMembers(K_Archive& archive, int includeAll) {
    std::vector<std::string> names;
    archive.ForEachMember(
        [](const char16_t* path, void* user) {
            K_String string;
            string.SetWide(path);
            static_cast<std::vector<std::string>*>(user)->push_back(string.GetNarrow());
        },
        &names, includeAll);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Sorted name tables

Bytes NameBlock(const std::vector<std::u16string>& names, int countDelta = 0) {
    // Builds a name table: a head of string count and byte size, then UTF-16 strings, low byte
    // first, each ended by a zero unit. One name "abc" makes 8 + 8 = 16 bytes with count 1 and
    // byte size 8. countDelta is added to the count alone, so the head can claim more strings than
    // follow.
    Bytes block(8);
    for (const std::u16string& name : names) {
        for (char16_t unit : name) {
            block.push_back(uint8_t(unit));
            block.push_back(uint8_t(unit >> 8));
        }
        block.push_back(0);
        block.push_back(0);
    }
    PutWord(block, 0, uint32_t(int(names.size()) + countDelta));
    PutWord(block, 4, uint32_t(block.size() - 8));
    return block;
}

TEST(KSortedStringTable, RefusesBlocksThatClaimMoreThanTheyHold) {
    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes oneName = NameBlock({u"abc"});
    Bytes bigByteSize = oneName;
    // The block is 16 bytes long and 8 follow the head, so a claim of 17 passes both.
    PutWord(bigByteSize, 4, uint32_t(bigByteSize.size() + 1));
    Bytes unterminated = oneName;
    unterminated.erase(unterminated.end() - 2, unterminated.end());
    // A byte size of 0 cannot run past the block, so this case rests on the missing terminator and
    // not on the size check.
    PutWord(unterminated, 4, 0);
    Bytes oddTail = unterminated;
    oddTail.push_back(0); // half a terminator
    const Case cases[] = {
        {"shorter than its 8-byte head", Bytes(7, 0)},
        {"byte size past the block", bigByteSize},
        {"more strings than it holds", NameBlock({u"abc", u"d"}, 1)},
        {"a huge string count", NameBlock({}, 0x7FFFFFFF)},
        {"last string without terminator", unterminated},
        {"half a terminator", oddTail},
    };
    // A refused block must leave the table empty, not half loaded: the count stays 0 and a search
    // finds nothing.
    for (const Case& c : cases) {
        K_SortedStringTable table;
        EXPECT_EQ(table.Load(c.block.data(), uint32_t(c.block.size())), 0) << c.what;
        EXPECT_EQ(table.GetCount(), 0u) << c.what;
        EXPECT_EQ(table.Find(Wide("abc")), K_SortedStringTable::kNotFound) << c.what;
    }
}

// Every size from empty to 40 names: each stored name is found at its index whatever the case of
// the request, and keys before, between and after the names are not (an empty table included).
TEST(KSortedStringTable, BinarySearchFindsEveryNameAndNothingElse) {
    // The names run naa to naz and then nba, so index 39 is nbn. They are sorted as made, which a
    // binary search needs. Going through each size from 0 to 40 meets odd and even halves and the
    // first and last slot of each table.
    for (size_t count = 0; count <= 40; ++count) {
        std::vector<std::u16string> names;
        for (size_t i = 0; i < count; ++i) {
            std::u16string name = u"n";
            name += char16_t(u'a' + i / 26);
            name += char16_t(u'a' + i % 26);
            names.push_back(name);
        }
        const Bytes block = NameBlock(names);
        K_SortedStringTable table;
        ASSERT_EQ(table.Load(block.data(), uint32_t(block.size())), 1);
        ASSERT_EQ(table.GetCount(), count);
        for (size_t i = 0; i < count; ++i) {
            K_String upper;
            upper.SetWide(names[i].c_str());
            K_String key = Wide(std::string("N") + char('A' + i / 26) + char('A' + i % 26));
            EXPECT_EQ(table.Find(key), i) << count;
            // A stored name with "_" added sorts right after that name and before the next: naa_
            // falls between naa and nab. The search must end between two neighbours without taking
            // either.
            EXPECT_EQ(table.Find(Wide(std::string(upper.GetNarrow()) + "_")),
                      K_SortedStringTable::kNotFound)
                << count;
        }
        // "a" and the empty key sort before the names, "n" is a bare prefix of them, and "nzz" and
        // "o" sort after the last.
        for (const char* missing : {"a", "n", "nzz", "o", ""})
            EXPECT_EQ(table.Find(Wide(missing)), K_SortedStringTable::kNotFound) << count;
        // The count is one past the last index, and asking for it gives null instead of reading
        // beyond the table.
        EXPECT_EQ(table.GetAt(uint32_t(count)), nullptr);
    }
}

// The engine folds to lower case before comparing, so '_' (0x5F) sorts before letters; a table
// sorted that way is searched with the process-wide case switch on or off.
TEST(KSortedStringTable, SearchIgnoresCaseWhateverTheCaseSwitch) {
    // Folded to upper case, B (0x42) would sort before _ (0x5F) and the second and third names
    // would be in the wrong order for the search.
    const Bytes block = NameBlock({u"alpha2", u"Alpha_1", u"ALPHAb", u"beta"});
    K_SortedStringTable table;
    ASSERT_EQ(table.Load(block.data(), uint32_t(block.size())), 1);
    // The switch holds for the whole process, so the old value is kept and put back for the tests
    // that follow.
    const int previous = K_String::SetCaseSensitive(1);
    EXPECT_EQ(table.Find(Wide("alpha_1")), 1u);
    EXPECT_EQ(table.Find(Wide("alphaB")), 2u);
    // SetCaseSensitive returns the value it replaces; 1 here shows that the searches left the
    // switch as it was.
    EXPECT_EQ(K_String::SetCaseSensitive(previous), 1);
    EXPECT_EQ(table.Find(Wide("BETA")), 3u);
}

// ---------------------------------------------------------------------------------------------
// Opening: a damaged archive fails as a whole

// The layout the writer produces for two members "d\a.txt" (stored, 100 bytes) and "b.bin"
// (compressed): preamble "V2E\x1A", header, two entry tables, four name blocks, index arrays.
struct Layout {
    Bytes bytes;
    size_t header = 4;
    // The 4-byte preamble and the 32-byte header put the first table at 36. Two entries of 40
    // bytes fill each table, so the second starts at 116 and the name blocks at 196. These offsets
    // hold for this preamble and two members; another member would shift them.
    size_t entriesA = 4 + 32;
    size_t entriesB = 4 + 32 + 80;
    // Found by walking the built bytes, since the length of a name block depends on how its names
    // packed.
    size_t nameBlocks[4];
    size_t indexArrays;
};

// Gives each damage test the same valid file together with the offsets of its parts. The contents
// are the same on every call, so a test can compare against RandomBytes(100, 1) and
// Repetitive(3000).
Layout MakeTwoMemberArchive() {
    V2EWriter writer;
    writer.SetPreamble("V2E\x1A");
    EXPECT_TRUE(writer.AddMember("d\\a.txt", RandomBytes(100, 1), V2EStorage::Stored));
    EXPECT_TRUE(writer.AddMember("b.bin", Repetitive(3000), V2EStorage::Compressed));
    Layout layout;
    EXPECT_TRUE(writer.Build(layout.bytes));
    size_t at = layout.entriesB + 80;
    // Each name block has a 12-byte head whose first word is the packed size, so the next block
    // starts 12 plus that many bytes further on.
    for (size_t& block : layout.nameBlocks) {
        block = at;
        at += 12 + GetWord(layout.bytes, at);
    }
    // After the fourth block come the two index array counts, where this offset points.
    layout.indexArrays = at;
    return layout;
}

TEST(KArchiveOpen, ReadsWhatTheWriterWrote) {
    TempFolder folder;
    Layout layout = MakeTwoMemberArchive();
    const fs::path path = folder.WriteFile("ok.v2e", layout.bytes);
    // The file carries two entry tables and the third argument of Open picks which one is read.
    // Both must describe the same members.
    for (int tableSet : {0, 1}) {
        K_Archive archive;
        ASSERT_EQ(archive.Open(EnginePath(path), 0, tableSet), 1);
        EXPECT_EQ(archive.GetEntryCount(), 2u);
        // d\a.txt comes first because entries without a directory stand last.
        EXPECT_EQ(ListMembers(archive, 1), (std::vector<std::string>{"d\\a.txt", "b.bin"}));
        Bytes data;
        ASSERT_TRUE(ReadWholeMember(archive, "d\\a.txt", data));
        EXPECT_EQ(data, RandomBytes(100, 1));
        ASSERT_TRUE(ReadWholeMember(archive, "b.bin", data));
        EXPECT_EQ(data, Repetitive(3000));
        K_String out;
        EXPECT_EQ(archive.GetPath(out), 1);
        EXPECT_EQ(out, EnginePath(path));
    }
}

// Each case spoils one word or byte of a valid file, and Open must refuse the whole archive,
// including for damage in a part that the chosen table set skips.
TEST(KArchiveOpen, DamagedArchivesFailAsAWhole) {
    struct Case {
        const char* what;
        std::function<void(Layout&)> damage;
        // Cases that leave this out read set 0; the one that damages the second table has to ask
        // for set 1.
        int tableSet = 0;
    };
    // Within a 40-byte entry the directory index is at 4, the file name index at 8, the stored
    // size at 16 and the data offset at 24, with its high word at 28. So entriesA + 48 is the
    // second entry's name index. The bad values are the smallest that fail where that can be done:
    // one directory makes index 1 too high, and two file names make index 2 too high.
    const Case cases[] = {
        {"no 0x1A anywhere", [](Layout& l) { l.bytes = Text("V2E archive without its mark"); }},
        {"version 5", [](Layout& l) { PutWord(l.bytes, l.header, 5); }},
        {"entry count past the file",
         [](Layout& l) { PutWord(l.bytes, l.header + 4, 0x7FFFFFFF); }},
        {"record count past the file",
         [](Layout& l) { PutWord(l.bytes, l.header + 8, 0x1000000); }},
        {"directory index past its table", [](Layout& l) { PutWord(l.bytes, l.entriesA + 4, 1); }},
        {"file-name index past its table", [](Layout& l) { PutWord(l.bytes, l.entriesA + 48, 2); }},
        {"table B damaged, set B read", [](Layout& l) { PutWord(l.bytes, l.entriesB + 8, 7); }, 1},
        {"data offset past the end",
         [](Layout& l) { PutWord(l.bytes, l.entriesA + 24, uint32_t(l.bytes.size() + 1)); }},
        {"data offset beyond 4 GB", [](Layout& l) { PutWord(l.bytes, l.entriesA + 28, 1); }},
        {"stored size past the end",
         [](Layout& l) { PutWord(l.bytes, l.entriesA + 16, 0xFFFFFF00); }},
        {"compressed data past the end",
         [](Layout& l) {
             // The second entry is b.bin, whose data ends the file, so a stored size one byte
             // larger already runs past the end.
             PutWord(l.bytes, l.entriesA + 56, GetWord(l.bytes, l.entriesA + 56) + 1);
         }},
        {"name block packed size past the end",
         [](Layout& l) { PutWord(l.bytes, l.nameBlocks[0], 0xFFFFFF00); }},
        {"name block claims 4 GB unpacked",
         [](Layout& l) { PutWord(l.bytes, l.nameBlocks[2] + 4, 0xFFFFFFF0); }},
        {"name block CRC wrong", [](Layout& l) { l.bytes[l.nameBlocks[2] + 8] ^= 1; }},
        {"skipped name block runs past the end",
         [](Layout& l) { PutWord(l.bytes, l.nameBlocks[3], 0x7FFFFFFF); }},
        {"index array count past the end",
         [](Layout& l) { PutWord(l.bytes, l.indexArrays, 0x40000000); }},
        {"index array B count past the end",
         [](Layout& l) { PutWord(l.bytes, l.indexArrays + 4, 0x40000000); }},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // Built anew for each case, so that one case's damage does not hide behind the damage of
        // another.
        Layout layout = MakeTwoMemberArchive();
        c.damage(layout);
        const fs::path path = folder.WriteFile("bad.v2e", layout.bytes);
        K_Archive archive;
        EXPECT_EQ(archive.Open(EnginePath(path), 0, c.tableSet), 0) << c.what;
        // After the refusal the object must count as closed, and a lookup must give null rather
        // than use tables read before the check failed.
        EXPECT_EQ(archive.IsOpen(), 0) << c.what;
        EXPECT_EQ(archive.OpenMember(Wide("b.bin")), nullptr) << c.what;
        // Registered reads with table set 0, so a case that needs set 1 would not prove anything
        // through it. For the others the registry must not hand out a node for the refused file.
        if (c.tableSet == 0) {
            Registered registered(path);
            EXPECT_EQ(registered.Node(), nullptr) << c.what;
        }
    }
}

// A name table whose string count passes its bytes, with its CRC made right again, so only the
// table's own check can stop it.
TEST(KArchiveOpen, NameTableCountBeyondItsStrings) {
    Layout layout = MakeTwoMemberArchive();
    const size_t block = layout.nameBlocks[0];
    const uint32_t packed = GetWord(layout.bytes, block);
    // Equal packed and unpacked sizes mean that the names lie in the file uncompressed. Only then
    // can the count be changed in place; otherwise the block would have to be packed again.
    ASSERT_EQ(packed, GetWord(layout.bytes, block + 4)) << "the short directory table is stored";
    Bytes names(layout.bytes.begin() + block + 12, layout.bytes.begin() + block + 12 + packed);
    // The first word of the table is its string count. It now claims 50 where the archive has one
    // directory name.
    PutWord(names, 0, 50);
    std::copy(names.begin(), names.end(), layout.bytes.begin() + block + 12);
    // The CRC is the third word of the block's head. Without this the CRC check would refuse the
    // file first and the count would go untested.
    PutWord(layout.bytes, block + 8, Crc(names));
    TempFolder folder;
    K_Archive archive;
    EXPECT_EQ(archive.Open(EnginePath(folder.WriteFile("bad.v2e", layout.bytes)), 0, 0), 0);
}

// Cuts the file at each length from 0 to one byte short. Even the last byte counts, because Open
// checks that the data of each entry lies inside the file before any member is read.
TEST(KArchiveOpen, EveryTruncationFails) {
    Layout layout = MakeTwoMemberArchive();
    TempFolder folder;
    for (size_t length = 0; length < layout.bytes.size(); ++length) {
        const fs::path path =
            folder.WriteFile("cut.v2e", Bytes(layout.bytes.begin(), layout.bytes.begin() + length));
        K_Archive archive;
        EXPECT_EQ(archive.Open(EnginePath(path), 0, 0), 0) << length;
    }
}

// The smallest valid archive: no entries, four empty name tables stored, empty index arrays.
TEST(KArchiveOpen, EmptyArchiveOpensAndFindsNothing) {
    V2EWriter writer;
    Bytes bytes;
    ASSERT_TRUE(writer.Build(bytes));
    TempFolder folder;
    K_Archive archive;
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteFile("empty.v2e", bytes)), 0, 0), 1);
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    // The searches run over tables of length 0 here and must answer not found without touching a
    // first element.
    EXPECT_EQ(archive.HasMember(Wide("a")), 0);
    EXPECT_EQ(archive.OpenMember(Wide("a")), nullptr);
    EXPECT_TRUE(ListMembers(archive, 1).empty());
}

// Any single damaged byte: the archive opens or not, and whatever opens can be listed and read
// without a fault (the sanitizers watch).
TEST(KArchiveOpen, SingleDamagedBytesNeverFault) {
    const Layout layout = MakeTwoMemberArchive();
    TempFolder folder;
    for (size_t at = 0; at < layout.bytes.size(); ++at) {
        Bytes bytes = layout.bytes;
        // Both masks are nonzero, so the byte does change: odd offsets lose or gain the top bit,
        // even ones have all bits turned.
        bytes[at] ^= (at & 1) ? 0x80 : 0xFF;
        K_Archive archive;
        // A refusal is a valid outcome, so the loop goes on to the next byte.
        if (!archive.Open(EnginePath(folder.WriteFile("flip.v2e", bytes)), 0, 0)) continue;
        for (const std::string& name : ListMembers(archive, 1)) {
            Bytes data;
            // The result is not compared, since a changed byte may turn up in a name or in the
            // data that is read. The point is that listing, opening and reading come to an end
            // whatever they meet.
            ReadWholeMember(archive, name, data);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

TEST(KArchiveLookup, FullPathsNeedTheirDirectory) {
    // Each member holds its own path as data, so reading it back proves which one was found. Three
    // members share the file name a.mdl and differ in their directory, so a lookup by file name
    // alone would give wrong data.
    V2EWriter writer;
    for (const char* path : {"models\\units\\a.mdl", "other\\a.mdl", "a.mdl", "Textures\\B.tga",
                             "models\\x_y.txt", "models\\xa.txt"})
        ASSERT_TRUE(writer.AddMember(path, Text(path), V2EStorage::Stored));
    TempFolder folder;
    K_Archive archive;
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteArchive("full.v2e", writer)), 0, 0), 1);

    struct Case {
        const char* request;
        const char* member; // null: not found
    };
    const Case cases[] = {
        {"models\\units\\a.mdl", "models\\units\\a.mdl"},
        {"MODELS\\Units\\A.MDL", "models\\units\\a.mdl"},
        {"other\\a.mdl", "other\\a.mdl"},
        {"a.mdl", "a.mdl"},
        {"textures\\b.TGA", "Textures\\B.tga"},
        {"models\\X_Y.txt", "models\\x_y.txt"},
        {"models\\xa.txt", "models\\xa.txt"},
        {"missing\\a.mdl", nullptr}, // the name exists, the directory does not
        {"models\\a.mdl", nullptr},  // both exist, not together
        {"b.tga", nullptr},          // only under Textures
        {"models\\units\\z.mdl", nullptr},
        {"\\a.mdl", nullptr},
        {"", nullptr},
    };
    // HasMember and an actual read must agree for each request, found or not.
    for (const Case& c : cases) {
        Bytes data;
        EXPECT_EQ(archive.HasMember(Wide(c.request)), c.member ? 1 : 0) << c.request;
        EXPECT_EQ(ReadWholeMember(archive, c.request, data), c.member != nullptr) << c.request;
        if (c.member) {
            EXPECT_EQ(data, Text(c.member)) << c.request;
        }
    }
    // Table order: by directory, then file name; entries without a directory last.
    EXPECT_EQ(ListMembers(archive, 1),
              (std::vector<std::string>{"models\\x_y.txt", "models\\xa.txt", "models\\units\\a.mdl",
                                        "other\\a.mdl", "Textures\\B.tga", "a.mdl"}));
    // Without includeAll the list keeps to entries that have no directory, which here is a.mdl
    // alone.
    EXPECT_EQ(ListMembers(archive, 0), (std::vector<std::string>{"a.mdl"}));
}

TEST(KArchiveLookup, NameOnlyIgnoresTheDirectory) {
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("models\\units\\a.mdl", Text("mesh"), V2EStorage::Stored));
    ASSERT_TRUE(writer.AddMember("b.mdl", Text("other"), V2EStorage::Stored));
    TempFolder folder;
    K_Archive archive;
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteArchive("names.v2e", writer)), 1, 0), 1);
    for (const char* request : {"models\\units\\a.mdl", "a.mdl", "other\\a.mdl", "A.MDL"}) {
        Bytes data;
        EXPECT_TRUE(ReadWholeMember(archive, request, data)) << request;
        EXPECT_EQ(data, Text("mesh")) << request;
    }
    EXPECT_EQ(archive.HasMember(Wide("c.mdl")), 0);
}

// Hundreds of members over several directories: each is found (the binary searches reach every
// slot, first and last included), and nothing more.
TEST(KArchiveLookup, EveryMemberOfALargeArchiveIsFound) {
    V2EWriter writer;
    std::vector<std::string> paths;
    for (int d = 0; d < 7; ++d)
        for (int f = 0; f < 45; ++f) {
            // Six directories, DirA to DirF, and one round without a directory, with 45 files
            // each, make 315 members.
            std::string path = d == 6 ? "" : std::string("Dir") + char('A' + d) + "\\";
            // 7 and 45 share no factor, so f * 7 % 45 gives each number from 0 to 44 once but out
            // of order: f = 1 gives File_7.DAT and f = 7 gives File_4.DAT. The members are
            // therefore added unsorted, and the tables must still come out in an order that the
            // searches can use.
            path += "File_" + std::to_string(f * 7 % 45) + (f % 2 ? ".DAT" : ".txt");
            paths.push_back(path);
            ASSERT_TRUE(writer.AddMember(path, Text(path), V2EStorage::Stored));
        }
    TempFolder folder;
    K_Archive archive;
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteArchive("big.v2e", writer)), 0, 0), 1);
    for (const std::string& path : paths) {
        Bytes data;
        ASSERT_TRUE(ReadWholeMember(archive, path, data)) << path;
        EXPECT_EQ(data, Text(path));
    }
    // Each request misses by a little: a number past 44, a directory past DirF, File_0 with the
    // wrong extension (f = 0 is even, so it is .txt), and a directory name that is only the start
    // of real ones.
    for (const char* missing : {"DirA\\File_45.txt", "DirG\\File_1.DAT", "File_0.DAT", "Dir\\x"})
        EXPECT_EQ(archive.HasMember(Wide(missing)), 0) << missing;
}

// ---------------------------------------------------------------------------------------------
// Stored and compressed members

TEST(KArchiveMembers, StoredAndCompressedReadBackExactly) {
    // compressedFlag is what the entry must say after writing, which can differ from the storage
    // asked for: data that would not get smaller is stored plain, as with random bytes, a single
    // byte and an empty member.
    struct Case {
        const char* path;
        Bytes data;
        V2EStorage storage;
        uint32_t compressedFlag;
    };
    const Case cases[] = {
        {"stored.txt", Repetitive(5000), V2EStorage::Stored, 0},
        {"packed.txt", Repetitive(5000), V2EStorage::Compressed, 1},
        {"noise.bin", RandomBytes(3000, 7), V2EStorage::Compressed, 0}, // would grow: stored
        {"one.bin", Text("x"), V2EStorage::Compressed, 0},
        {"empty.bin", Bytes(), V2EStorage::Compressed, 0},
        {"big.bin", Repetitive(300000), V2EStorage::Compressed, 1},
    };
    V2EWriter writer;
    for (const Case& c : cases) ASSERT_TRUE(writer.AddMember(c.path, c.data, c.storage));
    TempFolder folder;
    K_Archive archive;
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteArchive("mix.v2e", writer)), 0, 0), 1);
    for (const Case& c : cases) {
        const uint32_t index = archive.FindEntry(Wide(c.path));
        // Stops here when the member is missing, since its index is used to fetch the entry next.
        ASSERT_NE(index, K_ARCHIVE_NOT_FOUND) << c.path;
        const K_ArchiveEntry* pEntry = archive.GetEntry(index);
        EXPECT_EQ(pEntry->m_Compressed, c.compressedFlag) << c.path;
        EXPECT_EQ(pEntry->m_UnpackedSize, c.data.size()) << c.path;
        if (pEntry->m_Compressed) {
            // A compressed entry has to be smaller than its data; otherwise the writer would have
            // stored it plain.
            EXPECT_LT(pEntry->m_StoredSize, pEntry->m_UnpackedSize);
        }
        Bytes data;
        ASSERT_TRUE(ReadWholeMember(archive, c.path, data)) << c.path;
        EXPECT_EQ(data, c.data) << c.path;
    }
}

// Damaged entries count as absent; the archive itself stays usable. A compressed entry whose
// head gives equal sizes holds its bytes raw, and they are still checked against the CRC.
TEST(KArchiveMembers, DamagedEntriesAreAbsent) {
    // All cases share one payload of 700 bytes, so the readable ones have the same expected
    // result. The bytes are packed once and then spoiled in copies.
    const Bytes payload = Repetitive(700);
    Bytes packed;
    ASSERT_TRUE(
        DclMakeCompressedBlock(payload.data(), payload.size(), DclLiteralMode::Binary, 5, packed));
    Bytes badCrc = packed;
    // Bytes 8 to 11 of the head hold the CRC, so the stream is intact and only the check value is
    // wrong.
    badCrc[8] ^= 0x40;
    Bytes badStream = packed;
    // The head is 12 bytes long, so byte 20 lies inside the packed stream while the head stays
    // correct.
    badStream[20] ^= 0x10;
    const uint32_t size = uint32_t(payload.size());

    struct Case {
        const char* path;
        bool compressed;
        uint32_t unpacked;
        Bytes bytes;
        bool readable;
    };
    // The unreadable cases set two statements about one member against each other. In
    // size-disagrees.txt the entry says 701 and the head 700; in head-too-big.txt the head says
    // 1400 and the entry 700; in stored-sizes-differ.txt the entry says 705 for 700 stored bytes.
    // huge-claim.txt asks for nearly 4 GB, which must be refused without trusting the number.
    const Case cases[] = {
        {"good.txt", true, size, packed, true},
        {"raw-in-head.txt", true, size, CompressedData(size, size, Crc(payload), payload), true},
        {"raw-bad-crc.txt", true, size, CompressedData(size, size, Crc(payload) ^ 1, payload),
         false},
        {"bad-crc.txt", true, size, badCrc, false},
        {"bad-stream.txt", true, size, badStream, false},
        {"size-disagrees.txt", true, size + 1, packed, false},
        {"head-too-big.txt", true, size, CompressedData(size, size * 2, Crc(payload), payload),
         false},
        {"huge-claim.txt", true, 0xFFFFFFF0, packed, false},
        {"zero-size.txt", true, 0, packed, false},
        {"stored-sizes-differ.txt", false, size + 5, payload, false},
    };
    // AddRawEntry takes sizes and bytes as given, which AddMember would work out itself, so the
    // writer can produce entries that contradict themselves.
    V2EWriter writer;
    for (const Case& c : cases)
        ASSERT_TRUE(writer.AddRawEntry(c.path, c.compressed, c.unpacked, c.bytes));
    TempFolder folder;
    K_Archive archive;
    // The archive must open: its layout is sound, and the contents of a member are checked when
    // that member is opened, not here.
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteArchive("damaged.v2e", writer)), 0, 0), 1);
    for (const Case& c : cases) {
        Bytes data;
        EXPECT_EQ(ReadWholeMember(archive, c.path, data), c.readable) << c.path;
        if (c.readable) {
            EXPECT_EQ(data, payload) << c.path;
        }
    }
}

// Reads are all or nothing and keep the position on failure; seeks may reach the end.
TEST(KArchiveMembers, ReadsAndSeeksStayInsideTheMember) {
    const Bytes data = RandomBytes(100, 3);
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("stored.bin", data, V2EStorage::Stored));
    ASSERT_TRUE(writer.AddMember("packed.bin", Repetitive(100), V2EStorage::Compressed));
    TempFolder folder;
    // Opened through the registry because K_File::OpenIn takes a registry node.
    Registered archive(folder.WriteArchive("rw.v2e", writer));
    ASSERT_NE(archive.Node(), nullptr);

    // A stored and a compressed member of the same size go through the same steps, so the caller
    // cannot tell from the behaviour how a member is kept.
    for (const char* name : {"stored.bin", "packed.bin"}) {
        SCOPED_TRACE(name);
        const Bytes expected = std::string(name) == "stored.bin" ? data : Repetitive(100);
        K_File file;
        ASSERT_EQ(file.OpenIn(Wide(name).GetWide(), archive.Node()), 1);
        EXPECT_EQ(file.GetSize(), 100);
        uint8_t buffer[16] = {};
        ASSERT_EQ(file.Seek(95), 1);
        // From 95 a read of 10 would end at 105, past the 100 bytes, so nothing is read. Tell must
        // still give 95, and the 5 bytes that remain can then be read.
        EXPECT_EQ(file.Read(buffer, 10, 1), 0);
        EXPECT_EQ(file.Tell(), 95);
        EXPECT_EQ(file.Read(buffer, 5, 1), 1);
        EXPECT_EQ(0, std::memcmp(buffer, expected.data() + 95, 5));
        EXPECT_EQ(file.Tell(), 100);
        // At the end a read of no items succeeds, while a read of one byte fails.
        EXPECT_EQ(file.Read(buffer, 1, 0), 1);
        EXPECT_EQ(file.Read(buffer, 1, 1), 0);
        // 100 is the end and a valid position; 101 is the first one refused.
        EXPECT_EQ(file.Seek(100), 1);
        EXPECT_EQ(file.Seek(101), 0);
        EXPECT_EQ(file.Seek(3), 1);
        // Three items of 2 bytes from position 3 take 6 bytes and end at 9.
        EXPECT_EQ(file.Read(buffer, 2, 3), 1);
        EXPECT_EQ(0, std::memcmp(buffer, expected.data() + 3, 6));
        // Multiplied in 32 bits the size would come out as 0, and a read of 0 bytes succeeds, as
        // seen above. The product must be taken wider to be refused, and the position stays at 9.
        EXPECT_EQ(file.Read(buffer, 0x10000, 0x10000), 0); // 2^32 bytes: no wrap to 0
        EXPECT_EQ(file.Tell(), 9);
    }
}

// Both archives are open on the same file, so their contents match and only ownership tells their
// nodes apart. A node is good for the archive that opened it.
TEST(KArchiveMembers, NodesOfOtherArchivesOrClosedMembersAreRefused) {
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("a.txt", Text("abc"), V2EStorage::Stored));
    TempFolder folder;
    const fs::path path = folder.WriteArchive("a.v2e", writer);
    K_Archive first, second;
    ASSERT_EQ(first.Open(EnginePath(path), 0, 0), 1);
    ASSERT_EQ(second.Open(EnginePath(path), 0, 0), 1);
    K_ArchiveMemberNode* pNode = first.OpenMember(Wide("a.txt"));
    ASSERT_NE(pNode, nullptr);
    uint8_t buffer[3];
    EXPECT_EQ(second.ReadMember(pNode, buffer, 3, 1), 0);
    EXPECT_EQ(second.SeekMember(pNode, 1), 0);
    EXPECT_EQ(second.GetMemberSize(pNode), 0u);
    second.CloseMember(pNode); // not its member: nothing happens
    // Still readable, which shows that the other archive's CloseMember did not touch it.
    EXPECT_EQ(first.ReadMember(pNode, buffer, 3, 1), 1);
    first.Close(); // closes the member too
    // The pointer is still held here although its member is closed, and the archive must recognise
    // that and answer 0.
    EXPECT_EQ(first.ReadMember(pNode, buffer, 3, 1), 0);
    EXPECT_EQ(first.OpenMember(Wide("a.txt")), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Registry and K_File

TEST(KArchiveRegistry, SamePathTwiceIsOneNodeWithTwoReferences) {
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("a.txt", Text("abc"), V2EStorage::Stored));
    TempFolder folder;
    const fs::path path = folder.WriteArchive("Data.v2e", writer);
    // Counts are compared with this start value and not with 0, so archives that others hold open
    // do not matter.
    const uint32_t before = K_ArchiveRegistry::GetCount();

    K_ArchiveNode* pFirst = K_ArchiveRegistry::Open(EnginePath(path), 0, 0);
    ASSERT_NE(pFirst, nullptr);
    // The same file named with other letter case: one archive, as on the original file system.
    K_String upper = EnginePath(folder.Path() / "DATA.V2E");
    // The second request also asks for name-only lookup and the other table set, and still gets
    // the first node. An archive that is already open is shared as it is, whatever options come
    // later.
    K_ArchiveNode* pSecond = K_ArchiveRegistry::Open(upper, 1, 1);
    EXPECT_EQ(pSecond, pFirst);
    EXPECT_EQ(pFirst->m_Data->m_RefCount, 2u);
    EXPECT_EQ(K_ArchiveRegistry::GetCount(), before + 1);

    // Returns the node while a reference is left. The archive must stay usable, which the read
    // through K_File shows.
    EXPECT_EQ(K_ArchiveRegistry::Release(pFirst), pFirst);
    EXPECT_NE(K_ArchiveRegistry::GetArchive(pFirst), nullptr);
    Bytes data;
    EXPECT_TRUE(ReadThroughFile("a.txt", data, pFirst));
    // The last reference: null comes back, and from here on GetArchive answers null for the old
    // node.
    EXPECT_EQ(K_ArchiveRegistry::Release(pFirst), nullptr);
    EXPECT_EQ(K_ArchiveRegistry::GetArchive(pFirst), nullptr);
    EXPECT_EQ(K_ArchiveRegistry::GetCount(), before);
    EXPECT_EQ(K_ArchiveRegistry::Release(pFirst), nullptr); // released twice: ignored
    EXPECT_EQ(K_ArchiveRegistry::Release(nullptr), nullptr);

    EXPECT_EQ(K_ArchiveRegistry::Open(EnginePath(folder.Path() / "missing.v2e"), 0, 0), nullptr);
    // A failed Open must not leave an entry behind in the registry.
    EXPECT_EQ(K_ArchiveRegistry::GetCount(), before);
}

// A member that fails its CRC is absent, so K_File::Open asks the next archive in opening order.
TEST(KArchiveRegistry, OpenFallsThroughADamagedMemberToTheNextArchive) {
    const Bytes payload = Repetitive(500);
    Bytes damaged;
    ASSERT_TRUE(
        DclMakeCompressedBlock(payload.data(), payload.size(), DclLiteralMode::Ascii, 4, damaged));
    // Byte 10 is the third of the four CRC bytes at 8 to 11.
    damaged[10] ^= 1; // the CRC
    V2EWriter first, second;
    ASSERT_TRUE(first.AddRawEntry("units\\cfg.txt", true, uint32_t(payload.size()), damaged));
    ASSERT_TRUE(first.AddMember("units\\only-first.txt", Text("1"), V2EStorage::Stored));
    ASSERT_TRUE(second.AddMember("units\\cfg.txt", payload, V2EStorage::Compressed));
    ASSERT_TRUE(second.AddMember("units\\only-first.txt", Text("2"), V2EStorage::Stored));
    TempFolder folder;
    // The order of these two lines is the order of the search: a is asked before b.
    Registered a(folder.WriteArchive("a.v2e", first));
    Registered b(folder.WriteArchive("b.v2e", second));
    ASSERT_NE(a.Node(), nullptr);
    ASSERT_NE(b.Node(), nullptr);

    K_File file;
    ASSERT_EQ(file.Open(u"units\\cfg.txt"), 1);
    // The node tells which archive served the member: b, as the copy in a fails its check.
    EXPECT_EQ(file.GetArchiveNode(), b.Node());
    file.Close();
    Bytes data;
    ASSERT_TRUE(ReadThroughFile("units\\only-first.txt", data));
    // Both archives have a sound copy of this member with different text, so "1" shows that the
    // first archive wins when its copy is good.
    EXPECT_EQ(data, Text("1"));
    // OpenIn asks the one archive given and does not go on to b, so the damaged copy is simply not
    // found.
    EXPECT_FALSE(ReadThroughFile("units\\cfg.txt", data, a.Node()));
}

// K_File::Open tries the disk first: a loose file overrides the archived copy until it goes.
TEST(KArchiveRegistry, DiskBeforeArchive) {
    TempFolder folder;
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("textures\\a.tga", Text("archived"), V2EStorage::Stored));
    // Name-only, because the request below is an absolute path, and the archive has no such
    // directory to match it against.
    Registered archive(folder.WriteArchive("data.v2e", writer), 1);
    ASSERT_NE(archive.Node(), nullptr);
    // An absolute request: the disk has it at that path, the name-only archive by its name.
    const fs::path loose = folder.WriteFile("textures/a.tga", Text("loose"));
    // The same string serves both reads, so the change of result comes from the deleted file
    // alone.
    const std::string request = EnginePath(loose).GetNarrow();
    Bytes data;
    ASSERT_TRUE(ReadThroughFile(request, data));
    EXPECT_EQ(data, Text("loose"));
    fs::remove(loose);
    ASSERT_TRUE(ReadThroughFile(request, data));
    EXPECT_EQ(data, Text("archived"));
}

// At exit every archive goes whatever its count, and releases from later teardown are no-ops.
TEST(KArchiveRegistryDeathTest, CloseAllClosesEverythingAndLaterReleasesDoNothing) {
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("a.txt", Text("abc"), V2EStorage::Stored));
    TempFolder folder;
    const K_String path = EnginePath(folder.WriteArchive("a.v2e", writer));
    // Runs in a child process, since CloseAll leaves the registry closing, which would spoil it
    // for other tests. Two references are open, and CloseAll must close the archive regardless.
    // _Exit leaves without running destructors, so the child does not delete the folder, and its
    // exit code is 0 only if the member opened and all three checks after CloseAll held.
    EXPECT_EXIT(
        {
            K_ArchiveNode* pNode = K_ArchiveRegistry::Open(path, 0, 0);
            K_ArchiveRegistry::Open(path, 0, 0);
            K_File member;
            const bool opened = member.OpenIn(u"a.txt", pNode) == 1;
            K_ArchiveRegistry::CloseAll();
            const bool gone = K_ArchiveRegistry::GetCount() == 0 &&
                              K_ArchiveRegistry::GetArchive(pNode) == nullptr &&
                              K_ArchiveRegistry::IsClosing() == 1;
            const bool ignored = K_ArchiveRegistry::Release(pNode) == nullptr;
            uint8_t byte;
            const bool unreadable = member.Read(&byte, 1, 1) == 0;
            member.Close();
            std::_Exit(opened && gone && ignored && unreadable ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------
// Mount directory and overlay

TEST(KArchiveMount, LooseCopyOverridesUntilRemoved) {
    TempFolder folder;
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("textures\\a.tga", Text("archived"), V2EStorage::Stored));
    const fs::path archivePath = folder.WriteArchive("data.v2e", writer);
    // Made by hand because SetMountDirectory refuses a folder that does not exist, as the check
    // with nothing-here shows.
    const fs::path mount = folder.Path() / "mount";
    fs::create_directories(mount);

    // Both lookup modes run over the same archive and mount folder, so each round has to remove
    // the loose files it writes.
    for (int nameOnly : {0, 1}) {
        SCOPED_TRACE(nameOnly);
        K_Archive archive;
        ASSERT_EQ(archive.Open(EnginePath(archivePath), nameOnly, 0), 1);
        EXPECT_EQ(archive.SetMountDirectory(EnginePath(folder.Path() / "nothing-here")), 0);
        ASSERT_EQ(archive.SetMountDirectory(EnginePath(mount)), 1);
        // A name-only archive finds the loose file anywhere under the requested folder.
        const fs::path loose = nameOnly
                                   ? folder.WriteFile("mount/textures/deep/a.tga", Text("loose"))
                                   : folder.WriteFile("mount/textures/a.tga", Text("loose"));
        Bytes data;
        EXPECT_EQ(archive.HasMember(Wide("textures\\a.tga")), 1);
        ASSERT_TRUE(ReadWholeMember(archive, "textures\\a.tga", data));
        EXPECT_EQ(data, Text("loose"));
        // Removed while still mounted: the next read must notice and go back to the archived copy,
        // so an earlier find on disk may not be remembered.
        fs::remove(loose);
        ASSERT_TRUE(ReadWholeMember(archive, "textures\\a.tga", data));
        EXPECT_EQ(data, Text("archived"));
        // Only loose: found through the mount even though the archive lacks it.
        folder.WriteFile("mount/textures/new.tga", Text("new"));
        ASSERT_TRUE(ReadWholeMember(archive, "textures\\new.tga", data));
        EXPECT_EQ(data, Text("new"));
        fs::remove(mount / "textures/new.tga");
        // From here on the archive answers from its own tables again, and new.tga was never in
        // them.
        archive.ClearMountDirectory();
        EXPECT_EQ(archive.HasMember(Wide("textures\\new.tga")), 0);
    }
}

// The three names cover the three ways through: a.txt is in both archives, b.txt in the base
// alone, and c.txt in both but damaged in the overlay.
TEST(KArchiveMount, OverlayIsSearchedFirst) {
    const Bytes payload = Repetitive(300);
    Bytes damaged;
    ASSERT_TRUE(
        DclMakeCompressedBlock(payload.data(), payload.size(), DclLiteralMode::Binary, 4, damaged));
    // Changes the lowest byte of the CRC, so the overlay's c.txt is refused when it is opened.
    damaged[8] ^= 1;
    V2EWriter base, overlay;
    ASSERT_TRUE(base.AddMember("a.txt", Text("base a"), V2EStorage::Stored));
    ASSERT_TRUE(base.AddMember("b.txt", Text("base b"), V2EStorage::Stored));
    ASSERT_TRUE(base.AddMember("c.txt", payload, V2EStorage::Compressed));
    ASSERT_TRUE(overlay.AddMember("a.txt", Repetitive(1000), V2EStorage::Compressed));
    ASSERT_TRUE(overlay.AddRawEntry("c.txt", true, uint32_t(payload.size()), damaged));
    TempFolder folder;
    K_Archive archive;
    ASSERT_EQ(archive.Open(EnginePath(folder.WriteArchive("base.v2e", base)), 0, 0), 1);
    // A missing overlay is reported and leaves the archive as it was, so the next attempt can
    // succeed.
    EXPECT_EQ(archive.OpenOverlay(EnginePath(folder.Path() / "missing.v2e")), 0);
    ASSERT_EQ(archive.OpenOverlay(EnginePath(folder.WriteArchive("patch.v2e", overlay))), 1);

    Bytes data;
    ASSERT_TRUE(ReadWholeMember(archive, "a.txt", data));
    EXPECT_EQ(data, Repetitive(1000));
    ASSERT_TRUE(ReadWholeMember(archive, "b.txt", data));
    EXPECT_EQ(data, Text("base b"));
    // The overlay's copy is damaged, so it is absent there and the base copy serves.
    ASSERT_TRUE(ReadWholeMember(archive, "c.txt", data));
    EXPECT_EQ(data, payload);

    K_ArchiveMemberNode* pNode = archive.OpenMember(Wide("a.txt"));
    ASSERT_NE(pNode, nullptr);
    // Position 990 exists in the overlay's copy of 1000 bytes and not in the base copy of 6, so
    // success shows that the base archive passes calls on to the overlay for a node of that kind.
    EXPECT_EQ(archive.SeekMember(pNode, 990), 1);
    EXPECT_EQ(archive.TellMember(pNode), 990u);
    uint8_t buffer[20];
    // 990 + 20 runs past 1000: nothing is read and the position stays, as for a member of the
    // archive itself.
    EXPECT_EQ(archive.ReadMember(pNode, buffer, 20, 1), 0);
    EXPECT_EQ(archive.TellMember(pNode), 990u);
    archive.CloseOverlay(); // its members go with it
    EXPECT_EQ(archive.ReadMember(pNode, buffer, 1, 1), 0);
    // The node already went with its overlay, so closing it again must do nothing.
    archive.CloseMember(pNode);
    ASSERT_TRUE(ReadWholeMember(archive, "a.txt", data));
    EXPECT_EQ(data, Text("base a"));
}

// ---------------------------------------------------------------------------------------------
// Refusals: one line naming the archive (or "archive:member"), the check and its offset

std::string Line(const fs::path& path, const char* check, uint64_t offset) {
    // Builds the full expected line, such as "path: check (offset 36)". Tests compare it whole, so
    // a change to the wording or the form of a refusal must be made here and in the tables below
    // as well.
    return testing_support::ShownPath(EnginePath(path).GetNarrow()) + ": " + check + " (offset " +
           std::to_string(offset) + ")";
}

// Runs damage much like that of DamagedArchivesFailAsAWhole, and here also pins which check stops
// the file and where. The offset is that of the field or block at fault, not of the place where
// reading stopped.
TEST(KArchiveRefusal, OpenNamesTheArchiveTheCheckAndTheOffset) {
    struct Case {
        const char* check;
        std::function<void(Layout&)> damage;
        // Called with the layout after the damage, so it may read words that the damage left
        // alone, as the record table case does.
        std::function<uint64_t(const Layout&)> offset;
    };
    // 28 is the length of the text in the first case: the search for the mark ran to the end of
    // the file. For an entry count that is too high the offset is the start of the tables, 36, and
    // not the count itself.
    const Case cases[] = {
        {"archive preamble has no end mark (0x1A)",
         [](Layout& l) { l.bytes = Text("V2E archive without its mark"); },
         [](const Layout&) { return uint64_t(28); }},
        {"archive version is not 6", [](Layout& l) { PutWord(l.bytes, l.header, 5); },
         [](const Layout& l) { return uint64_t(l.header); }},
        {"entry tables run past the end of the file",
         [](Layout& l) { PutWord(l.bytes, l.header + 4, 0x7FFFFFFF); },
         [](const Layout& l) { return uint64_t(l.entriesA); }},
        {"entry names a directory beyond the directory name table",
         [](Layout& l) { PutWord(l.bytes, l.entriesA + 4, 1); },
         [](const Layout& l) { return uint64_t(l.entriesA + 4); }},
        {"entry names a file beyond the file name table",
         [](Layout& l) { PutWord(l.bytes, l.entriesA + 48, 2); },
         [](const Layout& l) { return uint64_t(l.entriesA + 48); }},
        {"entry data runs past the end of the file",
         [](Layout& l) { PutWord(l.bytes, l.entriesA + 24, uint32_t(l.bytes.size() + 1)); },
         [](const Layout& l) { return uint64_t(l.entriesA + 24); }},
        {"name table runs past the end of the file",
         [](Layout& l) { PutWord(l.bytes, l.nameBlocks[0], 0xFFFFFF00); },
         [](const Layout& l) { return uint64_t(l.nameBlocks[0]); }},
        {"name table does not expand to its size and CRC",
         [](Layout& l) { l.bytes[l.nameBlocks[2] + 8] ^= 1; },
         [](const Layout& l) { return uint64_t(l.nameBlocks[2]); }},
        {"index arrays run past the end of the file",
         [](Layout& l) { PutWord(l.bytes, l.indexArrays, 0x40000000); },
         [](const Layout& l) { return uint64_t(l.indexArrays); }},
        // The record table follows the two index arrays.
        {"record table runs past the end of the file",
         [](Layout& l) { PutWord(l.bytes, l.header + 8, 0x1000000); },
         [](const Layout& l) {
             // Two counts take 8 bytes, then come both arrays with 4 bytes for each item; the
             // record table starts right behind them.
             return uint64_t(
                 l.indexArrays + 8 +
                 4 * (GetWord(l.bytes, l.indexArrays) + GetWord(l.bytes, l.indexArrays + 4)));
         }},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        Layout layout = MakeTwoMemberArchive();
        c.damage(layout);
        const fs::path path = folder.WriteFile("bad.v2e", layout.bytes);
        // Without this a message left by an earlier case could be taken for the one expected here.
        K_ClearLastRefusal();
        K_Archive archive;
        EXPECT_EQ(archive.Open(EnginePath(path), 0, 0), 0) << c.check;
        EXPECT_EQ(K_GetLastRefusal(), Line(path, c.check, c.offset(layout)));
    }
}

TEST(KArchiveRefusal, DamagedMemberNamesArchiveAndMember) {
    const Bytes payload = Repetitive(700);
    Bytes badCrc;
    ASSERT_TRUE(
        DclMakeCompressedBlock(payload.data(), payload.size(), DclLiteralMode::Binary, 5, badCrc));
    badCrc[8] ^= 0x40;
    struct Case {
        const char* member;
        bool compressed;
        uint32_t unpacked;
        Bytes bytes;
        const char* check;
    };
    const Case cases[] = {
        {"units\\bad-crc.txt", true, uint32_t(payload.size()), badCrc,
         "compressed member does not expand to its size and CRC"},
        {"sizes.txt", false, uint32_t(payload.size()) + 5, payload,
         "stored member's two sizes differ"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // One archive per case, so the damaged member is its first and only entry and the offset
        // of that entry is known.
        V2EWriter writer;
        // The preamble has to be these 4 bytes, because the data offset is read below at 4 + 32 +
        // 24 = 60.
        writer.SetPreamble("V2E\x1A");
        ASSERT_TRUE(writer.AddRawEntry(c.member, c.compressed, c.unpacked, c.bytes));
        Bytes bytes;
        ASSERT_TRUE(writer.Build(bytes));
        const fs::path path = folder.WriteFile("member.v2e", bytes);
        K_Archive archive;
        // Opening succeeds, since the layout is sound; the refusal comes from opening the member,
        // so the last message is cleared in between.
        ASSERT_EQ(archive.Open(EnginePath(path), 0, 0), 1);
        K_ClearLastRefusal();
        EXPECT_EQ(archive.OpenMember(Wide(c.member)), nullptr) << c.member;
        // The one entry's data offset, from its place in the table after preamble and header.
        const uint64_t data = GetWord(bytes, 4 + 32 + 24);
        // The archive and the member are joined by a colon before ShownPath sees them, and the
        // offset is that of the member's data, not of its entry in the table.
        EXPECT_EQ(
            K_GetLastRefusal(),
            testing_support::ShownPath(std::string(EnginePath(path).GetNarrow()) + ":" + c.member) +
                ": " + c.check + " (offset " + std::to_string(data) + ")");
    }
}

} // namespace karchive_test
