// The key block's bytes, its checks and its text form.
#include "interface/KeyFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace keyfile_internal {

// Converts key bindings between a little-endian byte block and an editable text form, with KeyFile
// holding the result in between. Read and FromSource fill the same three members and pass each
// record through CheckKeyRecord; Write and ToSource turn them back into bytes or text. Bytes after
// the records are carried along untouched, so a block embedded in a larger file survives a round
// trip. Both loaders clear the object first and may leave it partly filled on failure, so its
// contents count only after a return of 1.
struct ScanCodeName {
    int32_t m_Code;
    const char* m_pName;
};

// Searched linearly in both directions, so order does not matter, but names and codes must each
// stay unique. The digit names are key labels, not codes: "1" is code 2 and "0" is code 11.
const ScanCodeName kScanCodeNames[] = {
    {0x01, "ESCAPE"},    {0x02, "1"},          {0x03, "2"},         {0x04, "3"},
    {0x05, "4"},         {0x06, "5"},          {0x07, "6"},         {0x08, "7"},
    {0x09, "8"},         {0x0A, "9"},          {0x0B, "0"},         {0x0C, "MINUS"},
    {0x0D, "EQUALS"},    {0x0E, "BACK"},       {0x0F, "TAB"},       {0x10, "Q"},
    {0x11, "W"},         {0x12, "E"},          {0x13, "R"},         {0x14, "T"},
    {0x15, "Y"},         {0x16, "U"},          {0x17, "I"},         {0x18, "O"},
    {0x19, "P"},         {0x1A, "LBRACKET"},   {0x1B, "RBRACKET"},  {0x1C, "RETURN"},
    {0x1D, "LCONTROL"},  {0x1E, "A"},          {0x1F, "S"},         {0x20, "D"},
    {0x21, "F"},         {0x22, "G"},          {0x23, "H"},         {0x24, "J"},
    {0x25, "K"},         {0x26, "L"},          {0x27, "SEMICOLON"}, {0x28, "APOSTROPHE"},
    {0x29, "GRAVE"},     {0x2A, "LSHIFT"},     {0x2B, "BACKSLASH"}, {0x2C, "Z"},
    {0x2D, "X"},         {0x2E, "C"},          {0x2F, "V"},         {0x30, "B"},
    {0x31, "N"},         {0x32, "M"},          {0x33, "COMMA"},     {0x34, "PERIOD"},
    {0x35, "SLASH"},     {0x36, "RSHIFT"},     {0x37, "MULTIPLY"},  {0x38, "LMENU"},
    {0x39, "SPACE"},     {0x3A, "CAPITAL"},    {0x3B, "F1"},        {0x3C, "F2"},
    {0x3D, "F3"},        {0x3E, "F4"},         {0x3F, "F5"},        {0x40, "F6"},
    {0x41, "F7"},        {0x42, "F8"},         {0x43, "F9"},        {0x44, "F10"},
    {0x45, "NUMLOCK"},   {0x46, "SCROLL"},     {0x47, "NUMPAD7"},   {0x48, "NUMPAD8"},
    {0x49, "NUMPAD9"},   {0x4A, "SUBTRACT"},   {0x4B, "NUMPAD4"},   {0x4C, "NUMPAD5"},
    {0x4D, "NUMPAD6"},   {0x4E, "ADD"},        {0x4F, "NUMPAD1"},   {0x50, "NUMPAD2"},
    {0x51, "NUMPAD3"},   {0x52, "NUMPAD0"},    {0x53, "DECIMAL"},   {0x57, "F11"},
    {0x58, "F12"},       {0x9C, "NUMPADENTER"}, {0x9D, "RCONTROL"}, {0xB5, "DIVIDE"},
    {0xB7, "SYSRQ"},     {0xB8, "RMENU"},      {0xC5, "PAUSE"},     {0xC7, "HOME"},
    {0xC8, "UP"},        {0xC9, "PRIOR"},      {0xCB, "LEFT"},      {0xCD, "RIGHT"},
    {0xCF, "END"},       {0xD0, "DOWN"},       {0xD1, "NEXT"},      {0xD2, "INSERT"},
    {0xD3, "DELETE"},    {0xDB, "LWIN"},       {0xDC, "RWIN"},      {0xDD, "APPS"},
};

