// Arbitrary bytes read as the queued script calls of a saved game, with two scripts loaded, then
// the queue driven for a few turns. A refused block queues nothing; nothing may read out of
// bounds, and every call that is queued must be one of the loaded scripts'.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "script/ScriptThreadPool.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("scriptqueuedcallsfuzz");
    return s_Scratch;
}

int gScripts[2];
uint32_t gCalls = 0;

RiziruScriptInterface* Script(int index) {
    return reinterpret_cast<RiziruScriptInterface*>(&gScripts[index]);
}

void Event(RiziruScriptInterface* p, BSEvent, uint32_t, uint32_t) {
    if (p != Script(0) && p != Script(1)) std::abort();
    ++gCalls;
}

struct TwoScripts : ScriptPoolHost {
    RiziruScriptInterface* GetScriptByIndex(int index) override {
        return index == 0 || index == 1 ? Script(index) : nullptr;
    }
    ScriptEventEntry GetEventEntry(RiziruScriptInterface*) override { return &Event; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    static TwoScripts host;
    ScriptThreadPool pool;
    pool.SetHost(&host);
    gCalls = 0;
    if (!pool.LoadQueuedCalls(file)) {
        if (pool.GetQueuedCount() != 0) std::abort();
        return 0;
    }
    if (uint64_t(pool.GetQueuedCount()) * ScriptThreadPool::kSavedCallBytes + 4 > size) std::abort();
    const uint32_t queued = pool.GetQueuedCount();
    for (uint32_t turn = 0; turn < queued && turn < 64; ++turn) pool.ResumeWaitingScripts();
    if (gCalls != (queued < 64 ? queued : 64)) std::abort();
    return 0;
}
