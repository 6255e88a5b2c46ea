#pragma once
// The tool-script commands as the tools see them: one argument table naming each command id and
// the words its handler reads (i a signed 32-bit integer, f a float), the command-record file
// (each record after its 32-bit little-endian length: the id word, then the argument words),
// and the text form of a record, a line "Name arg ...". Records are printed through the game's
// own argument reader (ToolScript::BeginArgs and ReadArg). Words past those the handler reads are
// kept as "w:0x........" so that every file reads back byte for byte.
#include "k_standard/K_Refusal.h"

#include <cstdint>
#include <string>
#include <vector>

struct ToolScriptCommandInfo {
    const char* m_Name; // the name the game data's Data_ScriptCommands row gives the id
    const char* m_Args; // the handler's words in order; null for an id without a handler
};

constexpr uint32_t kToolScriptCommandCount = 54;
// Ids 0..53; null past them.
const ToolScriptCommandInfo* GetToolScriptCommandInfo(uint32_t id);

// The records of a command-record file, each as its bytes (id word and arguments). 0 with the
// check and byte offset of the first record that is cut short, whose length is not whole words
// or below one word, whose id is past the table, or whose id has no handler.
int ReadToolScriptRecords(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& records,
                          K_RefusalReason* pWhy);
std::vector<uint8_t> WriteToolScriptRecords(const std::vector<std::vector<uint8_t>>& records);

// A record (checked by the reader) as a text line, without the newline.
std::string ToolScriptRecordToText(const std::vector<uint8_t>& record);
// A line "Name arg ..." (or a decimal id for the name) as a record; "" or why it failed.
std::string ToolScriptRecordFromText(const std::string& line, std::vector<uint8_t>& record);
