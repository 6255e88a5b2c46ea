#include "formats/DatSource.h"

#include "database/DataTableFile.h"
#include "k_standard/K_String.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

// Unity builds put several files in one unit: everything here lives in a named namespace, and
// the functions of the header forward to it.
namespace dat_source {

// Indexed by type code, so the order must match the kDatColumn constants. The same words stand in
// the header line of the sources, so renaming one makes existing files fail to parse.
const char* const kTypeNames[kDatColumnTypeCount] = {"uint8", "char16", "byte",   "int16",
                                                     "int",   "float",  "double", "string"};

const char* TypeName(uint32_t type) {
    return type < kDatColumnTypeCount ? kTypeNames[type] : nullptr;
}

// Exact, case-sensitive match; type is left untouched when nothing matches.
bool TypeFromName(const std::string& name, uint32_t& type) {
    for (uint32_t t = 0; t < kDatColumnTypeCount; ++t)
        if (name == kTypeNames[t]) {
            type = t;
            return true;
        }
    return false;
}

// Folds ASCII letters only and ignores the locale; other bytes, such as those of UTF-8 sequences,
// must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Returns false in every case, so a caller can report and fail in one return statement. A null
// error just drops the message.
bool SetError(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Whole-cell numbers: no blanks, no trailing text, within the column's range.
bool ParseInteger(const std::string& cell, long long low, long long high, long long& value) {
    // strtoll would itself skip a leading space and accept a plus sign, so both are refused before
    // it runs.
    if (cell.empty() || cell[0] == ' ' || cell[0] == '+') return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(cell.c_str(), &end, 10);
    // Comparing end with the full size rejects trailing text ("12a" stops at the 'a') and also a
    // zero byte inside the cell.
    return errno == 0 && end == cell.c_str() + cell.size() && value >= low && value <= high;
}

// Accepts whatever strtof does, including "inf", "nan" and exponents, with the decimal point of
// the current C locale. The value is written even when the result is false, so callers must not
// use it then.
bool ParseFloat(const std::string& cell, float& value) {
    if (cell.empty() || std::isspace(static_cast<unsigned char>(cell[0]))) return false;
    char* end = nullptr;
    value = std::strtof(cell.c_str(), &end);
    return end == cell.c_str() + cell.size();
}

// Same rules as ParseFloat, at double precision.
bool ParseDouble(const std::string& cell, double& value) {
    if (cell.empty() || std::isspace(static_cast<unsigned char>(cell[0]))) return false;
    char* end = nullptr;
    value = std::strtod(cell.c_str(), &end);
    return end == cell.c_str() + cell.size();
}

std::string ToUtf8(const K_String& string) {
    const char* narrow = string.GetNarrow();
    // Building a std::string from a null pointer is undefined, so null is turned into empty text.
    return narrow ? narrow : "";
}

// Fills a row from its text cells, field by field; the first bad cell stops it.
class DatTextVisitor : public DatVisitor<DatTextVisitor> {
public:
    // Keeps a reference to the cells, so the vector must outlive the visitor.
    explicit DatTextVisitor(const std::vector<std::string>& cells) : m_Cells(cells) {}

    // The lambda fills number while Next runs it; the field is assigned only after the parse has
    // succeeded.
    void Int32(const char* name, int32_t& value, int index = -1) {
        long long number;
        if (Next(name, index, "a whole number", [&](const std::string& cell) {
                return ParseInteger(cell, INT32_MIN, INT32_MAX, number);
            }))
            value = static_cast<int32_t>(number);
    }
    // Negative input down to INT32_MIN is taken as well and wraps into the unsigned field: "-1" is
    // stored as 4294967295.
    void UInt32(const char* name, uint32_t& value, int index = -1) {
        long long number;
        if (Next(name, index, "a whole number", [&](const std::string& cell) {
                return ParseInteger(cell, INT32_MIN, UINT32_MAX, number);
            }))
            value = static_cast<uint32_t>(number);
    }
    // Parses straight into the field, so a bad cell may still change it. EncodeKnown drops the
    // whole row on an error, so that value is not written.
    void Float(const char* name, float& value, int index = -1) {
        Next(name, index, "a number",
             [&](const std::string& cell) { return ParseFloat(cell, value); });
    }
    // The cell holds the stored integer itself; no scaling is applied.
    void Fixed(const char* name, int32_t& value, int index = -1) { Int32(name, value, index); }
    void Byte(const char* name, uint8_t& value, int index = -1) {
        long long number;
        if (Next(name, index, "a number from 0 to 255",
                 [&](const std::string& cell) { return ParseInteger(cell, 0, 255, number); }))
            value = static_cast<uint8_t>(number);
    }
    // The lambda returns true for any text, so a string field can fail only when an earlier cell
    // was bad or the cells have run out.
    void String(const char* name, K_String& value, int index = -1) {
        Next(name, index, "text", [&](const std::string& cell) {
            if (cell.empty())
                value.Release();
            else
                value.SetNarrow(cell.c_str());
            return true;
        });
    }

    // Empty as long as no cell has failed. It has to be checked after VisitFields, since the
    // visiting itself returns no result to the caller.
    const std::string& GetError() const { return m_Error; }

private:
    // Takes one cell per call, so the order of the calls in VisitFields decides which cell goes to
    // which field. After the first error later calls return false at once, which keeps the first
    // message. Cells left over at the end are not noticed here; the column count is compared in
    // EncodeKnown.
    template <class Parse> bool Next(const char* name, int index, const char* what, Parse parse) {
        if (!m_Error.empty()) return false;
        if (m_Next >= m_Cells.size()) {
            m_Error = "too few cells";
            return false;
        }
        const std::string& cell = m_Cells[m_Next++];
        if (parse(cell)) return true;
        // This is the one use of index: it helps name the column in the message and plays no part
        // in choosing the cell.
        m_Error = "column " + DatColumnName(name, index) + ": \"" + cell + "\" is not " + what;
        return false;
    }

    const std::vector<std::string>& m_Cells;
    size_t m_Next = 0;
    std::string m_Error;
};

// Rows the engine is built to survive but that are most likely mistakes in the data.
template <class Row> std::string DatRowWarning(const Row&) {
    // Row types without an overload of their own get no warning. Put new overloads above
    // EncodeKnown, so that its unqualified call finds them; a non-template overload then wins over
    // this one.
    return std::string();
}

std::string DatRowWarning(const Data_Weapons& row) {
    if (row.m_HeightSpan == 0.0f)
        return "HeightSpan is 0: the game leaves this weapon's damage unadjusted for height";
    return std::string();
}

std::string DatRowWarning(const Data_SoundEvents& row) {
    DatChoiceTable table;
    // The table is built just to learn whether the weights are usable; its contents are thrown
    // away.
    if (!BuildSoundEventChoices(row, table))
        return "choice weights are negative or sum to 0: the game plays this event silent or "
               "counts negative weights as 0";
    return std::string();
}

// Same check as for sound events, through the builder for this row type.
std::string DatRowWarning(const Data_SpeechFXEvents& row) {
    DatChoiceTable table;
    if (!BuildSpeechFXEventChoices(row, table))
        return "choice weights are negative or sum to 0: the game plays this event silent or "
               "counts negative weights as 0";
    return std::string();
}

// Declared early because EncodeGeneric calls it ahead of its definition.
bool EncodeCell(const std::string& cell, uint32_t type, DatByteSink& sink);

bool EncodeGeneric(const DatSourceTable& table, std::vector<uint8_t>& bytes, std::string* error) {
    DatByteSink sink(bytes);
    for (size_t r = 0; r < table.rows.size(); ++r)
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (!EncodeCell(table.rows[r][c], table.columns[c].type, sink))
                return SetError(error, "row " + std::to_string(r + 1) + ": column " +
                                           table.columns[c].name + ": \"" + table.rows[r][c] +
                                           "\" is not a " + TypeName(table.columns[c].type));
    return true;
}

// Encodes a table whose layout is known at compile time: the cells pass through a Row and are
// written from its fields. The column count must match exactly. Differing types switch the whole
// table to EncodeGeneric.
template <class Row>
bool EncodeKnown(const DatSourceTable& table, std::vector<uint8_t>& bytes,
                 std::vector<std::string>& warnings, std::string* error) {
    const std::vector<DatColumn> expected = DatColumnsOf<Row>();
    if (table.columns.size() != expected.size())
        return SetError(error, "has " + std::to_string(table.columns.size()) +
                                   " columns, the table has " + std::to_string(expected.size()));
    // The game reads columns by their place, never by their name, so a file whose column
    // directory names them otherwise loads, and its names go back as they stand in the source.
    // It reads each cell by the type the file gives it, as text its row then parses: a column
    // stored as another type than the row's is written as the file gives it, with a warning.
    std::string otherTypes;
    // Goes through all columns before deciding, so that one warning names every mismatch, with
    // columns counted from 1.
    for (size_t c = 0; c < expected.size(); ++c)
        if (table.columns[c].type != expected[c].type)
            otherTypes += std::string(otherTypes.empty() ? "" : ", ") + "column " +
                          std::to_string(c + 1) + " is \"" + table.columns[c].name + ":" +
                          TypeName(table.columns[c].type) + "\" where the game reads \"" +
                          expected[c].name + ":" + TypeName(expected[c].type) + "\"";
    if (!otherTypes.empty()) {
        warnings.push_back(table.name + ": " + otherTypes + " (the game reads each cell's text)");
        // No Row is built on this path, so the DatRowWarning checks do not run for such a table.
        return EncodeGeneric(table, bytes, error);
    }
    DatByteSink sink(bytes);
    for (size_t r = 0; r < table.rows.size(); ++r) {
        Row row{}; // zeroed, so that a row stopped by a bad cell holds no stray values
        DatTextVisitor visitor(table.rows[r]);
        row.VisitFields(visitor);
        // Must come before DatWriteRow, or a half-filled row would reach the output bytes.
        if (!visitor.GetError().empty())
            return SetError(error, "row " + std::to_string(r + 1) + ": " + visitor.GetError());
        // A warning is added to the list and the row is still written. The message reads m_Id, so
        // every row type in the table list needs that field.
        const std::string warning = DatRowWarning(row);
        if (!warning.empty())
            warnings.push_back(table.name + " row " + std::to_string(r + 1) + " (id " +
                               std::to_string(row.m_Id) + "): " + warning);
        DatWriteRow(sink, row);
    }
    return true;
}

// Encodes one cell in the width of its column type. Nothing is put in the sink when the cell is
// refused.
bool EncodeCell(const std::string& cell, uint32_t type, DatByteSink& sink) {
    long long number;
    switch (type) {
    case kDatColumnUInt8:
    case kDatColumnByte:
        if (!ParseInteger(cell, 0, 255, number)) return false;
        sink.PutByte(static_cast<uint8_t>(number));
        return true;
    case kDatColumnChar16: {
        const std::u16string wide = DatUtf8ToWide(cell);
        // One UTF-16 unit is the limit, so a character beyond U+FFFF, which needs a surrogate
        // pair, is refused. An empty cell is allowed and stored as 0.
        if (wide.size() > 1) return false;
        sink.PutUInt16(wide.empty() ? 0 : wide[0]);
        return true;
    }
    case kDatColumnInt16:
        if (!ParseInteger(cell, INT16_MIN, INT16_MAX, number)) return false;
        // The cast keeps the two's complement bits: -1 is written as 0xFFFF.
        sink.PutUInt16(static_cast<uint16_t>(number));
        return true;
    case kDatColumnInt32:
        // Narrower than DatTextVisitor::UInt32, which also takes 2147483648 to 4294967295.
        if (!ParseInteger(cell, INT32_MIN, INT32_MAX, number)) return false;
        sink.PutUInt32(static_cast<uint32_t>(number));
        return true;
    case kDatColumnFloat: {
        float value;
        if (!ParseFloat(cell, value)) return false;
        sink.PutFloat(value);
        return true;
    }
    case kDatColumnDouble: {
        double value;
        if (!ParseDouble(cell, value)) return false;
        sink.PutDouble(value);
        return true;
    }
    case kDatColumnString:
        sink.PutWide(DatUtf8ToWide(cell));
        return true;
    default:
        return false;
    }
}

// Yields one cell more than there are tabs, so empty cells survive: "a", tab, tab, "b" gives three
// cells, and an empty line gives one empty cell.
std::vector<std::string> SplitCells(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        cells.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return cells;
        start = tab + 1;
    }
}

// Undoes EscapeCell. A backslash before any other character, or at the end of the cell, stands for
// itself and is copied unchanged.
std::string Unescape(const std::string& cell) {
    std::string text;
    text.reserve(cell.size());
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\\' && i + 1 < cell.size()) {
            const char next = cell[i + 1];
            // The two strings run in parallel: the index of the letter found in escapes picks the
            // character in values.
            const char* escapes = "tnr\\";
            const char* values = "\t\n\r\\";
            const char* found = std::strchr(escapes, next);
            // strchr also finds the terminating zero, so a zero byte after the backslash has to be
            // ruled out separately.
            if (found && next) {
                text += values[found - escapes];
                // Steps over the escape letter; the loop's own increment steps over the backslash.
                ++i;
                continue;
            }
        }
        text += cell[i];
    }
    return text;
}

