/*
 * Appends tagged records to two growing memory blocks, one of fixed-size heads and one of all the
 * records' bytes run together. Writing makes room in both, copies the bytes and then fills in the
 * head; reading goes from index to head to bytes. All the functions work on one shared state
 * without a lock.
 */
#include "world/GameLog.h"

#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"

#include <cstring>

namespace gamelog_internal {

// Each record has a head (kind, length, offset of its bytes) kept apart from the bytes, so that a
// record is found by index without a walk.
struct RecordHead {
    uint32_t kind;
    uint32_t length;
    uint64_t offset;
};

struct LogState {
    int recording = 0;
    RecordHead* pHeads = nullptr;
    uint32_t headCount = 0;
    uint32_t headCapacity = 0;
    uint8_t* pBytes = nullptr;
    uint64_t byteCount = 0;
    uint64_t byteCapacity = 0;
};

LogState& State()
{
    static LogState state;
    return state;
}

// Capacity counts elements, not bytes, and doubles from 256 until it fits: a need of 600 gives
// 256, 512, 1024. The block moves when it grows, so pointers into the old one become invalid.
template <typename T> void Grow(T*& pBlock, uint64_t& capacity, uint64_t needed)
{
    if (needed <= capacity)
        return;
    uint64_t grown = capacity ? capacity * 2 : 256;
    while (grown < needed)
        grown *= 2;
    T* pGrown = static_cast<T*>(K_Alloc(static_cast<size_t>(grown) * sizeof(T)));
    if (capacity)
        std::memcpy(pGrown, pBlock, static_cast<size_t>(capacity) * sizeof(T));
    K_Free(pBlock);
    pBlock = pGrown;
    capacity = grown;
}

} // namespace gamelog_internal

using gamelog_internal::State;

void Log::SetRecording(int recording) { State().recording = recording ? 1 : 0; }

int Log::IsRecording() { return State().recording; }

void Log::WriteDataRecord(uint32_t kind, const void* pBytes, uint32_t length)
{
    gamelog_internal::LogState& state = State();
    if (!state.recording)
        return;
    // One more record would wrap the 32-bit count to 0.
    if (state.headCount == 0xFFFFFFFFu)
        K_FATAL(u"The game log is full.");
    uint64_t headCapacity = state.headCapacity;
    gamelog_internal::Grow(state.pHeads, headCapacity, uint64_t(state.headCount) + 1);
    state.headCapacity = static_cast<uint32_t>(headCapacity);
    // At least one byte, so that an empty first record has an address too.
    gamelog_internal::Grow(state.pBytes, state.byteCapacity, state.byteCount + length + 1);
    if (length)
        std::memcpy(state.pBytes + state.byteCount, pBytes, length);
    // The offset is the byte count before this record is added: records of 3 and 5 bytes get
    // offsets 0 and 3, leaving the count at 8.
    state.pHeads[state.headCount++] = {kind, length, state.byteCount};
    state.byteCount += length;
}

uint32_t Log::GetRecordCount() { return State().headCount; }

// The returned pointer holds only until a later write grows the byte block or Clear frees it. Past
// the count, the two outputs are left untouched.
const uint8_t* Log::GetRecord(uint32_t index, uint32_t* pKind, uint32_t* pLength)
{
    const gamelog_internal::LogState& state = State();
    if (index >= state.headCount)
        return nullptr;
    const gamelog_internal::RecordHead& head = state.pHeads[index];
    if (pKind)
        *pKind = head.kind;
    if (pLength)
        *pLength = head.length;
    return state.pBytes + head.offset;
}

void Log::Clear()
{
    gamelog_internal::LogState& state = State();
    K_Free(state.pHeads);
    K_Free(state.pBytes);
    // Assigning a fresh state would also switch recording off, so the flag is carried across.
    const int recording = state.recording;
    state = gamelog_internal::LogState();
    state.recording = recording;
}
