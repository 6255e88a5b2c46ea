#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::~SharedLibrary() { Close(); }

int SharedLibrary::Open(const std::string& path) {
    Close();
    m_Error.clear();
    // A path without a '/' would make the loader search the system's folders: callers pass
    // resolved paths, and a bare name is refused rather than looked up there.
    if (path.find('/') == std::string::npos) {
        m_Error = "not a path: " + path;
        return 0;
    }
    dlerror();
    // RTLD_NOW: a library needing a symbol that neither the program nor its own dependencies
    // give fails here, with the loader's reason, instead of at its first call.
    m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_pHandle) {
        const char* reason = dlerror();
        m_Error = reason ? reason : "cannot open " + path;
        return 0;
    }
    return 1;
}

void SharedLibrary::Close() {
    if (m_pHandle) dlclose(m_pHandle);
    m_pHandle = nullptr;
}

void* SharedLibrary::FindSymbol(const char* pName) const {
    if (!m_pHandle || !pName) return nullptr;
    // dlsym looks in the library and what it depends on; only the library's own definitions count.
    void* address = dlsym(m_pHandle, pName);
    if (!address) return nullptr;
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (self) dlclose(self);
    return self == m_pHandle ? address : nullptr;
}

} // namespace platform