// A name as it may stand in a file name: anything but letters, digits, '_', '-' and '.'
// becomes '_' (a table name comes from the file and is not trusted as a path).
std::string SafeFileName(const std::string& name) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
    std::string safe = name;
    for (char& c : safe) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) c = '_';
    }
    if (safe == "." || safe == "..") safe = "_";
    return safe;
}

// "NN_Name.tsv": the position and the name, or false.
bool ParseSourceFileName(const std::string& fileName, uint32_t& position, std::string& name) {
    const std::string suffix = ".tsv";
    // The suffix match is case-sensitive, and a bare ".tsv" is refused because nothing would be
    // left in front of it.
    if (fileName.size() <= suffix.size() ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const size_t underscore = fileName.find('_');
    // The first underscore ends the number, and later ones belong to the name. At most nine digits
    // fit before it, so the number stays below 0x7FFFFFFF.
    if (underscore == 0 || underscore == std::string::npos || underscore > 9) return false;
    long long number;
    if (!ParseInteger(fileName.substr(0, underscore), 0, 0x7FFFFFFF, number)) return false;
    position = static_cast<uint32_t>(number);
    // For "03_Sound_Events.tsv" the length is 19 - 4 - 2 - 1 = 12, which is "Sound_Events". The
    // suffix holds no underscore, so the subtraction cannot go below zero; "5_.tsv" gives an empty
    // name.
    name = fileName.substr(underscore + 1, fileName.size() - suffix.size() - underscore - 1);
    return true;
}

// Makes text fit in one cell: raw tabs and line breaks would otherwise be taken as separators by
// ParseSource. Unescape gives back the same text, so the two must be changed together.
std::string EscapeCell(const std::string& text) {
    std::string cell;
    cell.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            cell += "\\t";
        } else if (c == '\n') {
            cell += "\\n";
        } else if (c == '\r') {
            cell += "\\r";
        } else if (c == '\\') {
            // A backslash is doubled only where Unescape would misread it. The raw control
            // characters count too: a backslash followed by a tab would come out as backslash,
            // backslash, 't' and read back as a backslash and the letter t. Before any other
            // character, or at the end, a single backslash is enough.
            const char next = i + 1 < text.size() ? text[i + 1] : 0;
            const bool ambiguous = next == 't' || next == 'n' || next == 'r' || next == '\\' ||
                                   next == '\t' || next == '\n' || next == '\r';
            cell += ambiguous ? "\\\\" : "\\";
        } else {
            cell += c;
        }
    }
    return cell;
}

