#pragma once
// Text encodings the engine meets: UTF-16 in memory, UTF-8 at the OS boundary, Windows-1252 in
// narrow strings stored by game files; and printf-style formatting of wide (char16_t) text.
// Every conversion writes at most `capacity` units including the terminator and never reads past
// the given length; broken input becomes U+FFFD instead of being passed through.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr char16_t K_ReplacementChar = 0xFFFD;

size_t K_WideLength(const char16_t* text); // units before the terminator; 0 for null

// UTF-8 -> UTF-16. Each maximal ill-formed subsequence (overlong forms, surrogates, values past
// U+10FFFF, truncated sequences, stray continuation bytes) becomes one U+FFFD.
// Length: the units the whole text becomes. Convert: writes at most capacity - 1 units (never half
// a surrogate pair) and a terminator when capacity > 0; returns the units written.
size_t K_Utf8ToUtf16Length(const char* text, size_t bytes);
size_t K_Utf8ToUtf16(const char* text, size_t bytes, char16_t* out, size_t capacity);

// UTF-16 -> UTF-8. An unpaired surrogate becomes U+FFFD, so no unit needs more than 3 bytes.
// Convert: writes whole characters only, at most capacity - 1 bytes plus a terminator.
size_t K_Utf16ToUtf8Length(const char16_t* text, size_t units);
size_t K_Utf16ToUtf8(const char16_t* text, size_t units, char* out, size_t capacity);

// Windows-1252 -> UTF-16, one unit per byte. 0x80-0x9F hold the code page's own characters (0x80
// is U+20AC); its five unassigned bytes map to the C1 controls of the same value, as Windows does.
char16_t K_Windows1252ToUnicode(unsigned char byte);
size_t K_Windows1252ToUtf16(const char* text, size_t bytes, char16_t* out, size_t capacity);

// Length of the longest prefix of text[0..bytes) made of whole UTF-8 sequences: where a buffer
// had to be cut, cutting here leaves no broken character at the end.
size_t K_Utf8CompletePrefix(const char* text, size_t bytes);

// printf for wide text. Supports %d %i %u %x %X %o %c %s %S %f %F %e %E %g %G %p %%, the flags
// - + space 0 #, width and precision (also as *), and the length modifiers hh h l ll z I64.
// As in Windows' wide functions, %s takes a char16_t string, %S (and %hs) a narrow UTF-8 string,
// %c a wide character (%hc a narrow one). %n is not supported: it and any unknown conversion are
// copied as text and take no argument.
// Writes at most capacity - 1 units and a terminator (capacity > 0); returns the units the whole
// result has, so a return >= capacity means the text was cut.
size_t K_VFormatWide(char16_t* out, size_t capacity, const char16_t* format, va_list args);
size_t K_FormatWide(char16_t* out, size_t capacity, const char16_t* format, ...);
