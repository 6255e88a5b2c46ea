#pragma once
// Makes a typed or received name usable as a file name: removes the characters no file name
// may hold, " * . / : < > ? \ |, and keeps at most the first 50 characters. Returns how many
// characters were removed (the cut to 50 is not counted).
class K_String;

int MakeValidFileName(K_String& name);
