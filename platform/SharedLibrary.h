#pragma once
// A shared library opened by path: every symbol is bound when it opens (a library that needs a
// symbol nobody gives fails to open), its functions looked up by name, and closed again.
// Paths are native (UTF-8, '/').
#include <string>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary(); // closes
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // 1 opened; 0 with the loader's reason in GetError (nothing stays open).
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_pHandle != nullptr; }
    // The address of the named symbol of this library, null when it has none.
    void* FindSymbol(const char* pName) const;
    const std::string& GetError() const { return m_Error; }

private:
    void* m_pHandle = nullptr;
    std::string m_Error;
};

} // namespace platform
