/*
 * Moves a screen layout between its LayoutFile form, its stored bytes and its text form. ToSource
 * and FromSource are the two directions of the text, and Build makes the bytes; in both, a value's
 * kind letter decides how it is written. To trace a fault back to the text, FromSource notes the
 * line of each value, Build pairs those lines with byte offsets, and LineAt looks an offset up in
 * the pairs. That works only if the LayoutFile is not changed between FromSource and Build, as
 * lines are matched to values by position.
 */
#include "formats/LayoutWriter.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace layout_writer {

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
}

// The count is in characters, not bytes: eight bytes of form 0 are written with count 4, eight
// bytes of another form with count 8.
void PutString(std::vector<uint8_t>& out, const LayoutString& text) {
    out.push_back(text.m_Form);
    PutWord(out, uint32_t(text.m_Form ? text.m_Bytes.size() : text.m_Bytes.size() / 2));
    out.insert(out.end(), text.m_Bytes.begin(), text.m_Bytes.end());
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    // The dash stands for no bytes, because an empty word could not be read back from a line.
    if (text == "-") return true;
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        // The conversion stops at the first character that is not a hex digit, so "0g" leaves the
        // end pointer on the g and is refused.
        if (*end) return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

std::string StringText(const LayoutString& text) {
    const K_String value = text.ToString();
    const char* narrow = value.GetNarrow();
    const std::string utf8 = narrow ? narrow : "";
    // Quotes are used only if the text, converted back, gives the very same bytes; otherwise the
    // form and hex keep the string exact.
    bool plain = text.m_Form == 0 && LayoutWriter::Wide(utf8).m_Bytes == text.m_Bytes;
    // The parser knows no escapes and ends a text at the next quote, and a control character such
    // as a line feed would split the line. The cast keeps UTF-8 bytes from 0x80 up from counting
    // as negative where char is signed.
    for (char c : utf8) plain = plain && c != '"' && c != '\\' && uint8_t(c) >= 0x20;
    if (plain) return "\"" + utf8 + "\"";
    return std::to_string(text.m_Form) + " " + (text.m_Bytes.empty() ? "-" : Hex(text.m_Bytes));
}

// A string from the rest of a line: a quoted text or a form and hex bytes.
bool ParseString(std::istringstream& in, LayoutString& out) {
    in >> std::ws;
    if (in.peek() == '"') {
        in.get();
        std::string text;
        std::getline(in, text, '"');
        out = LayoutWriter::Wide(text);
        return true;
    }
    unsigned form = 0;
    std::string hex;
    if (!(in >> form >> hex) || form > 255) return false;
    out.m_Form = uint8_t(form);
    // Form 0 holds two-byte characters, so "0 41" is refused while "1 41" is accepted.
    return FromHex(hex, out.m_Bytes) && (form || out.m_Bytes.size() % 2 == 0);
}

} // namespace layout_writer

// Converts through the engine's own string class and stores each unit low byte first: U+20AC
// becomes AC 20. A null wide text gives no bytes.
LayoutString LayoutWriter::Wide(const std::string& utf8) {
    LayoutString out;
    K_String text;
    text.SetNarrow(utf8.c_str());
    const char16_t* wide = text.GetWide();
    for (uint32_t i = 0; wide && i < text.GetLength(); ++i) {
        out.m_Bytes.push_back(uint8_t(wide[i] & 0xFF));
        out.m_Bytes.push_back(uint8_t(wide[i] >> 8));
    }
    return out;
}

std::vector<uint8_t> LayoutWriter::Build(const LayoutFile& file, const LayoutSourceLines* pLines,
                                         std::vector<std::pair<uint64_t, int>>* pStarts) {
    using namespace layout_writer;
    std::vector<uint8_t> out;
    // Has to run before the value is written, while the output size is still the value's offset.
    auto start = [&](int line) {
        if (pLines && pStarts) pStarts->emplace_back(out.size(), line);
    };
    if (pStarts) pStarts->clear();
    start(pLines ? pLines->m_Version : 0);
    PutWord(out, file.m_Version);
    start(pLines ? pLines->m_TextTable : 0);
    PutString(out, file.m_TextTable);
    for (uint32_t list = 0; list < LayoutFile::kListCount; ++list) {
        start(pLines ? pLines->m_Lists[list] : 0);
        PutWord(out, uint32_t(file.m_Lists[list].size()));
        // Runs on across the records of a list, because the noted lines are kept per list and not
        // per record.
        size_t at = 0;
        for (const LayoutRecord& record : file.m_Lists[list]) {
            for (const LayoutValue& value : record.m_Values) {
                // A value without a noted line adds no start, so its bytes count towards the start
                // before it.
                if (pLines && at < pLines->m_Values[list].size()) start(pLines->m_Values[list][at]);
                ++at;
                if (value.m_Kind == 's') {
                    PutString(out, value.m_Text);
                } else if (value.m_Kind == 'L') {
                    // Nothing in the bytes marks where a record or value ends, apart from the
                    // counts of lists and strings; the reader must know each record's shape.
                    PutWord(out, uint32_t(value.m_List.size()));
                    for (uint32_t id : value.m_List) PutWord(out, id);
                } else if (value.m_Kind != 'V' || file.m_Version >= 2) {
                    // Kind V is stored from version 2 on. In an older file it is skipped, and its
                    // start shares an offset with whatever follows, which then wins in LineAt.
                    PutWord(out, value.m_Word);
                }
            }
        }
    }
    start(pLines ? pLines->m_Trailing : 0);
    out.insert(out.end(), file.m_Trailing.begin(), file.m_Trailing.end());
    return out;
}

