#include "formats/TextTableWriter.h"

#include "k_standard/K_Unicode.h"

#include <cstdio>

// Named, so that unity builds cannot mix these up with the other writers' helpers.
namespace texttable_writer {
namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void SetError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

// Well-formed UTF-8 is exactly the text that survives the trip to UTF-16 and back unchanged:
// the engine's converters turn every ill-formed sequence into U+FFFD.
bool ToUtf16(const std::string& text, std::u16string& out) {
    out.assign(K_Utf8ToUtf16Length(text.data(), text.size()), u'\0');
    K_Utf8ToUtf16(text.data(), text.size(), out.data(), out.size() + 1);
    std::string back(K_Utf16ToUtf8Length(out.data(), out.size()), '\0');
    K_Utf16ToUtf8(out.data(), out.size(), back.data(), back.size() + 1);
    return back == text;
}

} // namespace
} // namespace texttable_writer

void TextTableWriter::AddEntry(uint32_t id, const std::u16string& text) {
    m_Entries.push_back({id, text});
}

bool TextTableWriter::AddEntryUtf8(uint32_t id, const std::string& text, std::string* error) {
    std::u16string wide;
    if (!texttable_writer::ToUtf16(text, wide)) {
        texttable_writer::SetError(error, "the text is not well-formed UTF-8");
        return false;
    }
    AddEntry(id, wide);
    return true;
}

bool TextTableWriter::Build(std::vector<uint8_t>& out, std::string* error) const {
    using texttable_writer::PutWord;
    out.clear();
    if (m_Entries.size() > 0xFFFFFFFFu) {
        texttable_writer::SetError(error, "too many entries for one table");
        return false;
    }
    PutWord(out, m_Marker);
    PutWord(out, uint32_t(m_Entries.size()));
    for (const Entry& entry : m_Entries) {
        // The stored size counts the terminator, and the engine reads each unit as two bytes.
        if (entry.text.size() >= 0x7FFFFFFFu) {
            texttable_writer::SetError(error, "text " + std::to_string(entry.id) +
                                                  " is too long for the format");
            return false;
        }
        PutWord(out, entry.id);
        out.push_back(0); // wide form
        PutWord(out, uint32_t(entry.text.size() + 1));
        for (char16_t unit : entry.text) {
            out.push_back(uint8_t(unit));
            out.push_back(uint8_t(unit >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    return true;
}

bool TextTableWriter::WriteFile(const std::string& nativePath, std::string* error) const {
    std::vector<uint8_t> bytes;
    if (!Build(bytes, error)) return false;
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file) {
        texttable_writer::SetError(error, nativePath + ": cannot be created");
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        texttable_writer::SetError(error, nativePath + ": could not be written");
        return false;
    }
    return true;
}
