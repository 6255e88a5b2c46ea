// kdata text: prints a localised text table as editable lines and builds one from such lines.
// Reading goes through the engine's own K_TextTable::Read, so the dump shows a table exactly as
// the game sees it. One entry a line: the id in decimal, a tab, the text in UTF-8 with tab, line
// feed, carriage return and backslash written as \t, \n, \r and \\.
#include "formats/TextTableWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "k_standard/K_Unicode.h"
#include "kdata/KdataCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

const char* const kTextUsage =
    "  kdata text dump FILE            every entry of a text table, one a line: the id, a tab\n"
    "                                  and the text (UTF-8; \\t \\n \\r \\\\ escaped)\n"
    "  kdata text build SRC FILE       a text table from lines in the dump's form (blank lines\n"
    "                                  are skipped; entries keep their order)\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_text {
namespace {

std::string Escape(const K_String& text) {
    const uint32_t units = text.GetLength();
    std::string utf8;
    if (units) {
        utf8.assign(K_Utf16ToUtf8Length(text.GetWide(), units), '\0');
        K_Utf16ToUtf8(text.GetWide(), units, utf8.data(), utf8.size() + 1);
    }
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Empty when the escapes are fine, else why not.
std::string Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return "a backslash ends the line (write \\\\ for a backslash)";
        switch (text[i]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return std::string("unknown escape \\") + text[i] +
                   " (only \\t, \\n, \\r and \\\\ are known)";
        }
    }
    return "";
}

// Decimal digits only, 0 to 4294967295.
bool ParseId(const std::string& text, uint32_t& id) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    id = uint32_t(value);
    return true;
}

int Dump(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        KdataFail("text", path + ": no such file");
        return 1;
    }
    K_File file;
    if (!file.OpenInMemory(KdataEnginePath(path).GetWide(), nullptr, 0)) {
        KdataFail("text", path + ": cannot be read (empty or unreadable)");
        return 1;
    }
    K_TextTable table;
    uint32_t declared = 0;
    if (!table.Read(file, &declared)) {
        KdataFail(
            "text",
            path + ": not a text table (its first word is 0, or the file ends inside the header)");
        return 1;
    }
    uint32_t id = 0;
    K_String text;
    for (uint32_t n = 0; table.GetEntry(n, id, text); ++n) {
        const std::string line = std::to_string(id) + "\t" + Escape(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (std::fflush(stdout) != 0) return 1;
    if (table.GetCount() != declared) {
        KdataFail("text", path + ": damaged: the table declares " + std::to_string(declared) +
                              " entries but only the first " + std::to_string(table.GetCount()) +
                              " are complete");
        return 1;
    }
    return 0;
}

int Build(const std::string& sourcePath, const std::string& tablePath) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        KdataFail("text", sourcePath + ": cannot be opened");
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (in.bad()) {
        KdataFail("text", sourcePath + ": cannot be read");
        return 1;
    }

    TextTableWriter writer;
    size_t start = 0;
    // A byte order mark that an editor put in front is not part of the first id.
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    for (size_t lineNumber = 1; start < source.size(); ++lineNumber) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        start = end + 1;
        // Lines may end in CR LF; a carriage return inside a text is always written as \r.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;

        const std::string where = sourcePath + ":" + std::to_string(lineNumber) + ": ";
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            KdataFail("text", where + "no tab between the id and the text");
            return 1;
        }
        uint32_t id = 0;
        if (!ParseId(line.substr(0, tab), id)) {
            KdataFail("text", where + "the id \"" + line.substr(0, tab) +
                                  "\" is not a whole number from 0 to 4294967295");
            return 1;
        }
        std::string text;
        const std::string problem = Unescape(line.substr(tab + 1), text);
        if (!problem.empty()) {
            KdataFail("text", where + problem);
            return 1;
        }
        std::string message;
        if (!writer.AddEntryUtf8(id, text, &message)) {
            KdataFail("text", where + message);
            return 1;
        }
    }

    std::string message;
    if (!writer.WriteFile(tablePath, &message)) {
        KdataFail("text", message);
        return 1;
    }
    return 0;
}

} // namespace
} // namespace kdata_text

int RunTextCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_text::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_text::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kTextUsage);
    return 2;
}