// Built from single bytes, so neither the host's byte order nor the alignment of p matters. The
// shifts are done unsigned to keep the top byte out of the sign bit; FF FF FF FF comes out as -1,
// an unbound key.
int32_t ReadI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Lowest byte first, the counterpart of ReadI32: 300 (0x12C) is stored as 2C 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Returns 0 so that a caller can record the reason and fail in one statement; pWhy may be null.
int Refuse(K_RefusalReason* pWhy, const char* check, int64_t offset) {
    if (pWhy) {
        pWhy->m_Check = check;
        pWhy->m_Offset = offset;
    }
    return 0;
}

// Base 0 lets the prefix choose the notation: "0x1F" is 31, and "010" is octal 8. The empty string
// needs its own test because strtoll would stop at the terminator and yield 0. Values too large
// for long long are clamped by strtoll and then fail the range test. *pOut is written only on
// success.
int ParseInt(const std::string& text, int32_t* pOut) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (*end || value < INT32_MIN || value > INT32_MAX) return 0;
    *pOut = int32_t(value);
    return 1;
}

} // namespace keyfile_internal
using namespace keyfile_internal;

// KeyFile::Read, KeyFile::FromSource and KeyMap::Read all share these limits, so a change here
// affects stored files, text files and the live key map alike. The checks run in order, and only
// the first failure is named.
const char* CheckKeyRecord(const KeyFileRecord& record) {
    if (record.m_Key < -1 || record.m_Key > 255) return "key outside -1..255";
    if (record.m_Modifiers < 0 || record.m_Modifiers > 63) return "modifier mask outside 0..63";
    if (record.m_OnPress != 0 && record.m_OnPress != 1) return "press flag not 0 or 1";
    return nullptr;
}

int KeyFile::Read(const uint8_t* data, size_t size, K_RefusalReason* pWhy) {
    m_Records.clear();
    m_Trailing.clear();
    m_Count = 0;
    // This must come first: with fewer than 4 bytes, size - 4 below would wrap to a huge value.
    if (size < 4) return Refuse(pWhy, "file shorter than its count", int64_t(size));
    m_Count = uint32_t(ReadI32(data));
    // The product is taken in 64 bits because a damaged count could wrap in 32: 357913942 * 12
    // would become 8 and pass. The test also bounds the reserve below by the real file size.
    if (uint64_t(m_Count) * 12 > size - 4) return Refuse(pWhy, "count runs past the end of the file", 0);
    m_Records.reserve(m_Count);
    for (uint32_t i = 0; i < m_Count; ++i) {
        const uint8_t* p = data + 4 + size_t(i) * 12;
        const KeyFileRecord record{ReadI32(p), ReadI32(p + 4), ReadI32(p + 8)};
        // The offset reported is the start of the record, not of the failing field: record 2 is
        // reported at 4 + 2 * 12 = 28.
        if (const char* check = CheckKeyRecord(record)) return Refuse(pWhy, check, int64_t(4 + size_t(i) * 12));
        m_Records.push_back(record);
    }
    m_Trailing.assign(data + 4 + size_t(m_Count) * 12, data + size);
    return 1;
}

std::vector<uint8_t> KeyFile::Write() const {
    std::vector<uint8_t> out;
    out.reserve(4 + m_Records.size() * 12 + m_Trailing.size());
    // The stored count is written, not m_Records.size(); code that edits the records must update
    // m_Count too, or the block will not read back correctly.
    PutU32(out, m_Count);
    for (const KeyFileRecord& r : m_Records) {
        PutU32(out, uint32_t(r.m_Key));
        PutU32(out, uint32_t(r.m_Modifiers));
        PutU32(out, uint32_t(r.m_OnPress));
    }
    out.insert(out.end(), m_Trailing.begin(), m_Trailing.end());
    return out;
}

