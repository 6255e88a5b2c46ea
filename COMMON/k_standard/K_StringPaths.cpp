// The path operations of K_String. Positions come from ReverseFindChar; '\' and '.' have no
// case, so the case switch never changes a result here.
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

namespace kstringpaths_internal {
namespace {

// Units that fit any current directory Linux reports (PATH_MAX bytes are at most as many units).
constexpr uint32_t kDirectoryUnits = 4097;

} // namespace
} // namespace kstringpaths_internal

// The length tests come first, so a string without text is never indexed. "X:" alone has two units
// and counts as relative.
bool K_String::IsAbsolutePath() const {
    const uint32_t length = GetLength();
    if (length >= 1 && m_pText[0] == u'\\') return true;
    return length >= 3 && m_pText[1] == u':' && m_pText[2] == u'\\';
}

bool K_String::HasExtension() const {
    const int dot = ReverseFindChar(u'.');
    // With no backslash the search gives -1, below any dot. In "a.b\c" the dot at 1 lies before
    // the backslash at 3, so it belongs to the directory; "name." fails the last test, 5 < 5.
    return dot >= 0 && dot > ReverseFindChar(u'\\') && static_cast<uint32_t>(dot) + 1 < GetLength();
}

void K_String::GetExtension(K_String& out) const {
    if (!HasExtension()) {
        out.SetUnits(u"", 0);
        return;
    }
    const int dot = ReverseFindChar(u'.');
    out.SetUnits(m_pText + dot + 1, GetLength() - static_cast<uint32_t>(dot) - 1);
}

void K_String::GetFileName(K_String& out, int keepExtension) const {
    const uint32_t length = GetLength();
    // A missing backslash gives -1 + 1 = 0, the whole text. "\a\b.c" has start 3 and, without its
    // extension, end 4: "b".
    const uint32_t start = static_cast<uint32_t>(ReverseFindChar(u'\\') + 1);
    uint32_t end = length;
    if (!keepExtension) {
        const int dot = ReverseFindChar(u'.');
        if (dot >= 0 && static_cast<uint32_t>(dot) >= start) end = static_cast<uint32_t>(dot);
    }
    // SetUnits reads before it frees, so out may be this string.
    out.SetUnits(length ? m_pText + start : u"", end - start);
}

void K_String::GetDirectory(K_String& out, int withBackslash) const {
    const int slash = ReverseFindChar(u'\\');
    if (slash < 0) {
        out.SetUnits(u"", 0);
        return;
    }
    // A count of units, not an index: for "\a\b" the backslash at 2 keeps "\a", or "\a\" with one
    // more.
    const uint32_t keep = withBackslash || slash == 0 ? static_cast<uint32_t>(slash) + 1
                                                      : static_cast<uint32_t>(slash);
    out.SetUnits(m_pText, keep);
}

void K_String::RemoveExtension() {
    const int dot = ReverseFindChar(u'.');
    if (dot < 0 || dot < ReverseFindChar(u'\\')) return;
    // Nothing precedes the dot, and KeepUpTo(-1) would be out of range and change nothing.
    if (dot == 0) {
        Clear();
        return;
    }
    KeepUpTo(dot - 1);
}

void K_String::DefaultExtension(const char16_t* extension) {
    if (!extension || HasExtension()) return;
    const uint32_t length = GetLength();
    // HasExtension is false for "map.", so its dot goes first: adding ".kt" gives "map.kt", not
    // "map..kt".
    if (length > 0 && m_pText[length - 1] == u'.') Remove(static_cast<int>(length - 1), 1);
    if (extension[0] != u'.') Append(K_String(u'.'));
    // SetWide takes the text as it is; the constructor would read a '%' in it as a format.
    K_String text;
    text.SetWide(extension);
    Append(text);
}

void K_String::AddTrailingBackslash() {
    const uint32_t length = GetLength();
    if (length > 0 && m_pText[length - 1] == u'\\') return;
    Append(K_String(u'\\'));
}

void K_String::RemoveTrailingBackslash() {
    const uint32_t length = GetLength();
    if (length == 0 || m_pText[length - 1] != u'\\') return;
    // The root "\" ends in the cleared state, size 0, whereas GetDirectory keeps it.
    if (length == 1) {
        Clear();
        return;
    }
    Remove(static_cast<int>(length - 1), 1);
}

void K_String::MakeAbsolute() {
    if (IsAbsolutePath()) return;
    K_String directory;
    // Asked for with its backslash so that the parts join: "\home" and "a" give "\home\a".
    directory.SetToCurrentDirectory(1);
    if (directory.IsEmpty()) return; // no current directory to be had: left as it was
    Prepend(directory);
}

void K_String::SetToCurrentDirectory(int withBackslash) {
    char16_t buffer[kstringpaths_internal::kDirectoryUnits];
    if (!K_GetCurrentDirectory(buffer, kstringpaths_internal::kDirectoryUnits)) {
        // MakeAbsolute relies on this cleared state to notice the failure.
        Clear();
        return;
    }
    SetWide(buffer);
    if (withBackslash) AddTrailingBackslash();
}
