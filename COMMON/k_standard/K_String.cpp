/*
 * Holds text as UTF-16 in one buffer and derives a UTF-8 copy from it on demand, with formatting,
 * number parsing, searching, editing and a binary stored form around that pair. m_Size counts the
 * terminator, so "abc" has size 4, an empty text 1, and a string without text 0. Setters and
 * inserts get space from MakeRoom, write the wide units, then clear m_NarrowValid so that
 * GetNarrow converts again. The wide buffer may instead be borrowed from a K_StringUnits pool,
 * which the string never frees. Searches and comparisons share one process-wide case switch.
 */
#include "k_standard/K_String.h"

#include "k_standard/K_Fatal.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Unicode.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kstring_internal {
namespace {

// The case switch. Main-thread state, like the rest of the process-wide settings: it is changed
// only while no other thread compares strings.
int g_CaseSensitive = 0;

// Size of the stack buffers for formatted text, terminator included: 512 bytes for narrow text,
// 512 UTF-16 units for wide. Narrow formatting keeps at most 511 bytes of a longer result.
constexpr size_t kFormatUnits = 512;

// Folds ASCII letters only. With case ignored, "A" matches "a", but accented, Greek and Cyrillic
// letters still have to match exactly; WideToLower and WideToUpper cover those.
char16_t FoldLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}
char16_t FoldUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

// Search and ReplaceChar fold to upper case here while Compare folds to lower. Both agree on which
// characters are equal, and only Compare depends on the direction, because it also orders them.
bool SameChar(char16_t a, char16_t b) {
    return g_CaseSensitive ? a == b : FoldUpper(a) == FoldUpper(b);
}

bool SameUnits(const char16_t* a, const char16_t* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!SameChar(a[i], b[i])) return false;
    return true;
}

// Space and the control characters 9 to 13 (tab, line feed, vertical tab, form feed, carriage
// return), the set isspace accepts in the C locale.
bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The sign and decimal magnitude at the start of text, as strtol reads them; the magnitude
// saturates just above 32 bits, which is all the callers need to see an overflow.
uint64_t ReadDecimal(const char16_t* text, uint32_t length, bool& negative) {
    uint32_t i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    negative = false;
    // Only one sign is taken, so "--5" stops at the second minus and reads as magnitude 0. In "
    // -42abc" the blanks are skipped, negative becomes true and the digits give 42.
    if (i < length && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    uint64_t magnitude = 0;
    for (; i < length && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - u'0');
        // Clamping on each digit keeps the next step in range: 0x1FFFFFFFF * 10 + 9 fits easily in
        // 64 bits, so no number of digits can wrap round to a small value.
        if (magnitude > 0x1FFFFFFFFull) magnitude = 0x1FFFFFFFFull;
    }
    return magnitude;
}

} // namespace
} // namespace kstring_internal

// --- Construction and lifetime ---------------------------------------------------------------

K_String::K_String(const K_String& other) {
    Copy(other);
}

// Takes over the buffers without allocating. m_BorrowedText must travel with m_pText, or the
// destructor would hand pool units to K_Free. The source is reset to the no-text state, so its own
// destructor doesn't free what now belongs here.
K_String::K_String(K_String&& other) noexcept
    : m_pText(other.m_pText), m_pNarrow(other.m_pNarrow), m_Size(other.m_Size),
      m_Capacity(other.m_Capacity), m_FloatDigits(other.m_FloatDigits),
      m_NarrowValid(other.m_NarrowValid), m_BorrowedText(other.m_BorrowedText) {
    other.m_pText = nullptr;
    other.m_BorrowedText = 0;
    other.m_pNarrow = nullptr;
    other.m_Size = 0;
    other.m_Capacity = 0;
    other.m_FloatDigits = 5;
    other.m_NarrowValid = 0;
}

// The argument is a printf format, not plain text, so a literal percent sign has to be written as
// "%%". Assignment from const char* goes through SetNarrow instead and takes the text as it
// stands.
K_String::K_String(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetFormattedNarrow(format, args);
    va_end(args);
}

K_String::K_String(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    SetFormattedWide(format, args);
    va_end(args);
}

K_String::K_String(char16_t character) {
    SetChar(character);
}
K_String::K_String(char character) {
    SetNarrowChar(character);
}
K_String::K_String(int value) {
    SetInt(value);
}
K_String::K_String(unsigned value) {
    SetUnsigned(value);
}
K_String::K_String(uint64_t value) {
    SetUInt64(value);
}

K_String::~K_String() {
    Release();
}

// Gives up the buffers and returns to the state of a string without text. Clear, by contrast,
// keeps the buffers and capacity for reuse. Borrowed wide units belong to the pool and are only
// forgotten here, while the narrow buffer is owned by the string in either case.
void K_String::Release() {
    if (!m_BorrowedText) K_Free(m_pText);
    K_Free(m_pNarrow);
    m_pText = nullptr;
    m_BorrowedText = 0;
    m_pNarrow = nullptr;
    m_Size = 0;
    m_Capacity = 0;
    m_FloatDigits = 5;
    m_NarrowValid = 0;
}

