/*
 * Builds and parses the byte messages exchanged with the match server. A writer appends fields in
 * call order, and a reader must take them in that same order, with End last to reject leftovers.
 * Reads return false on failure, and the reader remembers only the first one.
 */
#include "K_Matchmaking/MatchWire.h"

MatchWriter& MatchWriter::U8(uint32_t value) {
    m_Bytes.push_back(uint8_t(value));
    return *this;
}

MatchWriter& MatchWriter::U16(uint32_t value) {
    m_Bytes.push_back(uint8_t(value));
    m_Bytes.push_back(uint8_t(value >> 8));
    return *this;
}

// Low half first: 0x12345678 goes out as 78 56 34 12.
MatchWriter& MatchWriter::U32(uint32_t value) {
    U16(value & 0xFFFF);
    return U16(value >> 16);
}

// A text of 25 bytes with bound 20 is written as length 20 and its first 20 bytes.
MatchWriter& MatchWriter::Text(const std::string& text, uint32_t bound) {
    uint32_t length = uint32_t(text.size()) < bound ? uint32_t(text.size()) : bound;
    U16(length);
    m_Bytes.insert(m_Bytes.end(), text.begin(), text.begin() + length);
    return *this;
}

bool MatchReader::Fail(const char* check) {
    if (!m_pCheck) {
        m_pCheck = check;
        m_FailedAt = m_At;
    }
    return false;
}

bool MatchReader::Kind(uint8_t* kind) {
    return U8(kind, "message kind");
}

bool MatchReader::U8(uint8_t* value, const char* check) {
    // m_At never passes m_Length, so this unsigned difference cannot wrap.
    if (m_Length - m_At < 1) return Fail(check);
    *value = m_pData[m_At++];
    return true;
}

bool MatchReader::U16(uint16_t* value, const char* check) {
    if (m_Length - m_At < 2) return Fail(check);
    *value = uint16_t(m_pData[m_At] | m_pData[m_At + 1] << 8);
    m_At += 2;
    return true;
}

bool MatchReader::U32(uint32_t* value, const char* check) {
    uint16_t low = 0, high = 0;
    // With three bytes left the low half is read and the high half fails, so the recorded offset
    // lies two past the field's start.
    if (!U16(&low, check) || !U16(&high, check)) return false;
    *value = uint32_t(low) | uint32_t(high) << 16;
    return true;
}

bool MatchReader::Text(std::string* text, uint32_t bound, const char* check) {
    uint16_t length = 0;
    if (!U16(&length, check)) return false;
    if (length > bound || length > m_Length - m_At) {
        // Steps back so the recorded offset names the length field; for a zero byte it names that
        // byte instead.
        m_At -= 2;
        return Fail(check);
    }
    for (uint32_t i = 0; i < length; ++i)
        if (m_pData[m_At + i] == 0) {
            m_At += i;
            return Fail(check);
        }
    text->assign(reinterpret_cast<const char*>(m_pData + m_At), length);
    m_At += length;
    return true;
}

bool MatchReader::End() {
    if (m_At != m_Length) return Fail("bytes after the message");
    return true;
}

bool MatchNickIsValid(const std::string& nick) {
    if (nick.empty() || nick.size() > kMatchMaxNick) return false;
    if ((nick[0] >= '0' && nick[0] <= '9') || nick[0] == '-') return false;
    for (char c : nick) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Tried only when c is no letter or digit; a zero byte matches nothing and is refused.
        for (const char* s = "-_[]^`{}|"; *s && !ok; ++s) ok = c == *s;
        if (!ok) return false;
    }
    return true;
}
