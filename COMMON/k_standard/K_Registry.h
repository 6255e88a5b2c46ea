#pragma once
// The per-user settings key of the process ("Software\Korvath Works\<product>\Version <v>"),
// kept by the platform's settings file. Values are read only when the key existed before this
// run, so a first run keeps every default. One key per process, used on the main thread.
#include <cstdint>

class K_String;

// Opens (creating when needed) the key; a failure leaves no key open, is reported as a refusal
// of the settings file, and then every write and read returns 0. A key already open is closed
// first.
void K_OpenRegistryKey(const K_String& product, float version);
void K_CloseRegistryKey();

// 1 when the value is on disk afterwards; 0 without an open key or when writing failed. A float
// is written as its bit pattern. An empty text writes nothing and returns 1.
int K_RegistryWriteDword(const K_String& name, uint32_t value);
int K_RegistryWriteString(const K_String& name, const K_String& text);

// 1 with the value when the key existed before this run and the value has the right type (a
// 4-byte DWORD, or a text of at most 511 bytes); else 0 with out untouched.
int K_RegistryReadDword(const K_String& name, int& out);
int K_RegistryReadFloat(const K_String& name, float& out);
int K_RegistryReadString(const K_String& name, K_String& out);