// Writes the header line and then one line per row, each ended by a plain LF. An unknown type code
// is written as "?", which ParseSource does not accept.
std::string FormatSource(const DatSourceTable& table) {
    std::string text;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        if (c) text += '\t';
        const char* type = TypeName(table.columns[c].type);
        text += EscapeCell(table.columns[c].name) + ":" + (type ? type : "?");
    }
    text += '\n';
    for (const std::vector<std::string>& row : table.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) text += '\t';
            text += EscapeCell(row[c]);
        }
        text += '\n';
    }
    return text;
}

// Replaces the columns and rows but leaves table.name alone, since the name comes from the file
// name and not from the text.
bool ParseSource(const std::string& text, DatSourceTable& table, std::string* error) {
    table.columns.clear();
    table.rows.clear();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its LF. A final LF adds no extra line, while blank lines
        // elsewhere are kept: in a one-column table they are rows with an empty cell.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a line ended CR LF
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty()) return SetError(error, "line 1: no header line");
    // A header cell is the column name, then ':' and the type; the name may hold ':' itself.
    for (const std::string& cell : SplitCells(lines[0])) {
        // The last colon separates the type, so "a:b:int" is a column named "a:b" of type int.
        const size_t colon = cell.rfind(':');
        uint32_t type;
        if (colon == std::string::npos || !TypeFromName(cell.substr(colon + 1), type))
            return SetError(error, "line 1: header cell \"" + cell +
                                       "\" is not NAME:TYPE (types uint8, char16, byte, int16, "
                                       "int, float, double, string)");
        table.columns.push_back({Unescape(cell.substr(0, colon)), type});
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::string> cells = SplitCells(lines[l]);
        if (cells.size() != table.columns.size())
            return SetError(error, "line " + std::to_string(l + 1) + ": " +
                                       std::to_string(cells.size()) + " cells, the header has " +
                                       std::to_string(table.columns.size()));
        // Unescaping has to follow the split, or a tab inside a cell's text would cut that cell in
        // two.
        for (std::string& cell : cells) cell = Unescape(cell);
        table.rows.push_back(std::move(cells));
    }
    return true;
}

