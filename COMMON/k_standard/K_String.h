#pragma once
// The engine string: UTF-16 text (char16_t) with a narrow UTF-8 copy rebuilt only when asked for
// after a change. Every name, path, message and text-table entry is one; each string owns its two
// K_Alloc buffers (but for text read into borrowed units, see ReadFromMemory with room) and copies
// copy the text. Comparisons and searches fold A-Z/a-z unless
// K_String::SetCaseSensitive switched that off for the whole process.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

class K_File;
struct K_RefusalReason;

// Units that strings may borrow for their text, handed out front to back (K_String::ReadFromMemory
// with room). The block belongs to the caller, who frees it after every string that borrowed.
struct K_StringUnits {
    char16_t* m_pNext;
    char16_t* m_pEnd;
};

#define K_PRINTF_FORMAT(formatIndex, firstArg)                                                     \
    __attribute__((format(printf, formatIndex, firstArg)))

class K_String {
public:
    // Every constructor starts from the default state: no buffers, size 0, digits 5.
    K_String() = default; // inline: rows of thousands of strings construct them in a loop
    K_String(const K_String& other);
    K_String(K_String&& other) noexcept; // takes the buffers; other is left in the default state
    // printf-style, at most 511 narrow bytes (cut at a whole UTF-8 character) / 511 units. Text
    // that may hold '%' (names, paths, input) goes through SetNarrow/SetWide or operator=.
    K_String(const char* format, ...) K_PRINTF_FORMAT(2, 3);
    K_String(const char16_t* format, ...);
    K_String(char16_t character);
    K_String(char character);
    K_String(int value);
    K_String(unsigned value);
    K_String(uint64_t value);
    ~K_String();

    void Release();               // frees both buffers, back to the default state
    void Reserve(uint32_t units); // grows only; a grown string has lost its text
    void Clear();                 // empty text, buffers kept, size 0, digits 5

    // Assignment. A null source leaves the string cleared.
    void Copy(const K_String& other);
    void SetNarrow(const char* text); // UTF-8
    void SetWide(const char16_t* text);
    void SetChar(char16_t character);
    void SetNarrowChar(char character); // ASCII; any other byte becomes U+FFFD
    void SetInt(int value);
    void SetUnsigned(unsigned value);
    void SetUInt64(uint64_t value);
    void SetFloat(float value);
    void SetDouble(double value); // fixed notation, float-digits digits after the point
    void Format(const char* format, ...) K_PRINTF_FORMAT(2, 3);
    void FormatWide(const char16_t* format, ...);

    // Reading.
    const char16_t* GetWide() const; // null while the string never held text
    const char* GetNarrow() const;   // UTF-8; null when size is 0
    uint32_t GetLength() const;
    uint32_t GetSize() const;
    bool IsEmpty() const;
    // The leading decimal number (blanks, sign, digits; a fraction and exponent for the float),
    // read without any locale; 0 without text. Out-of-range values saturate as strtol/strtoul do
    // with 32-bit longs.
    int ToInt() const;
    uint32_t ToUnsigned() const;
    float ToFloat() const;

    // Search and compare: 0-based UTF-16 indexes, -1 when not found. A negative start means the
    // default (the start for forward searches, the end for backward ones).
    int FindChar(char16_t character, int start = -1) const;
    int ReverseFindChar(char16_t character, int start = -1) const;
    int Find(const K_String& sub, int start = -1) const;
    int ReverseFind(const K_String& sub, int start = -1) const;
    int Compare(const K_String& other) const; // <0, 0, >0; a string without text sorts first
    bool IsEqual(const K_String& other) const;
    bool IsLess(const K_String& other) const;
    bool IsGreater(const K_String& other) const;

    // Editing; out-of-range positions change nothing.
    void Insert(int position, const K_String& other);
    void Append(const K_String& other);
    void Prepend(const K_String& other);
    void Remove(int position, int count);
    void KeepRange(int first, int last); // inclusive
    void KeepUpTo(int index);
    void KeepFrom(int index);
    void TrimLeft(const K_String& set);
    void TrimRight(const K_String& set);
    void TrimLeftChar(char16_t character);
    int ReplaceChar(char16_t character, char16_t replacement);      // count replaced
    int Replace(const K_String& find, const K_String& replacement); // count replaced
    void MakeLower();                                               // A-Z only

    K_String& operator=(const K_String& other);
    K_String& operator=(const char* text);
    K_String& operator=(const char16_t* text);
    K_String& operator=(int value);
    K_String& operator=(unsigned value);
    K_String& operator+=(const K_String& other);
    K_String& operator+=(const char* text);
    K_String& operator+=(const char16_t* text);
    K_String& operator+=(int value);
    K_String& operator+=(unsigned value);
    K_String operator+(const K_String& other) const;
    K_String operator+(const char* text) const;
    K_String operator+(const char16_t* text) const;
    K_String operator+(int value) const;
    K_String operator+(unsigned value) const;
    bool operator==(const K_String& other) const { return IsEqual(other); }
    bool operator!=(const K_String& other) const { return !IsEqual(other); }
    bool operator<(const K_String& other) const { return IsLess(other); }
    bool operator>(const K_String& other) const { return IsGreater(other); }

