#pragma once
// Writes screen layouts (.ksr) and their text form for the data tool and the tests. The text
// holds one stored value a line, in file order:
//   version 2
//   texttable "Menu.txt"          (or: texttable <form> <hex bytes>)
//   list 2                        (starts the records of list n, in the file's list order)
//   record                        (starts a record)
//   s "Play"   u 7   i -1   c 0xFFFF0000   f 0.25   L 3 10 11 12   V 1
//   trailing 0a0b                 (bytes after the last list, when there are any)
// A string quoted is stored in the wide form; one the quotes cannot give back byte for byte is
// written as its form byte and its bytes in hex ("s 1 41424300").
#include "screens/LayoutFile.h"

#include <cstdint>
#include <string>
#include <vector>

// The text's line of each stored value, so that a fault the engine's reader finds in the built
// file is named by its line in the text.
struct LayoutSourceLines {
    int m_Version = 0, m_TextTable = 0, m_Trailing = 0;
    int m_Lists[LayoutFile::kListCount] = {};          // the "list" line (the stored count)
    std::vector<int> m_Values[LayoutFile::kListCount]; // each value's line, in file order
};

class LayoutWriter {
public:
    // With pLines, *pStarts gets each stored value's offset in the file and its line, in order.
    static std::vector<uint8_t> Build(const LayoutFile& file,
                                      const LayoutSourceLines* pLines = nullptr,
                                      std::vector<std::pair<uint64_t, int>>* pStarts = nullptr);
    static std::string ToSource(const LayoutFile& file);
    // 1 with the file parsed from text; 0 with the line and the fault in *pError.
    static int FromSource(const std::string& text, LayoutFile& file, std::string* pError,
                          LayoutSourceLines* pLines = nullptr);
    // The line of the value a byte of the built file belongs to (0 before the first).
    static int LineAt(const std::vector<std::pair<uint64_t, int>>& starts, uint64_t offset);
    static LayoutString Wide(const std::string& utf8);
};