// Growing discards the current text, unlike MakeRoom, so reserve before filling the string. units
// must include the terminator: Reserve(11) holds ten characters. If the capacity already suffices,
// nothing changes and the text stays.
void K_String::Reserve(uint32_t units) {
    if (m_Capacity >= units) return;
    Release();
    m_pText = static_cast<char16_t*>(K_Alloc(size_t(units) * sizeof(char16_t)));
    // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for its two
    // units), so three bytes per unit plus a terminator fit any content of the wide buffer.
    m_pNarrow = static_cast<char*>(K_Alloc(size_t(units) * 3 + 1));
    m_pText[0] = 0;
    m_pNarrow[0] = 0;
    m_Capacity = units;
}

// Leaves m_Size at 0, not 1, so GetNarrow returns null afterwards, while GetWide still returns the
// buffer if there is one. The float digits go back to 5 as well.
void K_String::Clear() {
    if (m_pText) m_pText[0] = 0;
    if (m_pNarrow) m_pNarrow[0] = 0;
    m_Size = 0;
    m_FloatDigits = 5;
    m_NarrowValid = 0;
}

// Makes room for size units and keeps the current text. When the buffers must grow, the old ones
// are handed back instead of freed: a source that points into this string stays readable until
// the caller has copied it, then the caller frees them.
K_String::Buffers K_String::MakeRoom(uint32_t size) {
    Buffers old{nullptr, nullptr};
    // When nothing has to grow, both returned pointers are null and the text is still in place, so
    // a caller must cope with a source that overlaps m_pText. The capacity grows to exactly size,
    // with no slack; repeated appends reallocate each time unless Reserve was called first.
    if (m_Capacity >= size) return old;
    const char16_t* previous = m_pText;
    old.text = m_BorrowedText ? nullptr : m_pText; // borrowed units stay readable and unfreed
    old.narrow = m_pNarrow;
    m_pText = static_cast<char16_t*>(K_Alloc(size_t(size) * sizeof(char16_t)));
    m_BorrowedText = 0;
    m_pNarrow = static_cast<char*>(K_Alloc(size_t(size) * 3 + 1));
    // The old text is copied with its terminator, since m_Size includes it. A string without text
    // gets a terminator instead, so the new buffer is a valid empty text from the start.
    if (previous && m_Size > 0)
        std::memcpy(m_pText, previous, size_t(m_Size) * sizeof(char16_t));
    else
        m_pText[0] = 0;
    m_pNarrow[0] = 0;
    m_Capacity = size;
    m_NarrowValid = 0;
    return old;
}

// For ReadFromMemory: the narrow buffer waits for the first GetNarrow, since most strings of a
// data file are never asked for it.
void K_String::MakeWideRoom(uint32_t size) {
    if (m_Capacity >= size) return;
    if (!m_BorrowedText) K_Free(m_pText);
    K_Free(m_pNarrow);
    m_pText = static_cast<char16_t*>(K_Alloc(size_t(size) * sizeof(char16_t)));
    m_BorrowedText = 0;
    m_pNarrow = nullptr;
    m_Capacity = size;
}

// The common way in for wide text; length excludes the terminator and must stay below 0xFFFFFFFF
// so that length + 1 doesn't wrap. units may point into this string: memmove copes with overlap
// when the buffer is reused, and the old buffers are freed only after the copy when it is
// replaced.
void K_String::SetUnits(const char16_t* units, uint32_t length) {
    Buffers old = MakeRoom(length + 1);
    std::memmove(m_pText, units, size_t(length) * sizeof(char16_t));
    m_pText[length] = 0;
    m_Size = length + 1;
    m_NarrowValid = 0;
    K_Free(old.text);
    K_Free(old.narrow);
}

// --- Assignment ------------------------------------------------------------------------------

void K_String::Copy(const K_String& other) {
    if (&other == this) return;
    // Resets the float digits to 5, so the digit setting of other isn't taken over; the move
    // constructor does carry it. An other of size 0 leaves this string without text but with its
    // buffers.
    Clear();
    if (other.m_Size > 0) SetUnits(other.m_pText, other.m_Size - 1);
}

void K_String::SetNarrow(const char* text) {
    if (!text) {
        Clear();
        return;
    }
    const size_t bytes = std::strlen(text);
    // Measures first, because UTF-8 bytes and UTF-16 units differ: a two-byte "é" becomes one
    // unit. text may be this string's own narrow buffer, since the conversion writes to the wide
    // one and a replaced narrow buffer is freed last.
    const size_t units = K_Utf8ToUtf16Length(text, bytes);
    if (units >= 0xFFFFFFFFu) K_FATAL(u"K_String::SetNarrow: text too long");
    Buffers old = MakeRoom(static_cast<uint32_t>(units) + 1);
    K_Utf8ToUtf16(text, bytes, m_pText, units + 1);
    m_Size = static_cast<uint32_t>(units) + 1;
    m_NarrowValid = 0;
    K_Free(old.text);
    K_Free(old.narrow);
}

void K_String::SetWide(const char16_t* text) {
    if (!text) {
        Clear();
        return;
    }
    const size_t length = K_WideLength(text);
    if (length >= 0xFFFFFFFFu) K_FATAL(u"K_String::SetWide: text too long");
    SetUnits(text, static_cast<uint32_t>(length));
}

void K_String::SetChar(char16_t character) {
    SetUnits(&character, 1);
}

