#pragma once
// Static storage for one process-wide object that holds no object until it is built:
// constant-initialised, so references to it are bound before any code runs, whatever the order
// of static initialisation across files. The frame's construction table builds and destroys the
// object in its fixed place; the storage lives with the object's own library.
#include <new>

template <typename T> union GlobalSlot {
    constexpr GlobalSlot() : m_Unbuilt() {}
    ~GlobalSlot() {}
    char m_Unbuilt;
    T m_Object;
};

template <typename T, GlobalSlot<T>& slot> void BuildGlobalSlot() {
    new (&slot.m_Object) T();
}
template <typename T, GlobalSlot<T>& slot> void DestroyGlobalSlot() {
    slot.m_Object.~T();
}
