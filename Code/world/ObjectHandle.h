#pragma once
// The 16-bit handle by which world objects refer to each other across game turns: the pool slot
// in bits 0-13 and a generation in bits 14-15 that moves on each time the slot is reused, so a
// handle kept past its object's removal stops resolving. Handles enter the sync checksums.
#include <cstdint>

using ObjectHandle = uint16_t;

constexpr uint32_t kHandleSlotMask = 0x3FFF;
constexpr uint32_t kHandleGenerationMask = 0xC000;
constexpr uint32_t kHandleGenerationStep = 0x4000;

constexpr uint32_t GetHandleSlot(uint32_t handle) {
    return handle & kHandleSlotMask;
}

// The same slot under the next generation (3 wraps to 0). The caller skips the value 0.
constexpr ObjectHandle NextHandleGeneration(uint32_t handle) {
    return ObjectHandle(
        (((handle & kHandleGenerationMask) + kHandleGenerationStep) | (handle & kHandleSlotMask)) &
        0xFFFF);
}

// The rule every pool's handle lookup shares: a slot at or above the pool's bound gives null
// without touching the pool; a dead object gives null; anyGeneration nonzero accepts whatever
// generation lives in the slot, otherwise the whole 16-bit handle must match. GetSlot(slot)
// returns the pool's object of that slot, IsDead(object) its manager's dead test.
template <typename Object, typename GetSlot, typename IsDead>
Object* ResolveHandle(uint32_t handle, int anyGeneration, uint32_t bound, GetSlot getSlot,
                      IsDead isDead) {
    const uint32_t slot = GetHandleSlot(handle);
    if (slot >= bound) return nullptr;
    Object* pObject = getSlot(slot);
    if (!pObject || isDead(pObject)) return nullptr;
    if (anyGeneration) return pObject;
    return pObject->GetHandle() == ObjectHandle(handle) ? pObject : nullptr;
}