// Adds the tables to the writer in vector order, which fixes their positions. Warnings are
// appended to whatever the list already holds.
bool Compile(const std::vector<DatSourceTable>& tables, DatWriter& writer,
             std::vector<std::string>& warnings, std::string* error) {
    if (tables.size() < kDatMinDirectoryEntries)
        return SetError(error, std::to_string(tables.size()) +
                                   " tables: a data file needs at least " +
                                   std::to_string(kDatMinDirectoryEntries));
    if (tables.size() > 0xFFFFFFFFu) return SetError(error, "too many tables");
    for (size_t position = 0; position < tables.size(); ++position) {
        const DatSourceTable& table = tables[position];
        const std::string where = "table " + std::to_string(position) + " (" + table.name + "): ";
        if (table.rows.size() > 0xFFFFFFFFu) return SetError(error, where + "too many rows");
        std::vector<uint8_t> bytes;
        std::string why;
        bool ok = true;
        // A negative result means that no known table belongs at this position; such a table is
        // encoded by its header types alone, under any name.
        const int t = DatTableAtPosition(static_cast<uint32_t>(position));
        if (t >= 0) {
            // The row layout is chosen by position, so a misnumbered file would be encoded with
            // another table's layout. Comparing the names, without regard to case, catches that.
            if (!EqualNoCase(table.name, kDatTables[t].m_pName))
                return SetError(error, where + "position " + std::to_string(position) + " holds " +
                                           kDatTables[t].m_pName);
            // The macro list expands to one case per known table, which ties the run-time index t
            // to the compile-time type Data_Name.
            switch (t) {
#define KAIDOMAR_DAT_ENCODE(Name, Position, Capacity, Lookup)                                      \
    case kDat_##Name:                                                                              \
        ok = EncodeKnown<Data_##Name>(table, bytes, warnings, &why);                               \
        break;
                KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_ENCODE)
#undef KAIDOMAR_DAT_ENCODE
            }
        } else {
            ok = EncodeGeneric(table, bytes, &why);
        }
        if (!ok) return SetError(error, where + why);
        // The columns go out as the source names them, even where a known table uses other names.
        writer.AddTable(table.name, table.columns, static_cast<uint32_t>(table.rows.size()), bytes);
    }
    return true;
}

