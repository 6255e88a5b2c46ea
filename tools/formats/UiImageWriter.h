#pragma once
// UI image files (.kui) as text and back, for the data tool and the tests. One field a line:
//   reserved 0
//   size 0.05 0.0666666701          (width and height, fractions of the screen)
//   hotspot 0.5 0.5                 (fractions of the image)
//   animation "Pointer.uva"         (stored in the wide form; or: animation 1 <hex bytes>)
//   trailing 0a0b                   (bytes after the name, when there are any)
#include "screens/UiImage.h"

#include <string>

class UiImageWriter {
public:
    static std::string ToSource(const UiImageFile& file);
    // 1 with the file parsed; 0 with the line and the fault in *pError.
    static int FromSource(const std::string& text, UiImageFile& file, std::string* pError);
};
