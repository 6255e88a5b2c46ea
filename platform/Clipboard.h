#pragma once
// The system clipboard's plain text, UTF-8 both ways. Needs the video system started.
#include <string>

namespace platform {

int SetClipboardText(const char* utf8); // 1 when the clipboard took it
// 1 with the text when the clipboard holds text; 0 (out untouched) when it holds none.
int GetClipboardText(std::string* out);

} // namespace platform
