// A test script with all four entry points. The tests pass an array of ints as the interface:
// [0] Setup calls, [1] last event code, [2] a + b, [3] Skip calls, [4] Abort calls.
#include <cstdint>
#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))
class RiziruScriptInterface;
SCRIPT_EXPORT void Setup(RiziruScriptInterface* p) { reinterpret_cast<int*>(p)[0] += 1; }
SCRIPT_EXPORT void Event(RiziruScriptInterface* p, int32_t code, uint32_t a, uint32_t b) {
    reinterpret_cast<int*>(p)[1] = code;
    reinterpret_cast<int*>(p)[2] = static_cast<int>(a + b);
}
SCRIPT_EXPORT void Skip(RiziruScriptInterface* p) { reinterpret_cast<int*>(p)[3] += 1; }
SCRIPT_EXPORT void Abort(RiziruScriptInterface* p) { reinterpret_cast<int*>(p)[4] += 1; }
