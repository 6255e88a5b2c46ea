/*
 * Turns a level's script name into a library file name, opens that file and looks up its entry
 * points. Open first closes whatever was loaded, so a failed call leaves all four entry points
 * null.
 */
#include "script/ScriptLibrary.h"

#include "platform/FileSystem.h"

int BuildScriptLibraryName(const K_String& name, int expansion, std::string* pOut) {
    const char* text = name.GetNarrow();
    if (!text || !pOut) return 0;
    std::string base(text);
    for (unsigned char c : base)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return 0;
    if (base.find("..") != std::string::npos) return 0;
    // Only the last extension is cut: "a.b.c" gives "a.b_F.so", while ".c" leaves nothing and is
    // refused below.
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty()) return 0;
    *pOut = base + "_F" + (expansion ? "_EXP" : "") + ".so";
    return 1;
}

int ScriptLibrary::Open(const std::string& programFolder, const K_String& name, int expansion) {
    Close();
    m_Error.clear();
    std::string file;
    if (!BuildScriptLibraryName(name, expansion, &file)) {
        m_Error = "script name refused: not a bare name";
        return 0;
    }
    std::string folder = programFolder.empty() ? std::string(".") : programFolder;
    // One trailing slash is dropped, so "/game/" and "/game" give the same path; "/" becomes empty
    // and still yields "/Scripts/".
    if (folder.back() == '/') folder.pop_back();
    m_Path = platform::ResolvePath(folder + "/Scripts/" + file);
    if (!m_Library.Open(m_Path)) {
        m_Error = m_Library.GetError();
        return 0;
    }
    // The library contract: C functions named exactly so, each optional.
    m_Setup = reinterpret_cast<ScriptEntry>(m_Library.FindSymbol("Setup"));
    m_Event = reinterpret_cast<ScriptEventEntry>(m_Library.FindSymbol("Event"));
    m_Skip = reinterpret_cast<ScriptEntry>(m_Library.FindSymbol("Skip"));
    m_Abort = reinterpret_cast<ScriptEntry>(m_Library.FindSymbol("Abort"));
    return 1;
}

void ScriptLibrary::Close() {
    m_Library.Close();
    // These addresses came from the library just closed, so they must not outlive it.
    m_Setup = nullptr;
    m_Event = nullptr;
    m_Skip = nullptr;
    m_Abort = nullptr;
}
