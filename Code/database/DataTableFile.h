#pragma once
// DataTableFile: the general reader of the game data file. It uses each table's column directory
// instead of compiled-in row layouts, and turns every cell of a row into text in the engine
// string the caller bound to that column. A value object, kept on its user's stack.
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct DataTableColumn {
    K_String m_Name;
    uint32_t m_Type; // DatColumnType
};

class DataTableFile {
public:
    DataTableFile();  // Reset
    ~DataTableFile(); // Destroy

    DataTableFile(const DataTableFile&) = delete;
    DataTableFile& operator=(const DataTableFile&) = delete;

    void Reset();   // an empty reader: no file, no tables, no selection
    void Destroy(); // Close

    // Opens the file (disk before archive), requires version 2 and reads the directory, every
    // column directory and every row count. 0 leaves the reader empty. Every refusal, here and
    // of a row in ReadRow, reports the file, the failed check and the byte offset.
    int Open(const K_String& path);
    void Close();

    int FindTable(const K_String& name) const; // first table of that name (string equality), or -1
    uint32_t GetRowCount(int table) const;     // 0 for a bad index

    // Selects a table and places the file at its first row; bindings of an earlier selection go.
    int SelectTable(int table);
    // The string receives this column's cell on every later ReadRow (null unbinds).
    int BindColumn(int column, K_String* pString);
    // 1: the next row was read and its bound cells written. 0: no row was read, either because
    // every row has been read (IsAtEnd) or because the row could not be read (a short read, a
    // bad type code). After a failed row the selection reads no further rows.
    int ReadRow();
    int IsAtEnd() const; // a table is selected and all its rows were read
    void ClearSelection();

    // Float and double cells: 0 (the default) writes them in fixed notation with the bound
    // string's digit count; 1 writes the shortest text that reads back to the same value, for
    // tools that must turn text back into the same bytes.
    void SetExactFloats(int exact) { m_ExactFloats = exact; }

    // The directory as read, for tools that list every table.
    uint32_t GetTableCount() const { return m_TableCount; }
    const K_String& GetTableName(int table) const { return m_pTableNames[table]; }
    uint32_t GetColumnCount(int table) const { return m_pColumnCounts[table]; }
    const DataTableColumn& GetColumn(int table, int column) const {
        return m_ppColumns[table][column];
    }

private:
    int ReadDirectory(uint64_t position);
    int ReadColumns(int table);
    int ReadRowCount(int table);
    int BeginRows();
    int ReadCell(uint32_t type, K_String* pString);

    uint32_t m_TableCount;
    uint64_t* m_pColumnDirectoryPositions;
    uint64_t* m_pRowPositions;
    uint32_t* m_pColumnCounts;
    uint32_t* m_pRowCounts;
    K_String* m_pTableNames;
    DataTableColumn** m_ppColumns;
    K_File m_File;
    int m_SelectedTable;
    int m_CurrentRow;
    K_String** m_ppBindings;
    int m_ExactFloats;
    int m_RowFailed;    // the selection met a row it could not read
    K_String m_Scratch; // the text of an unbound string cell
    K_String m_Path;    // the file as opened, for refusals
    uint64_t m_DirectoryPosition = 0;
};