std::string KeyFile::ToSource() const {
    std::ostringstream out;
    out << "count " << m_Count << "\n";
    for (const KeyFileRecord& r : m_Records) WriteKeySourceLine(out, r);
    WriteTrailingSourceLine(out, m_Trailing);
    return out.str();
}

void WriteKeySourceLine(std::ostream& out, const KeyFileRecord& record) {
    const char* name = GetScanCodeName(record.m_Key);
    char code[16];
    // The buffer is used only for codes without a name; a negative key is printed in decimal
    // because "-1" is the spelling ParseScanCode takes for an unbound key.
    std::snprintf(code, sizeof code, record.m_Key < 0 ? "%d" : "0x%02x", record.m_Key);
    out << "key " << (name ? name : code) << " " << record.m_Modifiers << " " << record.m_OnPress << "\n";
}

void WriteTrailingSourceLine(std::ostream& out, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    out << "trailing ";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out << hex;
    }
    out << "\n";
}

// Pairs decoded before a bad one stay in the vector, so a caller must discard it on 0.
int ReadTrailingSourceHex(const std::string& hex, std::vector<uint8_t>& into, std::string* pWhy) {
    if (hex.size() % 2) {
        if (pWhy) *pWhy = "odd hex digits";
        return 0;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end) {
            if (pWhy) *pWhy = "bad hex";
            return 0;
        }
        into.push_back(uint8_t(value));
    }
    return 1;
}

int KeyFile::FromSource(const std::string& text, std::string* pError) {
    m_Records.clear();
    m_Trailing.clear();
    m_Count = 0;
    int haveCount = 0;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& message) {
        if (pError) *pError = "line " + std::to_string(number) + ": " + message;
        return 0;
    };
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a message matches the text as
        // an editor shows it.
        ++number;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "count") {
            std::string value;
            int32_t count = 0;
            if (!(words >> value) || !ParseInt(value, &count) || count < 0) return fail("bad count");
            m_Count = uint32_t(count);
            haveCount = 1;
        } else if (word == "key") {
            std::string name, mask, press;
            if (!(words >> name >> mask >> press)) return fail("a key line takes KEY MASK PRESS");
            KeyFileRecord record{};
            record.m_Key = ParseScanCode(name);
            // ParseScanCode answers -1 both for an unbound key and for an unknown name; comparing
            // the text tells them apart.
            if (record.m_Key == -1 && name != "-1") return fail("unknown key " + name);
            if (!ParseInt(mask, &record.m_Modifiers) || !ParseInt(press, &record.m_OnPress))
                return fail("bad mask or press flag");
            if (const char* check = CheckKeyRecord(record)) return fail(check);
            m_Records.push_back(record);
        } else if (word == "trailing") {
            std::string hex, why;
            words >> hex;
            // Several "trailing" lines add up in order, since the bytes are appended.
            if (!ReadTrailingSourceHex(hex, m_Trailing, &why)) return fail(why);
        } else {
            return fail("unknown line " + word);
        }
    }
    // The count line is optional and may stand anywhere; without it the number of key lines is
    // taken. A count that is given must match.
    if (!haveCount) m_Count = uint32_t(m_Records.size());
    if (m_Count != m_Records.size()) {
        number = 0;
        return fail("count " + std::to_string(m_Count) + " but " + std::to_string(m_Records.size()) + " keys");
    }
    return 1;
}

const char* GetScanCodeName(int32_t code) {
    for (const ScanCodeName& entry : kScanCodeNames)
        if (entry.m_Code == code) return entry.m_pName;
    return nullptr;
}

// Names are tried before numbers and match case exactly, so "5" is the key labelled 5 (code 6),
// while "0x05" is code 5, the key labelled 4.
int32_t ParseScanCode(const std::string& text) {
    for (const ScanCodeName& entry : kScanCodeNames)
        if (text == entry.m_pName) return entry.m_Code;
    // The digit names are keys 1..0; a code is given in hex (0x..) or as -1.
    int32_t value = 0;
    if (ParseInt(text, &value) && value >= -1 && value <= 255) return value;
    return -1;
}
