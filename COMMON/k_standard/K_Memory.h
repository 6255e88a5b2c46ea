#pragma once
// The engine allocator: every engine and game heap block comes from here and goes back through
// K_Free. An exhausted heap never reaches a caller: it is the fatal report "Out of memory.".
#include <cstddef>
#include <cstdint>

void* K_Alloc(size_t size);                       // never null
void* K_AllocBuffer(size_t size);                 // the same; used for whole-file buffers
void* K_AllocZeroed(size_t count, size_t size);   // count x size zero bytes, never null
void K_Free(void* block);                         // null is allowed

// Blocks handed out so far by K_Alloc, K_AllocBuffer, K_AllocZeroed and K_New, over every thread.
// Code that must not allocate reads it before and after.
uint64_t K_GetAllocationCount();

// Placement helpers for objects living in K_Alloc blocks.
template <typename T, typename... Args> T* K_New(Args&&... args);
template <typename T> void K_Delete(T* object);

#include <new>
#include <utility>

template <typename T, typename... Args> T* K_New(Args&&... args) {
    return new (K_Alloc(sizeof(T))) T(std::forward<Args>(args)...);
}

template <typename T> void K_Delete(T* object) {
    if (!object) return;
    object->~T();
    K_Free(object);
}