// Reads every cell as text, whatever its column type. On failure, tables still holds those
// finished before the bad one.
bool Decompile(const std::string& nativePath, std::vector<DatSourceTable>& tables,
               std::string* error) {
    tables.clear();
    std::string enginePath = nativePath;
    // The path given to DataTableFile uses backslashes; messages keep the path as the caller wrote
    // it.
    std::replace(enginePath.begin(), enginePath.end(), '/', '\\');
    K_String path;
    path.SetNarrow(enginePath.c_str());
    DataTableFile file;
    file.SetExactFloats(1);
    if (!file.Open(path))
        return SetError(error, nativePath + ": not a readable data file (missing, not version 2, "
                                            "truncated or damaged)");
    for (uint32_t t = 0; t < file.GetTableCount(); ++t) {
        DatSourceTable table;
        table.name = ToUtf8(file.GetTableName(static_cast<int>(t)));
        const uint32_t columnCount = file.GetColumnCount(static_cast<int>(t));
        for (uint32_t c = 0; c < columnCount; ++c) {
            const DataTableColumn& column =
                file.GetColumn(static_cast<int>(t), static_cast<int>(c));
            // A type without a name could not be written in a source header, so the conversion
            // stops here with the code in the message.
            if (!TypeName(column.m_Type))
                return SetError(error, "table " + std::to_string(t) + " (" + table.name +
                                           "): column " + std::to_string(c + 1) +
                                           " has the unknown type code " +
                                           std::to_string(column.m_Type));
            table.columns.push_back({ToUtf8(column.m_Name), column.m_Type});
        }
        if (!file.SelectTable(static_cast<int>(t)))
            return SetError(error, "table " + std::to_string(t) + " (" + table.name +
                                       "): its rows cannot be reached");
        // Sized once before binding, because BindColumn is given the address of each element;
        // growing the vector afterwards would leave those pointers dangling.
        std::vector<K_String> cells(columnCount);
        for (uint32_t c = 0; c < columnCount; ++c) file.BindColumn(static_cast<int>(c), &cells[c]);
        while (file.ReadRow()) {
            std::vector<std::string> row;
            for (const K_String& cell : cells) row.push_back(ToUtf8(cell));
            table.rows.push_back(std::move(row));
        }
        // ReadRow returns false both after the last row and on a row it cannot read; IsAtEnd tells
        // the two apart.
        if (!file.IsAtEnd())
            return SetError(error, "table " + std::to_string(t) + " (" + table.name + "): row " +
                                       std::to_string(table.rows.size() + 1) + " of " +
                                       std::to_string(file.GetRowCount(static_cast<int>(t))) +
                                       " cannot be read (truncated or damaged)");
        tables.push_back(std::move(table));
    }
    return true;
}

