/*
 * Decodes a screen layout held in memory into lists of records whose values follow a fixed schema
 * per list. Read drives the work: a Reader cursor takes the version, the text table name and then
 * the lists in turn, picking each value's decoding from the kind letter in the schema. Any refusal
 * records a check and an offset and returns 0 up the whole chain. The position of a value in its
 * record is fixed by the schema, so the controls that load from records depend on these strings
 * letter by letter.
 */
#include "screens/LayoutFile.h"

#include "k_standard/K_Refusal.h"

#include <bit>
#include <cmath>
#include <cstring>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace layout_file {

// Record layouts by kind letter. B is the base record every control starts with, T the text
// style, S a scroll bar and X a list box's own part; they are expanded before use.
const char* const kBase = "sfffffffffuuccciiuL";
// Changing the label or button letters also means changing ScreenButton::ReadRecord, which skips
// 13 label values and then compares the nine letters of its own block.
const char* const kTextStyle = "cfiis";
const char* const kLabel = "ucccuiifffuss";

// Replaces the group letters and copies the others through. S and X recurse because they contain
// groups themselves: X holds S, and S holds B. No group may contain itself, or the recursion would
// not end.
std::string Expand(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        switch (c) {
        case 'B': out += kBase; break;
        case 'T': out += kTextStyle; break;
        case 'S': out += Expand("Buuffsssssss"); break;
        case 'X': out += Expand("uuuuccccffffiisssSSL"); break;
        default: out += c; break;
        }
    }
    return out;
}

// Built once, on the first call. The order is that of the lists in the file and must stay in step
// with kListTypes, not with the numeric order of the types.
const std::string* Schemas() {
    static const std::string s_Schemas[LayoutFile::kListCount] = {
        Expand("Bus"),                                  // 0 image
        Expand(std::string("B") + kLabel + "ffuuuuuss"), // 1 button
        Expand(std::string("B") + kLabel),              // 2 label
        Expand("BuccffuccffuTsss"),                     // 3 edit box
        Expand("BX"),                                   // 4 list box
        Expand("BuuuuccfffffssssBX"),                   // 5 combo box
        Expand("Buuucc" "ffffff" "sss"),                // 7 check box
        Expand("Buufufffsss"),                          // 8 slider
        Expand("Buuuffffffffffcccffssss" "L"),          // 9 item list
        Expand("Bucuuss"),                              // 10 meter
        Expand("uuccfffffffuucfuuusssV"),               // tooltip element
        Expand("Bfffus"),                               // 11 model
        Expand("Buffcuffuiifffusss"),                   // 13 3-D label
        Expand("Bfffusufffuu"),                         // 14 model button
        Expand("Bfffsss"),                              // 12 effect
    };
    return s_Schemas;
}

// A cursor over borrowed bytes, which must outlive it. m_At never passes m_Size, because each read
// checks Left() first; that keeps the unsigned subtraction in Left() from wrapping.
class Reader {
public:
    Reader(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy)
        : m_Bytes(bytes), m_Size(size), m_pWhy(pWhy) {}

    // Returns 0 so that a caller can report and refuse in one return statement.
    int Fail(const char* check, uint64_t offset) {
        if (m_pWhy) {
            m_pWhy->m_Check = check;
            m_pWhy->m_Offset = int64_t(offset);
        }
        return 0;
    }
    uint64_t Left() const { return m_Size - m_At; }
    int Word(uint32_t& out, const char* check) {
        if (Left() < 4) return Fail(check, m_At);
        std::memcpy(&out, m_Bytes + m_At, 4);
        m_At += 4;
        return 1;
    }
    int String(LayoutString& out) {
        const uint64_t start = m_At;
        if (Left() < 5) return Fail("a string's form and size are cut short", start);
        out.m_Form = m_Bytes[m_At];
        uint32_t size = 0;
        std::memcpy(&size, m_Bytes + m_At + 1, 4);
        m_At += 5;
        // Widened to 64 bits before doubling, so a large unit count cannot wrap. With form 0 and
        // size 3 the text takes 6 bytes, 11 with its header.
        const uint64_t length = out.m_Form ? uint64_t(size) : uint64_t(size) * 2;
        if (length > Left()) return Fail("a string is longer than the bytes left", start);
        out.m_Bytes.assign(m_Bytes + m_At, m_Bytes + m_At + length);
        m_At += length;
        return 1;
    }
    int Value(char kind, uint32_t version, LayoutValue& out) {
        out.m_Kind = kind;
        const uint64_t start = m_At;
        switch (kind) {
        case 's':
            return String(out.m_Text);
        case 'L': {
            uint32_t count = 0;
            if (!Word(count, "an id list's count is cut short")) return 0;
            // Dividing the bytes left, rather than multiplying the count, avoids overflow and
            // bounds the resize below.
            if (count > Left() / 4) return Fail("an id list's count exceeds the bytes left", start);
            out.m_List.resize(count);
            if (count) std::memcpy(out.m_List.data(), m_Bytes + m_At, size_t(count) * 4);
            m_At += uint64_t(count) * 4;
            return 1;
        }
        case 'V':
            // An older file stores nothing here. The value keeps its slot with word 0, so later
            // indices are the same in every version.
            if (version < 2) return 1;
            return Word(out.m_Word, "a record is cut short");
        default:
            if (!Word(out.m_Word, "a record is cut short")) return 0;
            if (kind == 'f' && !std::isfinite(std::bit_cast<float>(out.m_Word)))
                return Fail("a stored float is not finite", start);
            return 1;
        }
    }

