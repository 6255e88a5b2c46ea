// The profile file's bytes in every version, its checks and its text form.
#include "frontend/PlayerProfileFile.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

// Converts a profile between three forms: the file's bytes, the fields of PlayerProfileFile and an
// editable text. Read and Write walk the fields in one order and ask the same version predicates
// which of them exist; ToSource and FromSource use these predicates too, so a change to the layout
// has to be made in all four. Read checks each step and stops at the first failure with its
// offset, while Write puts out the fields as they stand. Nothing is kept between calls except in
// the struct itself.
const char16_t* const kProfileProduct = u"Kaidomar";

namespace profilefile_internal {

// A bounded reader over the file's bytes: every read fails past the end.
struct Reader {
    // Borrowed, not owned: the caller's buffer has to outlive the reader.
    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_At = 0;

    // Builds the word from its bytes, lowest first, so the result does not depend on the machine's
    // byte order. The subtraction cannot wrap because m_At moves only after a successful check and
    // so never passes m_Size. On failure neither the position nor the output changes.
    int Int(int32_t& out) {
        if (m_Size - m_At < 4) return 0;
        const uint8_t* p = m_pData + m_At;
        out = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        m_At += 4;
        return 1;
    }
    // The string reports how many bytes it used, and the position advances by just that much; a
    // failed read leaves it at the start of the text.
    int Text(K_String& out) {
        uint64_t used = 0;
        if (!out.ReadFromMemory(m_pData + m_At, m_Size - m_At, used)) return 0;
        m_At += size_t(used);
        return 1;
    }
};

// Lowest byte first, the counterpart of Reader::Int: the signature 0xABCDEFFF goes out as FF EF CD
// AB.
void ProfilePutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The engine string's stored form, always wide: form byte 0, the size in units with the
// terminator (0 for no text), the units.
void ProfilePutText(std::vector<uint8_t>& out, const K_String& text) {
    // "ab" becomes 00, then 03 00 00 00, then 61 00 62 00 00 00: eleven bytes. An empty text is
    // five bytes, with no terminator after its zero size.
    out.push_back(0);
    const uint32_t length = text.GetLength();
    if (!length) {
        ProfilePutU32(out, 0);
        return;
    }
    ProfilePutU32(out, length + 1);
    const char16_t* units = text.GetWide();
    // Runs one step past the last unit to store the terminator that the size above already counts.
    for (uint32_t i = 0; i <= length; ++i) {
        const uint16_t unit = i < length ? uint16_t(units[i]) : 0;
        out.push_back(uint8_t(unit));
        out.push_back(uint8_t(unit >> 8));
    }
}

// Returns 0 so that a check can record its reason and leave Read in a single statement. The reason
// is optional: a null pWhy drops it.
int ProfileRefuse(K_RefusalReason* pWhy, const char* check, int64_t offset) {
    if (pWhy) {
        pWhy->m_Check = check;
        pWhy->m_Offset = offset;
    }
    return 0;
}

// Base 0 takes decimal, 0x hexadecimal and octal with a leading zero, so "010" is 8. The upper
// limit is that of an unsigned word, so a word may be written either way: 0xFFFFFFFF and -1 give
// the same stored value. Anything left after the digits is refused, and *pOut is then untouched.
int ProfileParseInt(const std::string& text, int32_t* pOut) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (*end || value < INT32_MIN || value > INT64_C(0xFFFFFFFF)) return 0;
    *pOut = int32_t(uint32_t(value));
    return 1;
}

// The only predicate with an upper end: from version 6 the id and name are gone. The others below
// have none, so a version above 7 is handled with the layout of 7.
int HasStoredName(uint32_t version) {
    return version >= 1 && version <= 5;
}
int HasTables(uint32_t version) {
    return version >= 3;
}
int HasShuffle(uint32_t version) {
    return version >= 4;
}
int HasKeys(uint32_t version) {
    return version >= 5;
}
int HasLevelFile(uint32_t version) {
    return version >= 6;
}

} // namespace profilefile_internal
using namespace profilefile_internal;

