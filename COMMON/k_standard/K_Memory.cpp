/*
 * Wraps the C heap so that callers need no null checks, and counts each allocation request before
 * it is made.
 */
#include "k_standard/K_Memory.h"

#include "k_standard/K_Fatal.h"

#include <atomic>
#include <cstdlib>

namespace kmemory_internal {

// Relaxed order is enough: the count orders no other memory.
std::atomic<uint64_t> gAllocations{0};

} // namespace kmemory_internal

uint64_t K_GetAllocationCount() {
    return kmemory_internal::gAllocations.load(std::memory_order_relaxed);
}

void* K_Alloc(size_t size) {
    kmemory_internal::gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null legitimately; a zero-size request still gets a real block.
    void* block = std::malloc(size ? size : 1);
    if (!block) K_FATAL(u"Out of memory.");
    return block;
}

void* K_AllocBuffer(size_t size) { return K_Alloc(size); }

void* K_AllocZeroed(size_t count, size_t size) {
    kmemory_internal::gAllocations.fetch_add(1, std::memory_order_relaxed);
    // Raising a zero factor to 1 means a null result can only be a failure.
    void* block = std::calloc(count ? count : 1, size ? size : 1);
    if (!block) K_FATAL(u"Out of memory.");
    return block;
}

void K_Free(void* block) { std::free(block); }
