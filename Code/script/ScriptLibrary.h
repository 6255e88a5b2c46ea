#pragma once
// One level script's library: the file name built from the level's script name, the library
// opened from the game's "Scripts" folder, and its four entry points. Owned by the script
// manager, one per loaded script; closed only after the script's Abort has returned.
#include "k_standard/K_String.h"
#include "platform/SharedLibrary.h"
#include "script/ScriptThreadPool.h"

#include <string>

// The library's file name for a script name: the name without its extension, "_F", "_EXP" in an
// expansion game, ".so". The name comes from level files and saved games, and it picks the code
// the game runs: only a bare name is accepted (no folder separators, no "..", not empty, no
// control characters). 1 with *pOut set, or 0.
int BuildScriptLibraryName(const K_String& name, int expansion, std::string* pOut);

class ScriptLibrary {
public:
    // Opens <programFolder>/Scripts/<library name>, found ignoring case. 1, or 0 with the reason
    // in GetError (nothing open).
    int Open(const std::string& programFolder, const K_String& name, int expansion);
    void Close();
    bool IsOpen() const { return m_Library.IsOpen(); }
    const std::string& GetError() const { return m_Error; }
    const std::string& GetPath() const { return m_Path; }

    // The entry points the library has; any may be null.
    ScriptEntry m_Setup = nullptr;
    ScriptEventEntry m_Event = nullptr;
    ScriptEntry m_Skip = nullptr;
    ScriptEntry m_Abort = nullptr;

private:
    platform::SharedLibrary m_Library;
    std::string m_Path;
    std::string m_Error;
};