// A leading dot would hide the file from the folder listing, and a control character (a 0
// above all) would cut the file's name short.
int IsBareProfileName(const K_String& name) {
    // The empty test has to come first, since the next one looks at the first unit.
    if (name.IsEmpty() || name.GetWide()[0] == u'.') return 0;
    if (name.FindChar(u'\\') >= 0 || name.FindChar(u'/') >= 0 || name.FindChar(u':') >= 0) return 0;
    const char16_t* units = name.GetWide();
    for (uint32_t i = 0; i < name.GetLength(); ++i)
        if (units[i] < 0x20) return 0;
    // Two dots are refused anywhere, not just as a whole name: "a..b" fails too.
    return name.Find(K_String(u"..")) < 0;
}

// 11 is clan, colour, side and eight options; version 2 puts the difficulty in front, which makes
// 12. The file stores no count for the values, so Read and FromSource both depend on this number.
size_t PlayerProfileFile::GetValueCount(uint32_t version) {
    if (version == 1) return 11;
    if (version <= 5) return 12;
    return size_t(kProfileValueCount);
}

// Starts by resetting every field, so nothing of an earlier read survives. After a failure the
// struct holds what was read up to that point and should not be used.
int PlayerProfileFile::Read(const uint8_t* data, size_t size, K_RefusalReason* pWhy) {
    *this = PlayerProfileFile();
    // Null data counts as an empty file and fails at the signature.
    Reader in{data, data ? size : 0};
    int32_t word = 0;
    if (!in.Int(word)) return ProfileRefuse(pWhy, "file shorter than its signature", 0);
    if (uint32_t(word) != kProfileSignature) return ProfileRefuse(pWhy, "signature is not 0xABCDEFFF", 0);
    if (!in.Int(word)) return ProfileRefuse(pWhy, "file shorter than its version", 4);
    if (word == 0) return ProfileRefuse(pWhy, "version 0", 4);
    m_Version = uint32_t(word);
    // Taken before the read, so that a refusal points at the start of the text.
    const int64_t productAt = int64_t(in.m_At);
    if (!in.Text(m_Product)) return ProfileRefuse(pWhy, "product name unreadable", productAt);
    if (!m_Product.IsEqual(K_String(kProfileProduct)))
        return ProfileRefuse(pWhy, "product name is not Kaidomar", productAt);

    if (HasStoredName(m_Version)) {
        if (!in.Int(m_Id)) return ProfileRefuse(pWhy, "file ends in the id", int64_t(in.m_At));
        const int64_t nameAt = int64_t(in.m_At);
        if (!in.Text(m_Name)) return ProfileRefuse(pWhy, "stored name unreadable", nameAt);
        // The stored name becomes a file name when the profile is written again.
        if (!IsBareProfileName(m_Name)) return ProfileRefuse(pWhy, "stored name is no bare file name", nameAt);
    }
    // With the product name stored wide, version 7 has its first value at 31: 8 bytes of signature
    // and version, then 1 + 4 + 18 for the eight letters and their terminator.
    m_ValuesOffset = int64_t(in.m_At);
    m_Values.resize(GetValueCount(m_Version));
    // Only their presence is checked here; their ranges are left to the code that applies them to
    // a profile.
    for (int32_t& value : m_Values)
        if (!in.Int(value)) return ProfileRefuse(pWhy, "file ends in the values", int64_t(in.m_At));

    if (HasTables(m_Version)) {
        m_TableLength = uint32_t(kOldPlaylistTracks);
        if (m_Version >= 7) {
            const int64_t lengthAt = int64_t(in.m_At);
            if (!in.Int(word)) return ProfileRefuse(pWhy, "file ends in the table length", lengthAt);
            // The writer always stores 24; more would run past the block's tables.
            if (uint32_t(word) > uint32_t(kPlaylistTracks))
                return ProfileRefuse(pWhy, "playlist table length above 24", lengthAt);
            // A length of 0 passes and gives eight empty tables.
            m_TableLength = uint32_t(word);
        }
        // All eight tables lie one after the other in a single array: 8 x 21 = 168 numbers in
        // versions 3 to 6, and 192 for a length of 24.
        m_Tables.resize(size_t(kPlaylistTableCount) * m_TableLength);
        for (size_t i = 0; i < m_Tables.size(); ++i) {
            const int64_t at = int64_t(in.m_At);
            if (!in.Int(m_Tables[i])) return ProfileRefuse(pWhy, "file ends in the playlist tables", at);
            // The first four tables hold flags, the last four track ids. With a length of 21,
            // indices 0 to 83 are flags and 84 to 167 are ids.
            const int isFlag = i < size_t(4) * m_TableLength;
            // Track ids index the music table later on.
            if (isFlag && m_Tables[i] != 0 && m_Tables[i] != 1)
                return ProfileRefuse(pWhy, "playlist flag not 0 or 1", at);
            // The limit is the full 24 tracks even where the table is shorter, and it holds for
            // every position of the order tables.
            if (!isFlag && (m_Tables[i] < 0 || m_Tables[i] >= kPlaylistTracks))
                return ProfileRefuse(pWhy, "playlist track id outside 0..23", at);
        }
    }
    if (HasShuffle(m_Version)) {
        // Versions 4 and 5 have one more word here. The version test comes first, so that later
        // versions do not consume a word that belongs to the switches.
        if (m_Version <= 5 && !in.Int(m_Ignored))
            return ProfileRefuse(pWhy, "file ends before the shuffle switches", int64_t(in.m_At));
        for (int32_t& shuffle : m_Shuffle) {
            const int64_t at = int64_t(in.m_At);
            if (!in.Int(shuffle)) return ProfileRefuse(pWhy, "file ends in the shuffle switches", at);
            if (shuffle != 0 && shuffle != 1) return ProfileRefuse(pWhy, "shuffle switch not 0 or 1", at);
        }
    }
    if (HasKeys(m_Version)) {
        m_KeyBlockOffset = int64_t(in.m_At);
        if (!in.Int(word)) return ProfileRefuse(pWhy, "file ends in the key count", m_KeyBlockOffset);
        m_KeyCount = uint32_t(word);
        // Checked against the bytes left before anything is allocated.
        if (uint64_t(m_KeyCount) * 12 > in.m_Size - in.m_At)
            return ProfileRefuse(pWhy, "key count runs past the end of the file", m_KeyBlockOffset);
        // The check above keeps the allocation in proportion to the file's size. Its product is
        // taken in 64 bits, since a count of 0x20000000 times 12 would wrap in 32 bits and could
        // pass.
        m_Keys.resize(m_KeyCount);
        for (KeyFileRecord& record : m_Keys) {
            // These results can be ignored because the count check has already made sure of 12
            // bytes for each record.
            in.Int(record.m_Key);
            in.Int(record.m_Modifiers);
            in.Int(record.m_OnPress);
        }
    }
    if (HasLevelFile(m_Version)) {
        const int64_t levelAt = int64_t(in.m_At);
        if (!in.Text(m_LevelFile)) return ProfileRefuse(pWhy, "level file name unreadable", levelAt);
        // Unlike the stored name, the level file may be empty.
        if (!m_LevelFile.IsEmpty() && !IsBareProfileName(m_LevelFile))
            return ProfileRefuse(pWhy, "level file is no bare file name", levelAt);
    }
    // Bytes after the last known field are no error. They are kept, and Write puts them back at
    // the end.
    m_Trailing.assign(in.m_pData + in.m_At, in.m_pData + in.m_Size);
    return 1;
}