int LayoutWriter::LineAt(const std::vector<std::pair<uint64_t, int>>& starts, uint64_t offset) {
    int line = 0;
    for (const auto& start : starts)
        if (start.first <= offset && start.second) line = start.second;
    return line;
}

std::string LayoutWriter::ToSource(const LayoutFile& file) {
    std::ostringstream out;
    out << "version " << file.m_Version << "\ntexttable "
        << layout_writer::StringText(file.m_TextTable) << "\n";
    for (uint32_t list = 0; list < LayoutFile::kListCount; ++list) {
        out << "list " << list << "\n";
        for (const LayoutRecord& record : file.m_Lists[list]) {
            out << "record\n";
            for (const LayoutValue& value : record.m_Values) {
                char text[48];
                switch (value.m_Kind) {
                case 's': out << "s " << layout_writer::StringText(value.m_Text); break;
                case 'L':
                    out << "L " << value.m_List.size();
                    for (uint32_t id : value.m_List) out << " " << id;
                    break;
                case 'f':
                    // Nine significant digits are enough to bring a finite float back bit for bit.
                    std::snprintf(text, sizeof text, "f %.9g", double(value.AsFloat()));
                    out << text;
                    break;
                case 'c':
                    std::snprintf(text, sizeof text, "c 0x%08X", unsigned(value.m_Word));
                    out << text;
                    break;
                // Printed as signed, so the word 0xFFFFFFFF reads -1, which FromSource turns back
                // into the same word.
                case 'i': out << "i " << int32_t(value.m_Word); break;
                default: out << value.m_Kind << " " << value.m_Word; break;
                }
                out << "\n";
            }
        }
    }
    // Left out when empty, since the parser refuses the word without hex bytes after it.
    if (!file.m_Trailing.empty()) out << "trailing " << layout_writer::Hex(file.m_Trailing) << "\n";
    return out.str();
}

int LayoutWriter::FromSource(const std::string& text, LayoutFile& file, std::string* pError,
                             LayoutSourceLines* pLines) {
    // The result is cleared first, and a failure leaves in it what was parsed up to the bad line;
    // *pLines is set only on success.
    file = LayoutFile();
    LayoutSourceLines lines;
    uint32_t listIndex = 0;
    std::istringstream input(text);
    std::string line;
    int number = 0;
    std::vector<LayoutRecord>* pList = nullptr;
    LayoutRecord* pRecord = nullptr;
    auto fail = [&](const std::string& why) {
        if (pError) *pError = "line " + std::to_string(number) + ": " + why;
        return 0;
    };
    while (std::getline(input, line)) {
        ++number;
        std::istringstream in(line);
        std::string word;
        // Blank lines and # comments are skipped after being counted, so reported numbers match
        // the text.
        if (!(in >> word) || word[0] == '#') continue;
        if (word == "version") {
            if (!(in >> file.m_Version)) return fail("a version needs a number");
            lines.m_Version = number;
        } else if (word == "texttable") {
            if (!layout_writer::ParseString(in, file.m_TextTable)) return fail("a bad string");
            lines.m_TextTable = number;
        } else if (word == "trailing") {
            std::string hex;
            if (!(in >> hex) || !layout_writer::FromHex(hex, file.m_Trailing))
                return fail("trailing needs hex bytes");
            lines.m_Trailing = number;
        } else if (word == "list") {
            uint32_t list = 0;
            if (!(in >> list) || list >= LayoutFile::kListCount) return fail("no such list");
            pList = &file.m_Lists[list];
            // Without this, a value right after a list line would land in a record of the list
            // before. Naming a list again adds to its records.
            pRecord = nullptr;
            listIndex = list;
            lines.m_Lists[list] = number;
        } else if (word == "record") {
            if (!pList) return fail("a record before any list");
            // Adding a record may move the earlier ones in memory, so the pointer is taken afresh
            // and refers to the newest record only.
            pRecord = &pList->emplace_back();
        } else if (word.size() == 1 && std::string("uicfsLV").find(word[0]) != std::string::npos) {
            if (!pRecord) return fail("a value outside a record");
            LayoutValue value;
            value.m_Kind = word[0];
            bool ok = true;
            if (word == "s") {
                ok = layout_writer::ParseString(in, value.m_Text);
            } else if (word == "L") {
                size_t count = 0;
                ok = bool(in >> count);
                // Ids are added as they are read, with no space reserved from the stated count, so
                // a huge count fails at the first id that is not there.
                for (size_t i = 0; ok && i < count; ++i) {
                    uint32_t id = 0;
                    ok = bool(in >> id);
                    value.m_List.push_back(id);
                }
            } else if (word == "f") {
                float f = 0.0f;
                ok = bool(in >> f);
                value.m_Word = std::bit_cast<uint32_t>(f);
            } else if (word == "i") {
                int32_t i = 0;
                ok = bool(in >> i);
                value.m_Word = uint32_t(i);
            } else {
                // This string hides the line counter of the same name until the block ends; the
                // counter is used again below.
                std::string number;
                ok = bool(in >> number);
                char* end = nullptr;
                // Base 0 takes decimal and 0x forms, and reads a leading zero as octal: 010 is 8.
                const unsigned long parsed = ok ? std::strtoul(number.c_str(), &end, 0) : 0;
                // The upper limit matters where unsigned long has 64 bits: 0x100000000 would
                // otherwise be cut to 0.
                ok = ok && !*end && parsed <= 0xFFFFFFFFul;
                value.m_Word = uint32_t(parsed);
            }
            if (!ok) return fail("a bad " + word + " value");
            pRecord->m_Values.push_back(value);
            lines.m_Values[listIndex].push_back(number);
        } else {
            return fail("unknown word \"" + word + "\"");
        }
    }
    if (pLines) *pLines = lines;
    return 1;
}
