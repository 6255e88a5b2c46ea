#pragma once
// The readable sources of a game data file, and the compiler between them and the file.
//
// A source folder holds one text file per table of the directory, named by its directory
// position and its table name ("69_Data_Units.tsv"), placeholder tables included. Each file is
// tab-separated UTF-8: a header line naming every column with its type ("Id:int", "Name:string";
// types uint8, char16, byte, int16, int, float, double, string), then one line per row. In a
// cell a tab, a line feed or a carriage return is written \t, \n, \r; a backslash is doubled
// only where it stands before t, n, r or another backslash (so "Textures\rock.tga" is written
// "Textures\\rock.tga" and "Textures\grass.tga" as it is).
//
// Compiling checks each of the 65 tables the program reads against its row type (position,
// name, the number and types of its columns) and encodes its rows through that type; the column
// names are the source's own, written as they stand (the game never reads them). Other tables are
// encoded by their column types. Decompiling reads any data file through DataTableFile, floats written with the
// shortest text that reads back exactly.
#include "formats/DatWriter.h"

#include <string>
#include <vector>

struct DatSourceTable {
    std::string name;
    std::vector<DatColumn> columns;
    std::vector<std::vector<std::string>> rows; // text cells, unescaped
};

const char* DatTypeName(uint32_t type); // null for a code outside 0..7
bool DatTypeFromName(const std::string& name, uint32_t& type);

std::string DatEscapeCell(const std::string& text);
std::string DatFormatSource(const DatSourceTable& table);
// The header and rows of one source file; the table's name is left as it was. Errors name the
// line ("line 3: ...").
bool DatParseSource(const std::string& text, DatSourceTable& table, std::string* error);

// Tables in directory order. Warnings are rows the engine survives but a data author should
// look at; they do not stop the build.
bool DatCompile(const std::vector<DatSourceTable>& tables, DatWriter& writer,
                std::vector<std::string>& warnings, std::string* error);
bool DatDecompile(const std::string& nativePath, std::vector<DatSourceTable>& tables,
                  std::string* error);

std::string DatSourceFileName(uint32_t position, const std::string& name);
bool DatReadSourceFolder(const std::string& folder, std::vector<DatSourceTable>& tables,
                         std::string* error);
// Writes one file per table into the folder (made when missing); other .tsv files in it that
// look like table sources are removed first, so a folder dumped twice holds one set.
bool DatWriteSourceFolder(const std::vector<DatSourceTable>& tables, const std::string& folder,
                          std::string* error);