// Checks nothing: the caller has to keep m_Values at the version's count, m_Tables at eight times
// m_TableLength and m_KeyCount equal to the number of keys, or Read will misplace the fields that
// follow.
std::vector<uint8_t> PlayerProfileFile::Write() const {
    std::vector<uint8_t> out;
    ProfilePutU32(out, kProfileSignature);
    ProfilePutU32(out, m_Version);
    ProfilePutText(out, m_Product);
    if (HasStoredName(m_Version)) {
        ProfilePutU32(out, uint32_t(m_Id));
        ProfilePutText(out, m_Name);
    }
    for (int32_t value : m_Values) ProfilePutU32(out, uint32_t(value));
    if (HasTables(m_Version)) {
        // Older versions have no length word, because their tables are always 21 long.
        if (m_Version >= 7) ProfilePutU32(out, m_TableLength);
        for (int32_t value : m_Tables) ProfilePutU32(out, uint32_t(value));
    }
    if (HasShuffle(m_Version)) {
        if (m_Version <= 5) ProfilePutU32(out, uint32_t(m_Ignored));
        for (int32_t shuffle : m_Shuffle) ProfilePutU32(out, uint32_t(shuffle));
    }
    if (HasKeys(m_Version)) {
        ProfilePutU32(out, m_KeyCount);
        for (const KeyFileRecord& record : m_Keys) {
            ProfilePutU32(out, uint32_t(record.m_Key));
            ProfilePutU32(out, uint32_t(record.m_Modifiers));
            ProfilePutU32(out, uint32_t(record.m_OnPress));
        }
    }
    if (HasLevelFile(m_Version)) ProfilePutText(out, m_LevelFile);
    out.insert(out.end(), m_Trailing.begin(), m_Trailing.end());
    return out;
}