// Builds the name that ParseSourceFileName takes apart: position 3 gives "03_" and 120 gives
// "120_". Ten digits, the underscore and the terminator fit in the 16 characters.
std::string SourceFileName(uint32_t position, const std::string& name) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02u_", position);
    return prefix + SafeFileName(name) + ".tsv";
}

// Works in two passes: it collects the file names first, then parses the files in order of
// position. A folder without matching files gives an empty list and true; the least number of
// tables is checked in Compile.
bool ReadSourceFolder(const std::string& folder, std::vector<DatSourceTable>& tables,
                      std::string* error) {
    tables.clear();
    std::error_code code;
    if (!fs::is_directory(folder, code)) return SetError(error, folder + ": not a folder");
    // Directory order is unspecified, so the map sorts by number. Sorting by name would put "100_"
    // before "99_".
    std::map<uint32_t, fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        const std::string fileName = entry.path().filename().string();
        uint32_t position;
        std::string name;
        // Files that do not fit the name pattern are ignored, so notes and the like may lie in the
        // same folder.
        if (!ParseSourceFileName(fileName, position, name)) continue;
        // Different names can give the same number, as "1_A.tsv" and "01_B.tsv" do.
        if (files.count(position))
            return SetError(error, folder + ": two files for position " + std::to_string(position) +
                                       ": " + files[position].filename().string() + " and " +
                                       fileName);
        files[position] = entry.path();
    }
    // When the folder cannot be opened the iterator starts at its end and the loop does nothing,
    // so this test is what reports the failure.
    if (code) return SetError(error, folder + ": " + code.message());
    uint32_t expected = 0;
    for (const auto& [position, path] : files) {
        // Keys arrive in rising order, so the first mismatch is the first gap: with files 0, 1 and
        // 3 the message names table 2.
        if (position != expected)
            return SetError(error, folder + ": no source for table " + std::to_string(expected) +
                                       " (files are NN_Name.tsv, NN from 0 without gaps)");
        ++expected;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Tests the file stream and not the string stream: an empty file sets the fail bit on
        // text, and it is ParseSource that then reports the absent header.
        if (!in) return SetError(error, path.string() + ": cannot be read");
        DatSourceTable table;
        uint32_t unused;
        // The name already passed this function in the first pass, so the result needs no check;
        // the call is repeated for the table name.
        ParseSourceFileName(path.filename().string(), unused, table.name);
        std::string why;
        if (!ParseSource(text.str(), table, &why))
            return SetError(error, path.string() + ": " + why);
        tables.push_back(std::move(table));
    }
    return true;
}

