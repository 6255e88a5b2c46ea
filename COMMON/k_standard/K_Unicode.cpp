/*
 * Converts text between UTF-8, UTF-16 and Windows-1252 and formats printf-style directives into
 * UTF-16. The UTF conversions step through their input with two decoders that return one code
 * point at a time and put U+FFFD in place of malformed input; the length functions use the same
 * decoders, so their counts match what the converters write. The formatter parses one directive at
 * a time, lets snprintf do the numbers, and sends every unit through a sink that goes on counting
 * when the buffer is full. Output is cut between whole characters and ends with a zero unit
 * whenever there is room for one.
 */
#include "k_standard/K_Unicode.h"

#include "k_standard/K_Memory.h"

#include <cstdio>
#include <cstring>

namespace unicode_internal {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One code point from text[i..bytes), i < bytes; i moves past what was used. A sequence breaks
// off at the first byte that cannot continue it, and that byte is read again as a new start
// (the "maximal subpart" rule), so one bad byte never swallows the good text after it.
// `cut` (when given) tells that the sequence was well formed up to the end of the text.
uint32_t DecodeUtf8(const unsigned char* text, size_t bytes, size_t& i, bool* cut = nullptr) {
    const unsigned lead = text[i++];
    if (lead < 0x80) return lead;
    unsigned follow;
    uint32_t point;
    unsigned low = 0x80, high = 0xBF; // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        // The lead byte gives the top bits and each continuation byte adds six more: E2 82 AC
        // starts as 2, becomes 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
        point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        return kReplacement; // continuation byte, C0/C1 (always overlong) or F5..FF
    }
    for (unsigned k = 0; k < follow; ++k) {
        if (i >= bytes) {
            if (cut) *cut = true;
            return kReplacement;
        }
        const unsigned byte = text[i];
        // i has not moved past this byte yet. For E2 41 the call returns U+FFFD with i still on
        // 41, and the next call reads it as "A".
        if (byte < low || byte > high) return kReplacement;
        // Only the first continuation byte can have a narrowed range; later ones take the full
        // 80..BF.
        low = 0x80;
        high = 0xBF;
        point = (point << 6) | (byte & 0x3F);
        ++i;
    }
    return point;
}

// One code point from text[i..units); an unpaired surrogate is U+FFFD.
uint32_t DecodeUtf16(const char16_t* text, size_t units, size_t& i) {
    const uint32_t unit = text[i++];
    if (IsHighSurrogate(unit)) {
        // The second half is used up only when it really completes a pair; otherwise that unit is
        // decoded by the next call. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (i < units && IsLowSurrogate(text[i])) {
            const uint32_t second = text[i++];
            return 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
        }
        return kReplacement;
    }
    if (IsLowSurrogate(unit)) return kReplacement;
    return unit;
}