std::string PlayerProfileFile::ToSource() const {
    std::ostringstream out;
    // A missing narrow form is written as an empty text, since a std::string cannot be built from
    // null.
    auto text = [](const K_String& s) { return std::string(s.GetNarrow() ? s.GetNarrow() : ""); };
    out << "version " << m_Version << "\n";
    out << "product " << text(m_Product) << "\n";
    if (HasStoredName(m_Version)) {
        out << "id " << m_Id << "\n";
        out << "name " << text(m_Name) << "\n";
    }
    out << "values";
    for (int32_t value : m_Values) out << " " << value;
    out << "\n";
    if (HasTables(m_Version)) {
        if (m_Version >= 7) out << "tablelength " << m_TableLength << "\n";
        for (int32_t t = 0; t < kPlaylistTableCount; ++t) {
            out << "table";
            // Table t starts at t x length: with 24 tracks, position 3 of table 5 is number 123.
            for (uint32_t i = 0; i < m_TableLength; ++i) out << " " << m_Tables[size_t(t) * m_TableLength + i];
            out << "\n";
        }
    }
    if (HasShuffle(m_Version)) {
        if (m_Version <= 5) out << "ignored " << m_Ignored << "\n";
        out << "shuffle";
        for (int32_t shuffle : m_Shuffle) out << " " << shuffle;
        out << "\n";
    }
    if (HasKeys(m_Version)) {
        out << "keycount " << m_KeyCount << "\n";
        for (const KeyFileRecord& r : m_Keys) WriteKeySourceLine(out, r);
    }
    if (HasLevelFile(m_Version)) out << "level " << text(m_LevelFile) << "\n";
    WriteTrailingSourceLine(out, m_Trailing);
    return out.str();
}