// Makes the folder if needed, removes the old table sources and writes one file per table. Files
// whose names do not fit the pattern are left alone.
bool WriteSourceFolder(const std::vector<DatSourceTable>& tables, const std::string& folder,
                       std::string* error) {
    std::error_code code;
    fs::create_directories(folder, code);
    // Decides by whether the folder exists now, which covers both a new folder and one that was
    // already there.
    if (!fs::is_directory(folder, code))
        return SetError(error, folder + ": cannot make the folder");
    // Old sources must go, because a table with a changed name would leave two files for one
    // position, which ReadSourceFolder refuses. They are listed first and removed afterwards, so
    // the directory does not change while it is being walked.
    std::vector<fs::path> old;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        uint32_t position;
        std::string name;
        if (ParseSourceFileName(entry.path().filename().string(), position, name))
            old.push_back(entry.path());
    }
    for (const fs::path& path : old) fs::remove(path, code);
    for (size_t position = 0; position < tables.size(); ++position) {
        const fs::path path = fs::path(folder) / SourceFileName(static_cast<uint32_t>(position),
                                                                tables[position].name);
        // Binary mode keeps the LF line ends as FormatSource wrote them on every platform.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << FormatSource(tables[position]);
        // Closing flushes the buffer, so a write that fails late, for instance on a full disk,
        // shows in the stream state tested next.
        out.close();
        if (!out) return SetError(error, path.string() + ": cannot be written");
    }
    return true;
}

} // namespace dat_source

const char* DatTypeName(uint32_t type) {
    return dat_source::TypeName(type);
}
bool DatTypeFromName(const std::string& name, uint32_t& type) {
    return dat_source::TypeFromName(name, type);
}
std::string DatEscapeCell(const std::string& text) {
    return dat_source::EscapeCell(text);
}
std::string DatFormatSource(const DatSourceTable& table) {
    return dat_source::FormatSource(table);
}
bool DatParseSource(const std::string& text, DatSourceTable& table, std::string* error) {
    return dat_source::ParseSource(text, table, error);
}
// On false the writer may already hold the tables that came before the failing one, so its content
// is not a complete file.
bool DatCompile(const std::vector<DatSourceTable>& tables, DatWriter& writer,
                std::vector<std::string>& warnings, std::string* error) {
    return dat_source::Compile(tables, writer, warnings, error);
}
bool DatDecompile(const std::string& nativePath, std::vector<DatSourceTable>& tables,
                  std::string* error) {
    return dat_source::Decompile(nativePath, tables, error);
}
std::string DatSourceFileName(uint32_t position, const std::string& name) {
    return dat_source::SourceFileName(position, name);
}
bool DatReadSourceFolder(const std::string& folder, std::vector<DatSourceTable>& tables,
                         std::string* error) {
    return dat_source::ReadSourceFolder(folder, tables, error);
}
bool DatWriteSourceFolder(const std::vector<DatSourceTable>& tables, const std::string& folder,
                          std::string* error) {
    return dat_source::WriteSourceFolder(tables, folder, error);
}