void K_String::SetNarrowChar(char character) {
    const auto byte = static_cast<unsigned char>(character);
    // A single byte of 0x80 or above is not a whole UTF-8 character, so it becomes the replacement
    // character instead of being read in some code page.
    SetChar(byte < 0x80 ? static_cast<char16_t>(byte) : K_ReplacementChar);
}

void K_String::SetInt(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetNarrow(text);
}

void K_String::SetUnsigned(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    SetNarrow(text);
}

void K_String::SetUInt64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    SetNarrow(text);
}

void K_String::SetFloat(float value) {
    SetDouble(value);
}

// Uses the string's current m_FloatDigits, which survives the assignment, so several numbers can
// be set in turn with the same precision. A negative digit count is treated as 0.
void K_String::SetDouble(double value) {
    // 512 bytes hold any double in fixed notation with up to 190 digits; the digits field is
    // never set that high, and snprintf cuts instead of overrunning if it were.
    char text[kstring_internal::kFormatUnits];
    const int digits = m_FloatDigits > 0 ? m_FloatDigits : 0;
    if (value == 0.0) value = 0.0; // negative zero is not negative: no minus sign
    int n = std::snprintf(text, sizeof text, "%.*f", digits, value);
    if (n < 0) text[0] = 0;
    // The text form always shows a fraction: with no fraction digits it ends in ".0".
    const size_t length = std::strlen(text);
    // With no fraction digits, 3.0 prints as "3" and becomes "3.0" here. Infinity and NaN are left
    // out, since ".0" after their names would make no sense.
    if (digits == 0 && std::isfinite(value) && length + 2 < sizeof text) {
        text[length] = '.';
        text[length + 1] = '0';
        text[length + 2] = 0;
    }
    SetNarrow(text);
}

void K_String::SetFormattedNarrow(const char* format, va_list args) {
    if (!format) {
        Clear();
        return;
    }
    char text[kstring_internal::kFormatUnits];
    // n is the length the whole text would have had, so n >= 512 means it was cut. The arguments
    // may point into this string's own buffers, because the result is built on the stack before
    // anything is replaced.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) text[0] = 0;
    text[sizeof text - 1] = 0;
    // A cut text must not end in half a UTF-8 character.
    if (n >= static_cast<int>(sizeof text)) text[K_Utf8CompletePrefix(text, sizeof text - 1)] = 0;
    SetNarrow(text);
}

void K_String::SetFormattedWide(const char16_t* format, va_list args) {
    if (!format) {
        Clear();
        return;
    }
    char16_t text[kstring_internal::kFormatUnits];
    K_VFormatWide(text, kstring_internal::kFormatUnits, format, args);
    SetWide(text);
}

void K_String::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetFormattedNarrow(format, args);
    va_end(args);
}

void K_String::FormatWide(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    SetFormattedWide(format, args);
    va_end(args);
}

// --- Reading ---------------------------------------------------------------------------------

const char16_t* K_String::GetWide() const {
    return m_pText;
}

// Converts at most once per change and caches the result, so this const method may allocate and
// write members; two threads must not make the first call on one string together. The pointer
// belongs to the string and holds only until the string is changed or destroyed. A string of size
// 0 gives null, an empty text gives "".
const char* K_String::GetNarrow() const {
    if (m_Size == 0) return nullptr;
    // The buffer is missing after MakeWideRoom or borrowed storage. It is sized from the capacity,
    // not the current text, so later texts that fit the wide buffer also fit this one.
    if (!m_pNarrow) {
        m_pNarrow = static_cast<char*>(K_Alloc(size_t(m_Capacity) * 3 + 1));
        m_NarrowValid = 0;
    }
    if (!m_NarrowValid) {
        K_Utf16ToUtf8(m_pText, m_Size - 1, m_pNarrow, size_t(m_Capacity) * 3 + 1);
        m_NarrowValid = 1;
    }
    return m_pNarrow;
}

uint32_t K_String::GetLength() const {
    return m_Size > 0 ? m_Size - 1 : 0;
}

uint32_t K_String::GetSize() const {
    return m_Size;
}

// True for both empty states, size 0 and size 1. Code that reads m_pText[0] can rely on a false
// result to mean there is at least one unit before the terminator.
bool K_String::IsEmpty() const {
    return !m_pText || m_Size < 2;
}

// Parses leading digits, ignores what follows, and clamps instead of wrapping: "12abc" is 12,
// "abc" is 0, "3000000000" is INT32_MAX.
int K_String::ToInt() const {
    if (IsEmpty()) return 0;
    bool negative;
    const uint64_t magnitude = kstring_internal::ReadDecimal(m_pText, GetLength(), negative);
    // The magnitude 0x80000000 is valid for a negative number. Negating in 64 bits lets
    // "-2147483648" through exactly, where negating an int would overflow.
    if (negative)
        return magnitude > 0x80000000ull ? INT32_MIN : static_cast<int>(-int64_t(magnitude));
    return magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int>(magnitude);
}