// Reads line by line, then checks the counts once everything is in, so the version line may stand
// anywhere. Names, flags and track ids are taken as given; their checks are in Read. As there, a
// failure leaves the struct partly filled.
int PlayerProfileFile::FromSource(const std::string& text, std::string* pError) {
    *this = PlayerProfileFile();
    // A text without a product line still gets the name that Read asks for.
    m_Product = kProfileProduct;
    m_TableLength = 0;
    int number = 0;
    auto fail = [&](const std::string& message) {
        if (pError) *pError = "line " + std::to_string(number) + ": " + message;
        return 0;
    };
    int haveKeyCount = 0, haveTableLength = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        // Blank lines and lines starting with # are skipped, but they have been counted, so error
        // messages give the true line number.
        if (!(words >> word) || word[0] == '#') continue;
        // The texts are the rest of the line after one space.
        const size_t space = line.find(' ', line.find(word) + word.size());
        // Taken from the line and not from the word stream, so that spaces inside a name survive.
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        auto ints = [&](std::vector<int32_t>& into) {
            std::string value;
            int32_t n = 0;
            while (words >> value) {
                if (!ProfileParseInt(value, &n)) return 0;
                into.push_back(n);
            }
            return 1;
        };
        std::vector<int32_t> numbers;
        if (word == "product") {
            m_Product.SetNarrow(rest.c_str());
        } else if (word == "name") {
            m_Name.SetNarrow(rest.c_str());
        } else if (word == "level") {
            m_LevelFile.SetNarrow(rest.c_str());
        } else if (word == "key") {
            std::string name, mask, press;
            if (!(words >> name >> mask >> press)) return fail("a key line takes KEY MASK PRESS");
            KeyFileRecord record{};
            // -1 is the parser's answer for an unknown name, but "-1" may also be what was meant.
            // So a plain number is tried second, and only a text that is neither fails.
            record.m_Key = ParseScanCode(name);
            if (record.m_Key == -1 && name != "-1" && !ProfileParseInt(name, &record.m_Key))
                return fail("unknown key " + name);
            if (!ProfileParseInt(mask, &record.m_Modifiers) || !ProfileParseInt(press, &record.m_OnPress))
                return fail("bad mask or press flag");
            m_Keys.push_back(record);
        } else if (word == "trailing") {
            std::string hex, why;
            words >> hex;
            if (!ReadTrailingSourceHex(hex, m_Trailing, &why)) return fail(why);
        } else {
            if (!ints(numbers)) return fail("bad number on a " + word + " line");
            auto one = [&](int32_t& into) {
                // Too few and too many numbers are both refused.
                if (numbers.size() != 1) return 0;
                into = numbers[0];
                return 1;
            };
            int32_t n = 0;
            if (word == "version") {
                // Words above 0x7FFFFFFF arrive here as negative numbers and are refused together
                // with 0.
                if (!one(n) || n <= 0) return fail("bad version");
                m_Version = uint32_t(n);
            } else if (word == "id") {
                if (!one(m_Id)) return fail("bad id");
            } else if (word == "values") {
                m_Values = numbers;
            } else if (word == "tablelength") {
                if (!one(n) || n < 0) return fail("bad table length");
                m_TableLength = uint32_t(n);
                haveTableLength = 1;
            } else if (word == "table") {
                // Each table line appends, so the order of the lines decides which table is which.
                // A values line, by contrast, replaces an earlier one.
                m_Tables.insert(m_Tables.end(), numbers.begin(), numbers.end());
            } else if (word == "ignored") {
                if (!one(m_Ignored)) return fail("bad ignored word");
            } else if (word == "shuffle") {
                if (numbers.size() != 4) return fail("shuffle takes four numbers");
                for (int i = 0; i < 4; ++i) m_Shuffle[i] = numbers[size_t(i)];
            } else if (word == "keycount") {
                if (!one(n)) return fail("bad key count");
                m_KeyCount = uint32_t(n);
                haveKeyCount = 1;
            } else {
                return fail("unknown line " + word);
            }
        }
    }
    number = 0;
    if (m_Values.size() != GetValueCount(m_Version))
        return fail("version " + std::to_string(m_Version) + " stores " +
                    std::to_string(GetValueCount(m_Version)) + " values");
    if (HasTables(m_Version)) {
        // Before version 7 the length is fixed, and a tablelength line has no effect. From 7 on, a
        // missing one is worked out from the numbers: 192 give 24, while 190 give 23 and then fail
        // below, as 8 x 23 is 184.
        if (m_Version < 7) m_TableLength = uint32_t(kOldPlaylistTracks);
        else if (!haveTableLength) m_TableLength = uint32_t(m_Tables.size() / kPlaylistTableCount);
        if (m_Tables.size() != size_t(kPlaylistTableCount) * m_TableLength)
            return fail("eight tables of " + std::to_string(m_TableLength) + " numbers expected");
    } else if (!m_Tables.empty()) {
        return fail("this version stores no playlist tables");
    } else {
        // Back to the struct's default, which is also what Read leaves for versions without
        // tables.
        m_TableLength = uint32_t(kPlaylistTracks);
    }
    if (!HasKeys(m_Version) && !m_Keys.empty()) return fail("this version stores no key block");
    // The keycount line is optional; where it is given, it has to agree with the key lines.
    if (!haveKeyCount) m_KeyCount = uint32_t(m_Keys.size());
    if (m_KeyCount != m_Keys.size())
        return fail("key count " + std::to_string(m_KeyCount) + " but " + std::to_string(m_Keys.size()) + " keys");
    return 1;
}
