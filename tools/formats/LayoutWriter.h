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

class LayoutWriter {
public:
    static std::vector<uint8_t> Build(const LayoutFile& file);
    static std::string ToSource(const LayoutFile& file);
    // 1 with the file parsed from text; 0 with the line and the fault in *pError.
    static int FromSource(const std::string& text, LayoutFile& file, std::string* pError);
    static LayoutString Wide(const std::string& utf8);
};
