#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the object goes. Paths are given in both forms: native (UTF-8, '/') and engine
// (UTF-16, '\'), since the engine sees "/tmp/x" as "\tmp\x".
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();  // fails the test (and leaves Path empty) when no folder can be made
    ~TempDir(); // removes the folder, read-only files included
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_Path; }
    // Native path of a name inside the folder ("a/b.txt"), and the same in engine form.
    std::string Native(const std::string& relative) const;
    std::u16string Engine(const std::string& relative = std::string()) const;

    // Writes the bytes to the file (folders made as needed); reads a whole file ("" if absent).
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_Path;
};

// One file in a TempDir of its own, for tests that write a record and read it back.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name) : m_Name(name), m_Engine(m_Dir.Engine(name)) {}
    const char16_t* Path() const { return m_Engine.c_str(); } // engine form
    void WriteBytes(const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> ReadBytes() const; // empty when the file is absent

private:
    TempDir m_Dir;
    std::string m_Name;
    std::u16string m_Engine;
};

// A native path in engine form: UTF-16 with '\' (ASCII and UTF-8 text alike).
std::u16string ToEnginePath(const std::string& native);

// An engine path (narrow) as a refusal line shows it, backslashes turned into slashes:
// "\tmp\x\bad.v2e" shows as "/tmp/x/bad.v2e", and a member "units\cfg.txt" as "units/cfg.txt".
std::string ShownPath(std::string engine);

} // namespace testing_support
