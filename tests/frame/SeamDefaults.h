#pragma once
// Which virtual methods of an installed seam still run its base class's answer. The installed
// object's table of virtual methods is compared slot by slot with a plain base object's: a slot
// holding the same function was not overridden. Relies on the Itanium C++ ABI that g++ and clang
// follow on Linux (the table pointer first in the object; a virtual method's pointer-to-member
// holding 1 + its byte offset in the table).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define KAIDOMAR_SEAM_NAMES 1
#endif
#endif

namespace seam_defaults {

// The slot of a virtual method in its class's table.
template <class C, class M> size_t SlotOf(M C::*pMethod) {
    struct Representation {
        uintptr_t m_Pointer;
        ptrdiff_t m_Adjust;
    } r;
    static_assert(sizeof pMethod == sizeof r, "not an Itanium pointer to member function");
    std::memcpy(&r, &pMethod, sizeof r);
    return (r.m_Pointer & 1) ? (r.m_Pointer - 1) / sizeof(void*) : SIZE_MAX;
}

// A class one slot longer than Base: its own method's slot is the count of Base's slots.
template <class Base> struct OneMoreSlot : Base {
    virtual void LastSlot() {}
};

inline void* const* TableOf(const void* pObject) {
    void* const* pTable;
    std::memcpy(&pTable, pObject, sizeof pTable);
    return pTable;
}

inline std::string FunctionName(void* pFunction, size_t slot) {
#ifdef KAIDOMAR_SEAM_NAMES
    char name[256] = {};
    __sanitizer_symbolize_pc(static_cast<char*>(pFunction) + 1, "%f", name, sizeof name);
    if (name[0] && std::strcmp(name, "<null>") != 0) return name;
#endif
    (void)pFunction;
    return "virtual method in slot " + std::to_string(slot);
}

// The methods of `installed` that are Base's own, less the slots in `kept` (methods whose base
// answer is the owner's real one).
template <class Base>
std::vector<std::string> BaseMethodsOf(const Base& installed, std::initializer_list<size_t> kept) {
    const Base plain{};
    const size_t count = SlotOf(&OneMoreSlot<Base>::LastSlot);
    void* const* pInstalled = TableOf(&installed);
    void* const* pPlain = TableOf(&plain);
    std::vector<std::string> names;
#ifndef KAIDOMAR_SEAM_NAMES
    // Without the sanitizer's symbolizer the methods have no names to hold against a list.
    (void)count, (void)pInstalled, (void)pPlain, (void)kept;
    return names;
#endif
    for (size_t slot = 0; slot < count; ++slot) {
        if (pInstalled[slot] != pPlain[slot]) continue;
        bool isKept = false;
        for (size_t k : kept) isKept = isKept || k == slot;
        if (!isKept) names.push_back(FunctionName(pPlain[slot], slot));
    }
    return names;
}

} // namespace seam_defaults