size_t Utf8Bytes(uint32_t point) {
    return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// Where the formatter writes: counts every unit of the whole result, stores what fits.
struct WideSink {
    char16_t* out;
    size_t capacity;
    size_t total;

    // The last place is kept for the terminator, so a capacity of 4 stores three units. The test
    // adds to total instead of subtracting from capacity, which would wrap around at capacity 0.
    // total grows even when nothing is stored, because the caller needs the full length.
    void Put(char16_t unit) {
        if (total + 1 < capacity) out[total] = unit;
        ++total;
    }
    void PutPoint(uint32_t point) {
        if (point >= 0x10000) {
            point -= 0x10000;
            Put(static_cast<char16_t>(0xD800 + (point >> 10)));
            Put(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            Put(static_cast<char16_t>(point));
        }
    }
    void Pad(int count) {
        for (int i = 0; i < count; ++i) Put(u' ');
    }
    void Finish() {
        if (capacity == 0) return;
        // With capacity 4 and six units put, total is 6 and the terminator goes to index 3, after
        // the three stored units.
        size_t end = total < capacity ? total : capacity - 1;
        // A cut between the halves of a pair must not leave the first half behind.
        if (total >= capacity && end > 0 && IsHighSurrogate(out[end - 1])) --end;
        out[end] = 0;
    }
};

enum : unsigned {
    kFlagLeft = 1,
    kFlagPlus = 2,
    kFlagSpace = 4,
    kFlagZero = 8,
    kFlagAlternate = 16,
};

enum class Length { None, Char, Short, Long, LongLong, Size };

// Widths and precisions above this are taken as this: no real format needs more, and it keeps the
// arithmetic far from overflow.
constexpr int kMaxField = 100000;

// Rebuilds the narrow directive "%<flags>*.*<length><conversion>" for snprintf.
void BuildDirective(char* directive, unsigned flags, Length length, char conversion,
                    bool precision) {
    char* p = directive;
    *p++ = '%';
    if (flags & kFlagLeft) *p++ = '-';
    if (flags & kFlagPlus) *p++ = '+';
    if (flags & kFlagSpace) *p++ = ' ';
    if (flags & kFlagZero) *p++ = '0';
    if (flags & kFlagAlternate) *p++ = '#';
    *p++ = '*';
    // Width and precision are passed as arguments instead of being printed into the directive. A
    // negative precision argument counts as none in C, so the parser's -1 can be passed on
    // unchanged.
    if (precision) {
        *p++ = '.';
        *p++ = '*';
    }
    switch (length) {
    case Length::Char:
        *p++ = 'h';
        *p++ = 'h';
        break;
    case Length::Short:
        *p++ = 'h';
        break;
    case Length::Long:
        *p++ = 'l';
        break;
    case Length::LongLong:
        *p++ = 'l';
        *p++ = 'l';
        break;
    case Length::Size:
        *p++ = 'z';
        break;
    case Length::None:
        break;
    }
    *p++ = conversion;
    *p = 0;
}

// Numbers are formatted by the C library (always in the "C" locale here: the engine never sets
// one) and widened; their text is ASCII.
template <typename T>
void PutNumber(WideSink& sink, const char* directive, int width, int precision, T value,
               bool withPrecision) {
    char local[128];
    char* text = local;
    int n = withPrecision ? std::snprintf(local, sizeof local, directive, width, precision, value)
                          : std::snprintf(local, sizeof local, directive, width, value);
    if (n < 0) return;
    // snprintf's result leaves out the terminator, so 127 characters still fit and 128 do not.
    // Long results are normal here: a width may reach kMaxField, and %f prints more than 300
    // digits for 1e300.
    if (static_cast<size_t>(n) >= sizeof local) {
        text = static_cast<char*>(K_Alloc(static_cast<size_t>(n) + 1));
        n = withPrecision
                ? std::snprintf(text, static_cast<size_t>(n) + 1, directive, width, precision,
                                value)
                : std::snprintf(text, static_cast<size_t>(n) + 1, directive, width, value);
    }
    for (int i = 0; i < n; ++i) sink.Put(static_cast<unsigned char>(text[i]));
    if (text != local) K_Free(text);
}

void PutWideString(WideSink& sink, const char16_t* text, unsigned flags, int width, int precision) {
    if (!text) text = u"(null)";
    size_t units = 0;
    // Precision counts UTF-16 units. For "%.2s" on "a" followed by a surrogate pair, two units are
    // counted first, then the lone first half is given up and one unit remains; the padding is
    // worked out from that final count.
    if (precision < 0) {
        units = K_WideLength(text);
    } else {
        while (units < static_cast<size_t>(precision) && text[units]) ++units;
        // Never keep the first half of a pair whose second half falls outside the precision.
        if (units > 0 && IsHighSurrogate(text[units - 1]) && IsLowSurrogate(text[units])) --units;
    }
    const int pad =
        width > 0 && static_cast<size_t>(width) > units ? width - static_cast<int>(units) : 0;
    if (!(flags & kFlagLeft)) sink.Pad(pad);
    for (size_t i = 0; i < units; ++i) sink.Put(text[i]);
    if (flags & kFlagLeft) sink.Pad(pad);
}

void PutNarrowString(WideSink& sink, const char* text, unsigned flags, int width, int precision) {
    if (!text) text = "(null)";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    // Here too the precision counts UTF-16 units and not bytes, so a character above U+FFFF uses
    // up two. No precision becomes the largest size_t, which the count does not reach.
    const size_t limit = precision < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(precision);
    // First pass: how many units (within the precision, whole characters only).
    size_t units = 0, end = 0;
    while (end < length) {
        size_t next = end;
        const size_t need = DecodeUtf8(bytes, length, next) >= 0x10000 ? 2 : 1;
        if (units + need > limit) break;
        units += need;
        end = next;
    }
    const int pad =
        width > 0 && static_cast<size_t>(width) > units ? width - static_cast<int>(units) : 0;
    if (!(flags & kFlagLeft)) sink.Pad(pad);
    // Decodes again up to end only. A broken sequence that stopped at end in the first pass stops
    // there again and still gives one U+FFFD, so the output matches the counted units.
    for (size_t i = 0; i < end;) sink.PutPoint(DecodeUtf8(bytes, end, i));
    if (flags & kFlagLeft) sink.Pad(pad);
}

void PutChar(WideSink& sink, char16_t unit, unsigned flags, int width) {
    const int pad = width > 1 ? width - 1 : 0;
    if (!(flags & kFlagLeft)) sink.Pad(pad);
    sink.Put(unit);
    if (flags & kFlagLeft) sink.Pad(pad);
}

// Digits past the limit are still consumed, so that the rest of the directive is read from the
// right place: "1234567" stops growing at 123456 and returns 100000. No digits at all give 0,
// which makes "%.f" mean precision 0 as in C.
int ReadField(const char16_t*& f) {
    int value = 0;
    while (*f >= u'0' && *f <= u'9') {
        if (value < kMaxField) value = value * 10 + (*f - u'0');
        ++f;
    }
    return value < kMaxField ? value : kMaxField;
}

} // namespace
} // namespace unicode_internal

