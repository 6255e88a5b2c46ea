/*
 * Converts a UiImageFile to line-based text and back. Numbers are handled here, while the
 * animation name and the trailing bytes borrow the layout text form: each is passed through a
 * temporary LayoutFile, so both formats share one string syntax.
 */
#include "formats/UiImageWriter.h"

#include "formats/LayoutWriter.h"

#include <cstdio>
#include <sstream>

std::string UiImageWriter::ToSource(const UiImageFile& file) {
    // The layout's text form of a string serves here too: it prints "s <text>".
    LayoutFile names;
    names.m_Version = 1;
    names.m_TextTable = file.m_Animation;
    const std::string layout = LayoutWriter::ToSource(names);
    // The 10 is the length of "texttable " with its space; the name runs from there to the end of
    // the line.
    const size_t start = layout.find("texttable ") + 10;
    const std::string name = layout.substr(start, layout.find('\n', start) - start);
    char text[160];
    // Nine significant digits are enough for a float to read back as the same value.
    std::snprintf(text, sizeof text, "reserved %u\nsize %.9g %.9g\nhotspot %.9g %.9g\n",
                  unsigned(file.m_Reserved), double(file.m_Width), double(file.m_Height),
                  double(file.m_HotSpotX), double(file.m_HotSpotY));
    std::string out = text;
    out += "animation " + name + "\n";
    if (!file.m_Trailing.empty()) {
        out += "trailing ";
        for (uint8_t b : file.m_Trailing) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", unsigned(b));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

int UiImageWriter::FromSource(const std::string& text, UiImageFile& file, std::string* pError) {
    // Starts from defaults, so a field whose line is absent keeps its default, and a repeated line
    // replaces the earlier value.
    file = UiImageFile();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(line);
        std::string word;
        // Blank lines and # comments are skipped after being counted, so error messages give the
        // real line number.
        if (!(in >> word) || word[0] == '#') continue;
        bool ok = true;
        if (word == "reserved") {
            ok = bool(in >> file.m_Reserved);
        } else if (word == "size") {
            ok = bool(in >> file.m_Width >> file.m_Height);
        } else if (word == "hotspot") {
            ok = bool(in >> file.m_HotSpotX >> file.m_HotSpotY);
        } else if (word == "animation" || word == "trailing") {
            // Parsed by the layout's text form, which knows strings and trailing bytes.
            std::string rest;
            // The rest keeps its leading space, so animation "Pointer.uva" turns into texttable
            // "Pointer.uva" for the layout parser.
            std::getline(in, rest);
            LayoutFile parsed;
            const std::string source = word == "animation" ? "texttable" + rest : "trailing" + rest;
            ok = LayoutWriter::FromSource(source, parsed, nullptr) != 0;
            if (word == "animation")
                file.m_Animation = parsed.m_TextTable;
            else
                file.m_Trailing = parsed.m_Trailing;
        } else {
            if (pError) *pError = "line " + std::to_string(number) + ": unknown word \"" + word + "\"";
            return 0;
        }
        if (!ok) {
            if (pError) *pError = "line " + std::to_string(number) + ": a bad " + word + " value";
            return 0;
        }
    }
    return 1;
}