    const uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_At = 0;
    K_RefusalReason* m_pWhy;
};

// The fewest bytes a record of that schema takes.
uint64_t MinimumSize(const std::string& schema, uint32_t version) {
    // A string needs 5 bytes even when empty, and an id list 4 for its count. The letters "cfiis"
    // give 4 + 4 + 4 + 4 + 5 = 21.
    uint64_t size = 0;
    for (char c : schema) size += c == 's' ? 5 : (c == 'V' && version < 2) ? 0 : 4;
    return size;
}

} // namespace layout_file

// Maps a list's index to its control type. The two differ from index 6 on: list 6 holds type 7,
// and list 14 holds type 12.
const int32_t LayoutFile::kListTypes[LayoutFile::kListCount] = {0, 1, 2, 3,  4,  5,  7, 8,
                                                                9, 10, -2, 11, 13, 14, 12};

K_String LayoutString::ToString() const {
    K_String out;
    if (m_Bytes.empty()) return out;
    if (m_Form) {
        std::string narrow(m_Bytes.begin(), m_Bytes.end());
        out.SetNarrow(narrow.c_str());
        return out;
    }
    // One extra zero unit ends the text. Units are put together low byte first, so bytes 0x41,
    // 0x30 become 0x3041.
    std::vector<char16_t> wide(m_Bytes.size() / 2 + 1, 0);
    for (size_t i = 0; i < m_Bytes.size() / 2; ++i)
        wide[i] = char16_t(m_Bytes[2 * i] | (m_Bytes[2 * i + 1] << 8));
    out.SetWide(wide.data());
    return out;
}

float LayoutValue::AsFloat() const {
    return std::bit_cast<float>(m_Word);
}

// An index out of range gets the schema of list 0 rather than an error.
const std::string& LayoutFile::Schema(uint32_t list) {
    return layout_file::Schemas()[list < kListCount ? list : 0];
}

int LayoutFile::Read(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy) {
    *this = LayoutFile();
    // This object has just been emptied and the work goes into a local, moved in only at the end,
    // so a refusal never leaves half a file behind.
    layout_file::Reader in(bytes, size, pWhy);
    uint32_t version = 0;
    if (!in.Word(version, "the version is cut short")) return 0;
    if (version == 0) return in.Fail("the version is 0", 0);
    LayoutFile file;
    file.m_Version = version;
    if (!in.String(file.m_TextTable)) return 0;
    for (uint32_t list = 0; list < kListCount; ++list) {
        const uint64_t at = in.m_At;
        uint32_t count = 0;
        if (!in.Word(count, "a list's count is cut short")) return 0;
        const std::string& schema = Schema(list);
        // Bounds the resize by what the bytes left could hold. The divisor is never zero, since
        // each schema has kinds that always take bytes.
        if (count > in.Left() / layout_file::MinimumSize(schema, version))
            return in.Fail("a list's count exceeds the bytes left", at);
        file.m_Lists[list].resize(count);
        for (LayoutRecord& record : file.m_Lists[list]) {
            record.m_Offset = in.m_At;
            record.m_Values.resize(schema.size());
            for (size_t i = 0; i < schema.size(); ++i)
                if (!in.Value(schema[i], version, record.m_Values[i])) return 0;
        }
    }
    file.m_Trailing.assign(bytes + in.m_At, bytes + size);
    *this = std::move(file);
    return 1;
}