size_t K_WideLength(const char16_t* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Leaves out the terminator, so a buffer for K_Utf8ToUtf16 needs this count plus one. Malformed
// input counts as the one-unit U+FFFD that the conversion writes for it.
size_t K_Utf8ToUtf16Length(const char* text, size_t bytes) {
    using namespace unicode_internal;
    if (!text) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t units = 0;
    for (size_t i = 0; i < bytes;) units += DecodeUtf8(s, bytes, i) >= 0x10000 ? 2 : 1;
    return units;
}

// A null text gives an empty string, while a null out or zero capacity returns 0 and writes
// nothing. The loop ends at the first character that does not fit, so the output is a prefix and
// later, shorter characters are not pulled forward.
size_t K_Utf8ToUtf16(const char* text, size_t bytes, char16_t* out, size_t capacity) {
    using namespace unicode_internal;
    if (!out || capacity == 0) return 0;
    size_t written = 0;
    if (text) {
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        for (size_t i = 0; i < bytes;) {
            uint32_t point = DecodeUtf8(s, bytes, i);
            if (point >= 0x10000) {
                // Room is needed for both halves and the terminator, so a pair goes into an empty
                // buffer of 3 units but not of 2.
                if (written + 2 >= capacity) break;
                point -= 0x10000;
                out[written++] = static_cast<char16_t>(0xD800 + (point >> 10));
                out[written++] = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
            } else {
                if (written + 1 >= capacity) break;
                out[written++] = static_cast<char16_t>(point);
            }
        }
    }
    out[written] = 0;
    return written;
}

size_t K_Utf16ToUtf8Length(const char16_t* text, size_t units) {
    using namespace unicode_internal;
    if (!text) return 0;
    size_t bytes = 0;
    for (size_t i = 0; i < units;) bytes += Utf8Bytes(DecodeUtf16(text, units, i));
    return bytes;
}

size_t K_Utf16ToUtf8(const char16_t* text, size_t units, char* out, size_t capacity) {
    using namespace unicode_internal;
    if (!out || capacity == 0) return 0;
    size_t written = 0;
    if (text) {
        for (size_t i = 0; i < units;) {
            const uint32_t point = DecodeUtf16(text, units, i);
            const size_t need = Utf8Bytes(point);
            // The whole sequence and the terminator must fit: three bytes need a capacity of 4 or
            // more in an empty buffer.
            if (written + need >= capacity) break;
            auto* p = reinterpret_cast<unsigned char*>(out + written);
            // Spreads the bits over the lead byte and groups of six: U+00E9 becomes C0 | 3 = C3
            // and 80 | 29 = A9. Lone surrogates do not get this far, as DecodeUtf16 has already
            // replaced them.
            switch (need) {
            case 1:
                p[0] = static_cast<unsigned char>(point);
                break;
            case 2:
                p[0] = static_cast<unsigned char>(0xC0 | (point >> 6));
                p[1] = static_cast<unsigned char>(0x80 | (point & 0x3F));
                break;
            case 3:
                p[0] = static_cast<unsigned char>(0xE0 | (point >> 12));
                p[1] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
                p[2] = static_cast<unsigned char>(0x80 | (point & 0x3F));
                break;
            default:
                p[0] = static_cast<unsigned char>(0xF0 | (point >> 18));
                p[1] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
                p[2] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
                p[3] = static_cast<unsigned char>(0x80 | (point & 0x3F));
                break;
            }
            written += need;
        }
    }
    out[written] = 0;
    return written;
}

char16_t K_Windows1252ToUnicode(unsigned char byte) {
    static const char16_t kHighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
    };
    // Outside 80..9F a Windows-1252 byte equals its Unicode code point, so only this range needs
    // the table.
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

size_t K_Windows1252ToUtf16(const char* text, size_t bytes, char16_t* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    size_t written = 0;
    if (text) {
        // One byte gives exactly one unit, so a single index serves both buffers and a capacity of
        // bytes + 1 holds the whole text.
        for (; written < bytes && written + 1 < capacity; ++written)
            out[written] = K_Windows1252ToUnicode(static_cast<unsigned char>(text[written]));
    }
    out[written] = 0;
    return written;
}

// Lets a caller that receives text in pieces convert the complete part and keep the rest for the
// next piece. For 61 E2 82 the result is 1, because the last two bytes could still become a
// character. Malformed bytes are not held back: they count as complete, since no later byte can
// repair them.
size_t K_Utf8CompletePrefix(const char* text, size_t bytes) {
    using namespace unicode_internal;
    if (!text) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t whole = 0;
    for (size_t i = 0; i < bytes;) {
        bool cut = false;
        DecodeUtf8(s, bytes, i, &cut);
        if (cut) break;
        whole = i;
    }
    return whole;
}

// Returns the length of the full result without the terminator, so a return value of capacity or
// more means the text was cut. With a null out nothing is stored and the call only measures. The
// arguments are used up in the order the directives ask for them, with a starred width or
// precision before its value; a caller that measures first and then formats needs a va_copy for
// the second pass.
size_t K_VFormatWide(char16_t* out, size_t capacity, const char16_t* format, va_list args) {
    using namespace unicode_internal;
    WideSink sink{out, out ? capacity : 0, 0};
    if (!format) format = u"";
    const char16_t* f = format;
    while (*f) {
        if (*f != u'%') {
            sink.Put(*f++);
            continue;
        }
        const char16_t* directive = f++;
        if (*f == u'%') {
            sink.Put(u'%');
            ++f;
            continue;
        }
        unsigned flags = 0;
        // Flags may come in any order and be repeated. A leading 0 is taken here and not as part
        // of the width, so "%05d" is the zero flag with width 5.
        for (;; ++f) {
            if (*f == u'-')
                flags |= kFlagLeft;
            else if (*f == u'+')
                flags |= kFlagPlus;
            else if (*f == u' ')
                flags |= kFlagSpace;
            else if (*f == u'0')
                flags |= kFlagZero;
            else if (*f == u'#')
                flags |= kFlagAlternate;
            else
                break;
        }
        int width = 0;
        if (*f == u'*') {
            ++f;
            width = va_arg(args, int);
            // A negative starred width means left-aligned, as in C. The limit is compared before
            // the sign is changed because negating the smallest int would overflow.
            if (width < 0) {
                flags |= kFlagLeft;
                width = width < -kMaxField ? kMaxField : -width;
            } else if (width > kMaxField) {
                width = kMaxField;
            }
        } else {
            width = ReadField(f);
        }
        // -1 means no precision, which differs from 0: "%.0s" prints nothing, "%s" the whole text.
        int precision = -1;
        if (*f == u'.') {
            ++f;
            if (*f == u'*') {
                ++f;
                precision = va_arg(args, int);
                if (precision < 0)
                    precision = -1;
                else if (precision > kMaxField)
                    precision = kMaxField;
            } else {
                precision = ReadField(f);
            }
        }
        Length length = Length::None;
        // The two-letter forms are tested before their one-letter beginnings. Each further unit is
        // read only after the one before it matched, so the tests do not run past the format's
        // terminator.
        if (f[0] == u'h' && f[1] == u'h') {
            length = Length::Char;
            f += 2;
        } else if (f[0] == u'h') {
            length = Length::Short;
            f += 1;
        } else if (f[0] == u'l' && f[1] == u'l') {
            length = Length::LongLong;
            f += 2;
        } else if (f[0] == u'l') {
            length = Length::Long;
            f += 1;
        } else if (f[0] == u'z') {
            length = Length::Size;
            f += 1;
        } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
            length = Length::LongLong;
            f += 3;
        }
        const char16_t conversion = *f;
        // A format that ends inside a directive leaves f on the terminator; the default case then
        // prints the unfinished part and the loop ends.
        if (conversion) ++f;
        // The longest directive takes 13 characters: the percent sign, five flags, "*", ".*", two
        // length letters, the conversion and the terminator.
        char narrowDirective[16];
        switch (conversion) {
        case u'd':
        case u'i':
            BuildDirective(narrowDirective, flags, length, 'd', true);
            // The type read from args must match the length exactly, or later arguments are read
            // wrongly. Char and short values arrive promoted to int; the h or hh kept in the
            // directive makes snprintf narrow them, so "%hhu" with 300 prints 44.
            if (length == Length::Long)
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, long), true);
            else if (length == Length::LongLong)
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, long long), true);
            else if (length == Length::Size)
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, ptrdiff_t), true);
            else
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, int), true);
            break;
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            BuildDirective(narrowDirective, flags, length, static_cast<char>(conversion), true);
            if (length == Length::Long)
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, unsigned long),
                          true);
            else if (length == Length::LongLong)
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, unsigned long long),
                          true);
            else if (length == Length::Size)
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, size_t), true);
            else
                PutNumber(sink, narrowDirective, width, precision, va_arg(args, unsigned), true);
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            // The length is dropped because a float argument is promoted to double, so "%f" and
            // "%lf" read the same type.
            BuildDirective(narrowDirective, flags, Length::None, static_cast<char>(conversion),
                           true);
            PutNumber(sink, narrowDirective, width, precision, va_arg(args, double), true);
            break;
        case u'p':
            // C defines neither a precision nor flags other than "-" for %p, so the rest are left
            // out.
            BuildDirective(narrowDirective, flags & kFlagLeft, Length::None, 'p', false);
            PutNumber(sink, narrowDirective, width, 0, va_arg(args, void*), false);
            break;
        case u'c':
            if (length == Length::Short || length == Length::Char) {
                // A single byte from 80 up is not a complete UTF-8 character, so it is shown as
                // the replacement character.
                const int byte = va_arg(args, int) & 0xFF;
                PutChar(sink, byte < 0x80 ? static_cast<char16_t>(byte) : K_ReplacementChar, flags,
                        width);
            } else {
                PutChar(sink, static_cast<char16_t>(va_arg(args, int)), flags, width);
            }
            break;
        case u's':
            // In this formatter plain %s takes UTF-16 text and %hs takes UTF-8; %S is the other
            // way round, narrow unless written %lS.
            if (length == Length::Short || length == Length::Char)
                PutNarrowString(sink, va_arg(args, const char*), flags, width, precision);
            else
                PutWideString(sink, va_arg(args, const char16_t*), flags, width, precision);
            break;
        case u'S':
            if (length == Length::Long)
                PutWideString(sink, va_arg(args, const char16_t*), flags, width, precision);
            else
                PutNarrowString(sink, va_arg(args, const char*), flags, width, precision);
            break;
        default:
            // Unknown (or %n): shown as written, no argument taken.
            for (const char16_t* p = directive; p < f; ++p) sink.Put(*p);
            break;
        }
    }
    sink.Finish();
    return sink.total;
}

// Passes on K_VFormatWide's result, so the cut test on the return value is the same. The compiler
// does not check the arguments against a char16_t format, so each call must match them by hand.
size_t K_FormatWide(char16_t* out, size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t total = K_VFormatWide(out, capacity, format, args);
    va_end(args);
    return total;
}