    // The process-wide case switch (0 at start: case-insensitive); returns the previous flag.
    // Main-thread state: set it only while no other thread compares strings.
    static int SetCaseSensitive(int flag);

    void SetToProgramDirectory(); // the current directory captured in the program-paths block
    void SetToProgramPath();      // the program file's full path

    // Paths: '\' is the only separator; "\a\b" is the Linux "/a/b". Results that the rules
    // call empty are an empty text (size 1); "cleared" is the state Clear leaves.
    bool IsAbsolutePath() const; // leading '\', or a drive letter "X:\"
    bool HasExtension() const;   // a '.' after the last '\' that is not the last character
    void GetExtension(K_String& out) const;                   // after the last '.'
    void GetFileName(K_String& out, int keepExtension) const; // after the last '\'
    // Before the last '\' (with it when asked); the root "\" stays "\" without it too.
    void GetDirectory(K_String& out, int withBackslash) const;
    void RemoveExtension();
    void DefaultExtension(const char16_t* extension); // only when there is no extension
    void AddTrailingBackslash();
    void RemoveTrailingBackslash();
    void MakeAbsolute(); // prefixes the current directory unless already absolute
    void SetToCurrentDirectory(int withBackslash);

    // The stored form: one byte form (0 wide, else narrow Windows-1252 text), a 32-bit size
    // (units or bytes, terminator included; 0 = no text), then the text. Write always writes
    // the wide form. Read refuses, and leaves the string as it was, when the size passes the
    // bytes left in the file or the text lacks its terminator. 1 ok, 0 failed; pWhy then gets
    // the failed check and its offset, for the caller to report with the file's name.
    int Write(K_File& file) const;
    int Read(K_File& file, K_RefusalReason* pWhy = nullptr);
    // The same stored form read from bytes in memory (available of them, from the form byte on),
    // for readers that hold a whole file: the text, the refusals and the string after a refusal
    // are those of Read; used gets the bytes the form took. 1 ok, 0 failed.
    int ReadFromMemory(const uint8_t* bytes, uint64_t available, uint64_t& used);
    // The same read with the text placed in room when it fits there (else in a buffer of its own):
    // the string then borrows those units and never frees them, so a reader that loads thousands
    // of strings releases their text in one block, after the strings. Edits that outgrow the
    // borrowed units move the text into a buffer of the string's own.
    int ReadFromMemory(const uint8_t* bytes, uint64_t available, uint64_t& used,
                       K_StringUnits& room);
    // 1 while the string holds a buffer it must free (its text or its narrow copy): a string
    // that borrows its text and was never asked for its narrow form can be dropped unreleased.
    bool OwnsMemory() const { return m_pNarrow || (m_pText && !m_BorrowedText); }

private:
    struct Buffers {
        char16_t* text;
        char* narrow;
    };
    Buffers MakeRoom(uint32_t size);
    void MakeWideRoom(uint32_t size); // room for size units, text not kept, no narrow buffer
    void MakeStoredRoom(uint32_t size, K_StringUnits* room);
    int ReadStored(const uint8_t* bytes, uint64_t available, uint64_t& used, K_StringUnits* room);
    void SetUnits(const char16_t* units, uint32_t length);
    void SetFormattedNarrow(const char* format, va_list args) K_PRINTF_FORMAT(2, 0);
    void SetFormattedWide(const char16_t* format, va_list args);

    char16_t* m_pText = nullptr; // zero-terminated at m_Size - 1
    // 3 x capacity + 1 bytes: a UTF-16 unit needs at most 3 in UTF-8. Null in a string that
    // ReadFromMemory sized, until the first GetNarrow makes it.
    mutable char* m_pNarrow = nullptr;
    // UTF-16 units plus the terminator, 0 without text; also for text set from UTF-8, so the same
    // text gives the same string whichever form it came in.
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;           // UTF-16 units in m_pText
    int32_t m_FloatDigits = 5;         // digits after the point written by SetFloat/SetDouble
    mutable uint8_t m_NarrowValid = 0; // 1 while m_pNarrow matches the text
    uint8_t m_BorrowedText = 0;        // 1 while m_pText is borrowed units (never freed here)
};

// The program-paths block: captured before main, in engine form ('\' separators; "/a/b" is
// "\a\b"), each field cut to fit. Written only on the main thread.
constexpr uint32_t K_MaxPathUnits = 260;
struct K_ProgramPaths {
    char16_t m_CurrentDirectory[K_MaxPathUnits]; // without a trailing backslash
    char16_t m_ProgramPath[K_MaxPathUnits];
};
const K_ProgramPaths& GetProgramPaths();
void RefreshProgramDirectory(); // after the frame changed the current directory

// Case conversion of one character, or of a whole string in place (returning it). Case pairs of
// Latin, Greek and Cyrillic letters are converted; everything else is left as it is.
char16_t WideToUpper(char16_t character);
char16_t* WideToUpper(char16_t* text);
char16_t WideToLower(char16_t character);
char16_t* WideToLower(char16_t* text);

// Formats into buffer without writing past size units. 1 when the whole text fit, else 0 with
// the cut text still terminated; 0 for a null buffer or size 0.
int FormatWideBounded(char16_t* buffer, uint32_t size, const char16_t* format, ...);