uint32_t K_String::ToUnsigned() const {
    if (IsEmpty()) return 0;
    bool negative;
    const uint64_t magnitude = kstring_internal::ReadDecimal(m_pText, GetLength(), negative);
    // The range check comes before the sign, so "-4294967296" gives 4294967295 like its positive
    // form, not a negated value.
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    // As strtoul: a minus sign negates in unsigned arithmetic ("-1" is 4294967295).
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

float K_String::ToFloat() const {
    using kstring_internal::IsBlank;
    using kstring_internal::IsDigit;
    if (IsEmpty()) return 0.0f;
    const char16_t* text = m_pText;
    const uint32_t length = GetLength();
    uint32_t i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    bool negative = false;
    // The sign is taken off here and applied at the end, because std::from_chars doesn't accept a
    // leading plus.
    if (i < length && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const uint32_t start = i;
    uint32_t digits = 0;
    while (i < length && IsDigit(text[i])) ++i, ++digits;
    if (i < length && text[i] == u'.') {
        ++i;
        while (i < length && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0f;
    uint32_t end = i;
    // The exponent counts only if at least one digit follows it. "1.5e" and "1.5e+" therefore read
    // as 1.5, with end still at the "e".
    if (i < length && (text[i] == u'e' || text[i] == u'E')) {
        uint32_t e = i + 1;
        if (e < length && (text[e] == u'+' || text[e] == u'-')) ++e;
        if (e < length && IsDigit(text[e])) {
            while (e < length && IsDigit(text[e])) ++e;
            end = e;
        }
    }
    // The number is ASCII: narrow it and let from_chars round it correctly, with no locale.
    const uint32_t count = end - start;
    char local[128] = {};
    // from_chars takes a pointer range and needs no terminator. Numbers of 128 or more characters
    // go to the heap, and that buffer must be freed after the range handling below, which still
    // reads it.
    char* narrow = count < sizeof local ? local : static_cast<char*>(K_Alloc(count + 1));
    for (uint32_t k = 0; k < count; ++k) narrow[k] = static_cast<char>(text[start + k]);
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(narrow, narrow + count, value, std::chars_format::general);
    // from_chars leaves value unchanged when the result is out of range and uses the same code for
    // too large and too small, so the direction has to be worked out from the characters.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero (as strtod's HUGE_VAL and 0). Which one it was
        // shows in the decimal exponent of the first significant digit.
        int64_t exponent = 0, position = 0;
        bool seenPoint = false, seenDigit = false;
        uint32_t k = 0;
        for (; k < count && narrow[k] != 'e' && narrow[k] != 'E'; ++k) {
            if (narrow[k] == '.') {
                seenPoint = true;
                continue;
            }
            if (!seenDigit && narrow[k] != '0') {
                seenDigit = true;
                // For "123e400" the three digits before the point give 3, plus 400 makes 403, so
                // the result is infinity. For "0.001e-400" two zeros after the point give -2 - 1 =
                // -3, minus 400 makes -403, so it is zero.
                exponent = seenPoint ? -position - 1 : 0;
            }
            if (seenDigit && !seenPoint) ++exponent;
            if (seenPoint) ++position;
        }
        int64_t written = 0;
        bool writtenNegative = false;
        if (k < count) {
            ++k;
            if (narrow[k] == '+' || narrow[k] == '-') writtenNegative = narrow[k++] == '-';
            for (; k < count; ++k)
                if (written < 1000000000) written = written * 10 + (narrow[k] - '0');
        }
        exponent += writtenNegative ? -written : written;
        value = exponent > 0 ? HUGE_VAL : 0.0;
    }
    if (narrow != local) K_Free(narrow);
    return static_cast<float>(negative ? -value : value);
}

// --- Search and compare ----------------------------------------------------------------------

int K_String::FindChar(char16_t character, int start) const {
    const uint32_t length = GetLength();
    if (start < 0) start = 0;
    for (uint32_t i = static_cast<uint32_t>(start); i < length; ++i)
        if (kstring_internal::SameChar(m_pText[i], character)) return static_cast<int>(i);
    return -1;
}

int K_String::ReverseFindChar(char16_t character, int start) const {
    const uint32_t length = GetLength();
    if (length == 0) return -1;
    // A negative start means the last character. A start past the end is not pulled back but gives
    // -1.
    if (start < 0) start = static_cast<int>(length - 1);
    if (static_cast<uint32_t>(start) >= length) return -1;
    for (int i = start; i >= 0; --i)
        if (kstring_internal::SameChar(m_pText[i], character)) return i;
    return -1;
}

int K_String::Find(const K_String& sub, int start) const {
    const uint32_t length = GetLength();
    const uint32_t subLength = sub.GetLength();
    // An empty sub is never found. The length test must also come before the loop, where length -
    // subLength would wrap round in unsigned arithmetic for a longer sub.
    if (subLength == 0 || subLength > length) return -1;
    if (start < 0) start = 0;
    for (uint32_t i = static_cast<uint32_t>(start); i <= length - subLength; ++i)
        if (kstring_internal::SameUnits(m_pText + i, sub.m_pText, subLength))
            return static_cast<int>(i);
    return -1;
}

int K_String::ReverseFind(const K_String& sub, int start) const {
    const uint32_t length = GetLength();
    const uint32_t subLength = sub.GetLength();
    if (subLength == 0 || subLength > length) return -1;
    const int last = static_cast<int>(length - subLength);
    if (start < 0) start = last;
    if (static_cast<uint32_t>(start) >= length) return -1;
    // A match may not run past the end: start no later than the last place one fits.
    if (start > last) start = last;
    for (int i = start; i >= 0; --i)
        if (kstring_internal::SameUnits(m_pText + i, sub.m_pText, subLength)) return i;
    return -1;
}

// Orders by UTF-16 unit value, not by any language's rules. A text that is a prefix of the other
// comes first, and an empty one comes before any non-empty one.
int K_String::Compare(const K_String& other) const {
    const bool empty = IsEmpty();
    const bool otherEmpty = other.IsEmpty();
    if (empty || otherEmpty) return empty == otherEmpty ? 0 : empty ? -1 : 1;
    const uint32_t length = GetLength();
    const uint32_t otherLength = other.GetLength();
    const uint32_t common = length < otherLength ? length : otherLength;
    for (uint32_t i = 0; i < common; ++i) {
        char16_t a = m_pText[i];
        char16_t b = other.m_pText[i];
        // Folding is to lower case, so '_' sorts before the letters whatever their case.
        if (!kstring_internal::g_CaseSensitive) {
            a = kstring_internal::FoldLower(a);
            b = kstring_internal::FoldLower(b);
        }
        if (a != b) return a < b ? -1 : 1;
    }
    return length == otherLength ? 0 : length < otherLength ? -1 : 1;
}

// Two empty texts are equal whatever their sizes (0 for a string never given text or cleared,
// 1 for an empty text), as Compare already says.
bool K_String::IsEqual(const K_String& other) const {
    if (IsEmpty() && other.IsEmpty()) return true;
    // Folding never changes a length, so different sizes settle the answer without comparing
    // characters.
    return m_Size == other.m_Size && Compare(other) == 0;
}

bool K_String::IsLess(const K_String& other) const {
    return Compare(other) < 0;
}

bool K_String::IsGreater(const K_String& other) const {
    return Compare(other) > 0;
}

// --- Editing ---------------------------------------------------------------------------------

void K_String::Insert(int position, const K_String& other) {
    const uint32_t length = GetLength();
    const uint32_t otherLength = other.GetLength();
    // An insert position may equal the length, which is how Append works. A position outside 0 to
    // length leaves the string unchanged without an error.
    if (position < 0 || static_cast<uint32_t>(position) > length || otherLength == 0) return;
    // Inserting a string into itself needs a separate copy, because the text is shifted before
    // other.m_pText is read.
    if (&other == this) {
        const K_String copy(other);
        Insert(position, copy);
        return;
    }
    if (uint64_t(length) + otherLength >= 0xFFFFFFFFu) K_FATAL(u"K_String::Insert: text too long");
    const uint32_t newLength = length + otherLength;
    Buffers old = MakeRoom(newLength + 1);
    const auto at = static_cast<uint32_t>(position);
    // Opens the gap from the insert position on; the ranges can overlap, hence memmove. Inserting
    // "XY" at 2 in "abcd" moves "cd" from 2 to 4, then fills 2 and 3, giving "abXYcd" with m_Size
    // 7.
    std::memmove(m_pText + at + otherLength, m_pText + at, size_t(length - at) * sizeof(char16_t));
    std::memcpy(m_pText + at, other.m_pText, size_t(otherLength) * sizeof(char16_t));
    m_pText[newLength] = 0;
    m_Size = newLength + 1;
    m_NarrowValid = 0;
    K_Free(old.text);
    K_Free(old.narrow);
}

void K_String::Append(const K_String& other) {
    Insert(static_cast<int>(GetLength()), other);
}

void K_String::Prepend(const K_String& other) {
    Insert(0, other);
}

void K_String::Remove(int position, int count) {
    const uint32_t length = GetLength();
    // The whole range must lie inside the text, or nothing is removed; it isn't shortened to fit.
    // The sum is formed in 64 bits so that a large count can't wrap past the check.
    if (count <= 0 || position < 0 || static_cast<uint32_t>(position) >= length ||
        uint64_t(position) + uint64_t(count) > length)
        return;
    const auto at = static_cast<uint32_t>(position);
    const auto n = static_cast<uint32_t>(count);
    // The + 1 moves the terminator along. Removing 2 units at 1 from "abcde" moves "de" and the
    // terminator, 5 - 1 - 2 + 1 = 3 units, and leaves "ade".
    std::memmove(m_pText + at, m_pText + at + n, size_t(length - at - n + 1) * sizeof(char16_t));
    m_Size -= n;
    m_NarrowValid = 0;
}

// Both ends are inclusive: KeepRange(1, 3) on "abcdef" leaves "bcd". A last below first is raised
// to first, so one unit is kept as long as first lies inside the text; a first past the end leaves
// an empty text of size 1.
void K_String::KeepRange(int first, int last) {
    const uint32_t length = GetLength();
    if (first < 0) first = 0;
    if (last < first) last = first;
    if (static_cast<uint32_t>(first) >= length) {
        MakeRoom(1); // nothing to keep: no old buffers to hand back
        m_pText[0] = 0;
        m_Size = 1;
        m_NarrowValid = 0;
        return;
    }
    if (static_cast<uint32_t>(last) >= length) last = static_cast<int>(length - 1);
    const auto kept = static_cast<uint32_t>(last - first + 1);
    std::memmove(m_pText, m_pText + first, size_t(kept) * sizeof(char16_t));
    m_pText[kept] = 0;
    m_Size = kept + 1;
    m_NarrowValid = 0;
}

void K_String::KeepUpTo(int index) {
    KeepRange(0, index);
}

void K_String::KeepFrom(int index) {
    KeepRange(index, static_cast<int>(GetLength()) - 1);
}

// set is a collection of characters, not a prefix: the set "ab" turns "baXa" into "Xa". Membership
// goes through FindChar, so the case switch applies here and in TrimRight.
void K_String::TrimLeft(const K_String& set) {
    const uint32_t length = GetLength();
    if (length == 0 || set.IsEmpty()) return;
    uint32_t n = 0;
    while (n < length && set.FindChar(m_pText[n]) >= 0) ++n;
    if (n == 0) return;
    std::memmove(m_pText, m_pText + n, size_t(length - n + 1) * sizeof(char16_t));
    m_Size -= n;
    m_NarrowValid = 0;
}

void K_String::TrimRight(const K_String& set) {
    uint32_t length = GetLength();
    if (length == 0 || set.IsEmpty()) return;
    const uint32_t before = length;
    while (length > 0 && set.FindChar(m_pText[length - 1]) >= 0) --length;
    if (length == before) return;
    m_pText[length] = 0;
    m_Size = length + 1;
    m_NarrowValid = 0;
}

void K_String::TrimLeftChar(char16_t character) {
    TrimLeft(K_String(character));
}

// Matches under the case switch but writes replacement exactly as given. The narrow copy is
// dropped only if something changed.
int K_String::ReplaceChar(char16_t character, char16_t replacement) {
    const uint32_t length = GetLength();
    int count = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (kstring_internal::SameChar(m_pText[i], character)) {
            m_pText[i] = replacement;
            ++count;
        }
    }
    if (count) m_NarrowValid = 0;
    return count;
}

int K_String::Replace(const K_String& find, const K_String& replacement) {
    const uint32_t length = GetLength();
    const uint32_t findLength = find.GetLength();
    if (findLength == 0 || findLength > length) return 0;
    uint32_t count = 0;
    // Matches don't overlap, because each search resumes after the previous match: "aa" occurs
    // once in "aaa". The second pass below must step the same way, since the buffer is sized from
    // this count.
    for (int at = Find(find, 0); at >= 0; at = Find(find, at + static_cast<int>(findLength)))
        ++count;
    if (count == 0) return 0;
    const uint32_t replacementLength = replacement.GetLength();
    // Replacing "X" by "--" in "aXbXc" gives 5 - 2 * 1 + 2 * 2 = 7 units. Working in 64 bits keeps
    // the result exact for the limit check that follows.
    const uint64_t newLength =
        uint64_t(length) - uint64_t(count) * findLength + uint64_t(count) * replacementLength;
    if (newLength >= 0xFFFFFFFFu) K_FATAL(u"K_String::Replace: text too long");
    // Built apart and then assigned, so find or replacement may be this string itself.
    auto* built = static_cast<char16_t*>(K_Alloc(size_t(newLength + 1) * sizeof(char16_t)));
    uint32_t from = 0, to = 0;
    for (int at = Find(find, 0); at >= 0; at = Find(find, at + static_cast<int>(findLength))) {
        const auto match = static_cast<uint32_t>(at);
        // Copies the untouched stretch between the previous match and this one. The rest after the
        // last match is copied once the loop ends.
        std::memcpy(built + to, m_pText + from, size_t(match - from) * sizeof(char16_t));
        to += match - from;
        if (replacementLength)
            std::memcpy(built + to, replacement.m_pText,
                        size_t(replacementLength) * sizeof(char16_t));
        to += replacementLength;
        from = match + findLength;
    }
    std::memcpy(built + to, m_pText + from, size_t(length - from) * sizeof(char16_t));
    SetUnits(built, static_cast<uint32_t>(newLength));
    K_Free(built);
    return static_cast<int>(count);
}

// Changes ASCII letters only, in place, whatever the case switch says.
void K_String::MakeLower() {
    const uint32_t length = GetLength();
    for (uint32_t i = 0; i < length; ++i) m_pText[i] = kstring_internal::FoldLower(m_pText[i]);
    m_NarrowValid = 0;
}

// --- Operators -------------------------------------------------------------------------------

K_String& K_String::operator=(const K_String& other) {
    Copy(other);
    return *this;
}

K_String& K_String::operator=(const char* text) {
    SetNarrow(text);
    return *this;
}

K_String& K_String::operator=(const char16_t* text) {
    SetWide(text);
    return *this;
}

K_String& K_String::operator=(int value) {
    SetInt(value);
    return *this;
}

K_String& K_String::operator=(unsigned value) {
    SetUnsigned(value);
    return *this;
}

K_String& K_String::operator+=(const K_String& other) {
    Append(other);
    return *this;
}

// Goes through a temporary filled by SetNarrow, so percent signs are taken literally, which the
// format constructor would not do. It also makes text that points into this string usable.
K_String& K_String::operator+=(const char* text) {
    K_String other;
    other.SetNarrow(text);
    Append(other);
    return *this;
}

K_String& K_String::operator+=(const char16_t* text) {
    K_String other;
    other.SetWide(text);
    Append(other);
    return *this;
}

K_String& K_String::operator+=(int value) {
    Append(K_String(value));
    return *this;
}

K_String& K_String::operator+=(unsigned value) {
    Append(K_String(value));
    return *this;
}

K_String K_String::operator+(const K_String& other) const {
    K_String result(*this);
    result += other;
    return result;
}

K_String K_String::operator+(const char* text) const {
    K_String result(*this);
    result += text;
    return result;
}

K_String K_String::operator+(const char16_t* text) const {
    K_String result(*this);
    result += text;
    return result;
}

K_String K_String::operator+(int value) const {
    K_String result(*this);
    result += value;
    return result;
}

K_String K_String::operator+(unsigned value) const {
    K_String result(*this);
    result += value;
    return result;
}

// --- Process-wide ----------------------------------------------------------------------------

int K_String::SetCaseSensitive(int flag) {
    const int previous = kstring_internal::g_CaseSensitive;
    kstring_internal::g_CaseSensitive = flag;
    return previous;
}

void K_String::SetToProgramDirectory() {
    SetWide(GetProgramPaths().m_CurrentDirectory);
}

void K_String::SetToProgramPath() {
    SetWide(GetProgramPaths().m_ProgramPath);
}

// --- Stored form ------------------------------------------------------------------------------

// Stored text is little-endian UTF-16, as the text is held in memory here.
static_assert(std::endian::native == std::endian::little);

// Writes a form byte of 0, a four-byte size that counts the terminator, then the units. "Hi" takes
// 1 + 4 + 3 * 2 = 11 bytes.
int K_String::Write(K_File& file) const {
    const uint8_t form = 0;
    const uint32_t size = m_pText ? m_Size : 0;
    return file.Write(&form, 1, 1) && file.Write(&size, 4, 1) && file.Write(m_pText, 2, size);
}

// The size comes from the file: it is checked against the bytes that are left before anything
// is allocated, and text without its terminator is refused (a wide text whose last unit is not
// 0 too, rather than cut short), so a corrupt file fails here instead of exhausting memory or
// handing on an unterminated text. On failure the string keeps what it held.
int K_String::Read(K_File& file, K_RefusalReason* pWhy) {
    K_RefusalReason why;
    // Taken before anything is read, so a refusal reports where the string's record begins, not
    // where the check failed.
    why.m_Offset = file.Tell();
    auto refuse = [&](const char* check) {
        why.m_Check = check;
        if (pWhy) *pWhy = why;
        return 0;
    };
    uint8_t form;
    uint32_t size;
    if (!file.Read(&form, 1, 1) || !file.Read(&size, 4, 1))
        return refuse("text size runs past the end of the file");
    if (size == 0) {
        Clear();
        return 1;
    }
    const int64_t left = file.GetSize() - file.Tell();
    // A nonzero form stores one byte per character, form 0 two. Widening first keeps a size such
    // as 0x80000000 from doubling to 0 and passing the check.
    const uint64_t bytes = form ? uint64_t(size) : uint64_t(size) * 2;
    if (left < 0 || bytes > static_cast<uint64_t>(left))
        return refuse("text runs past the end of the file");
    if (form) {
        // Narrow text in game files is Windows-1252, taken up to its first zero byte.
        auto* narrow = static_cast<char*>(K_Alloc(size));
        // size is at least 1 here because 0 returned earlier, so size - 1 is a valid index. The
        // same holds for the wide branch.
        const int read = file.Read(narrow, 1, size) && narrow[size - 1] == 0;
        if (read) {
            const size_t length = std::strlen(narrow);
            auto* units = static_cast<char16_t*>(K_Alloc((length + 1) * sizeof(char16_t)));
            K_Windows1252ToUtf16(narrow, length, units, length + 1);
            SetUnits(units, static_cast<uint32_t>(length));
            K_Free(units);
        }
        K_Free(narrow);
        return read ? 1 : refuse("text lacks its terminator");
    }
    auto* units = static_cast<char16_t*>(K_Alloc(size_t(size) * sizeof(char16_t)));
    const int read = file.Read(units, 2, size) && units[size - 1] == 0;
    if (read) {
        // The stored size stands even when a zero comes earlier: the text is what was stored.
        SetUnits(units, size - 1);
        m_FloatDigits = 5;
    }
    K_Free(units);
    return read ? 1 : refuse("text lacks its terminator");
}

// Room for size units, text not kept: borrowed from room when given and large enough, else as
// MakeWideRoom gives it.
[[gnu::always_inline]] inline void K_String::MakeStoredRoom(uint32_t size, K_StringUnits* room) {
    // A pool that is missing or too full is not an error: the string falls back to its own
    // allocation and the pool stays as it was, free for a shorter text.
    if (!room || size_t(room->m_pEnd - room->m_pNext) < size) {
        MakeWideRoom(size);
        return;
    }
    if (m_pText && !m_BorrowedText) K_Free(m_pText); // a fresh string holds nothing to free
    if (m_pNarrow) K_Free(m_pNarrow);
    m_pText = room->m_pNext;
    // Hands the units over by moving the pool's start past them, so strings sit side by side and
    // none may write beyond its m_Capacity. The pool's memory must outlive each string that
    // borrows from it, until that string grows into a buffer of its own.
    room->m_pNext += size;
    m_BorrowedText = 1;
    m_pNarrow = nullptr;
    m_Capacity = size;
}

// Shared core of both ReadFromMemory forms. All checks come before MakeStoredRoom, so a refusal
// returns 0 with the string, used and the pool untouched. On success used tells the caller how far
// to advance to the next record.
[[gnu::always_inline]] inline int K_String::ReadStored(const uint8_t* bytes, uint64_t available,
                                                       uint64_t& used, K_StringUnits* room) {
    if (!bytes || available < 5) return 0;
    const uint8_t form = bytes[0];
    // Put together byte by byte, since the size sits at offset 1 of the record and need not be
    // aligned.
    const uint32_t size = uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 |
                          uint32_t(bytes[4]) << 24;
    if (size == 0) {
        Clear();
        used = 5;
        return 1;
    }
    const uint8_t* text = bytes + 5;
    const uint64_t length = form ? uint64_t(size) : uint64_t(size) * 2;
    // available is at least 5 here, so the subtraction can't wrap.
    if (length > available - 5) return 0;
    if (form) {
        if (text[size - 1] != 0) return 0;
        // The text ends at its first zero byte, so it may need fewer units than size; the check
        // above guarantees that strlen stops inside the record.
        const size_t units = std::strlen(reinterpret_cast<const char*>(text));
        MakeStoredRoom(static_cast<uint32_t>(units) + 1, room);
        K_Windows1252ToUtf16(reinterpret_cast<const char*>(text), units, m_pText, units + 1);
        m_Size = static_cast<uint32_t>(units) + 1;
        m_NarrowValid = 0;
    } else {
        if (text[length - 2] != 0 || text[length - 1] != 0) return 0;
        MakeStoredRoom(size, room);
        std::memcpy(m_pText, text, size_t(length));
        m_Size = size;
        m_NarrowValid = 0;
        m_FloatDigits = 5;
    }
    // Counts the whole stored record even if a narrow text ended early. A narrow record of size 3
    // uses 8 bytes, a wide one 11.
    used = 5 + length;
    return 1;
}

// Read without the file: the text goes straight from the bytes into this string's buffer, with
// no staging copy. The bytes need not be aligned for UTF-16 units.
int K_String::ReadFromMemory(const uint8_t* bytes, uint64_t available, uint64_t& used) {
    return ReadStored(bytes, available, used, nullptr);
}

int K_String::ReadFromMemory(const uint8_t* bytes, uint64_t available, uint64_t& used,
                             K_StringUnits& room) {
    return ReadStored(bytes, available, used, &room);
}

// Simple one-to-one case pairs of the Latin-1, Latin Extended-A, basic Greek and Cyrillic letters
// that players' names and localised texts use. Letters whose partner is not one unit or would not
// map back (sharp s, dotted and dotless i, long s, micro sign) stay as they are; final sigma
// upper-cases to sigma.
char16_t WideToLower(char16_t c) {
    if (c < 0x80) return kstring_internal::FoldLower(c);
    // 0xD7, the multiplication sign, lies among the capitals but is no letter; 0xF7, the division
    // sign, is its counterpart in WideToUpper.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (c == 0x178) return 0xFF;
        // Capitals and small letters alternate in this block, but which of them is even changes on
        // the way. Up to 0x137 and from 0x14A to 0x177 capitals are even (0x100 to 0x101),
        // elsewhere odd (0x139 to 0x13A).
        const bool evenUpper = c <= 0x137 || (c >= 0x14A && c <= 0x177);
        if (evenUpper) return c % 2 == 0 ? c + 1 : c;
        return c % 2 == 1 ? c + 1 : c;
    }
    // 0x3A2 is an unassigned gap in the Greek capitals, at the place that would pair with final
    // sigma. The accented capitals below lie at other distances from their small letters and need
    // their own offsets.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

char16_t WideToUpper(char16_t c) {
    if (c < 0x80) return kstring_internal::FoldUpper(c);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        const bool evenUpper = c <= 0x137 || (c >= 0x14A && c <= 0x177);
        if (evenUpper) return c % 2 == 1 ? c - 1 : c;
        // 0x178 is a capital whose small letter is 0xFF, outside this block. Without this line the
        // even-number rule below would turn it into 0x177.
        if (c == 0x178) return c;
        return c % 2 == 0 ? c - 1 : c;
    }
    // Must come before the range test, which would turn final sigma into the unassigned 0x3A2.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// Works in place on zero-terminated text, and each unit maps to one unit, so the length never
// changes. Returns its argument, null included, so calls can be nested.
char16_t* WideToLower(char16_t* text) {
    if (text)
        for (char16_t* p = text; *p; ++p) *p = WideToLower(*p);
    return text;
}

char16_t* WideToUpper(char16_t* text) {
    if (text)
        for (char16_t* p = text; *p; ++p) *p = WideToUpper(*p);
    return text;
}

// Returns 1 only if the whole text and its terminator fit: with size 8, a length of 7 succeeds and
// 8 counts as cut. A null buffer or a size of 0 returns 0 before anything is formatted.
int FormatWideBounded(char16_t* buffer, uint32_t size, const char16_t* format, ...) {
    if (!buffer || size == 0) return 0;
    va_list args;
    va_start(args, format);
    const size_t total = K_VFormatWide(buffer, size, format, args);
    va_end(args);
    return total < size ? 1 : 0;
}
