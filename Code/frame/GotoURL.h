#pragma once
// Opening a web address in the user's browser, for the online lobby.
//
// Only http:// and https:// addresses are opened, made of printable ASCII without blanks or
// quotes: the address is handed to the desktop opener as one argument, and anything else (a
// file, another scheme, an option-like text) is refused. The show command has no meaning for
// the desktop opener and is ignored.
int GotoURL(const char* address, int show);
