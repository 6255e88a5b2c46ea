#include "k_standard/K_Memory.h"

#include "k_standard/K_Fatal.h"

#include <cstdlib>

void* K_Alloc(size_t size) {
    // malloc(0) may return null legitimately; a zero-size request still gets a real block.
    void* block = std::malloc(size ? size : 1);
    if (!block) K_FATAL(u"Out of memory.");
    return block;
}

void* K_AllocBuffer(size_t size) { return K_Alloc(size); }

void* K_AllocZeroed(size_t count, size_t size) {
    void* block = std::calloc(count ? count : 1, size ? size : 1);
    if (!block) K_FATAL(u"Out of memory.");
    return block;
}

void K_Free(void* block) { std::free(block); }
