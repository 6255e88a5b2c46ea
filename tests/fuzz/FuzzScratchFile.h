#pragma once
// A scratch file for fuzz targets whose readers open files by path: one per tag and process,
// rewritten for every input and removed at exit. The engine path is the native one with '\'.
#include "k_standard/K_String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class FuzzScratchFile {
public:
    explicit FuzzScratchFile(const char* tag) {
        const char* folder = std::getenv("TMPDIR");
        m_Native = std::string(folder && *folder ? folder : "/tmp") + "/" + tag + "-XXXXXX";
        const int file = mkstemp(m_Native.data());
        if (file < 0) std::abort();
        close(file);
        std::string engine = m_Native;
        for (char& c : engine)
            if (c == '/') c = '\\';
        m_Engine.SetNarrow(engine.c_str());
    }
    ~FuzzScratchFile() { std::remove(m_Native.c_str()); }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    void Write(const uint8_t* data, size_t size) const {
        FILE* file = std::fopen(m_Native.c_str(), "wb");
        if (!file) std::abort();
        if (size && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
    // What the file holds now (what a writer under test wrote to it).
    std::string Read() const {
        std::string bytes;
        FILE* file = std::fopen(m_Native.c_str(), "rb");
        if (!file) std::abort();
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }
    const K_String& EnginePath() const { return m_Engine; }
    const char16_t* EnginePathWide() const { return m_Engine.GetWide(); }
    const std::string& NativePath() const { return m_Native; }

private:
    std::string m_Native;
    K_String m_Engine;
};
