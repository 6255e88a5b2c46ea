// A test script with all four entry points. It counts its calls in its own data, which the tests
// read through ScriptCounts: Setup calls, last event code, a + b, Skip calls, Abort calls.
#include <cstdint>
#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))
class RiziruScriptInterface;
static int gCounts[5];
SCRIPT_EXPORT int* ScriptCounts() { return gCounts; }
SCRIPT_EXPORT void Setup(RiziruScriptInterface*) { gCounts[0] += 1; }
SCRIPT_EXPORT void Event(RiziruScriptInterface*, int32_t code, uint32_t a, uint32_t b) {
    gCounts[1] = code;
    gCounts[2] = static_cast<int>(a + b);
}
SCRIPT_EXPORT void Skip(RiziruScriptInterface*) { gCounts[3] += 1; }
SCRIPT_EXPORT void Abort(RiziruScriptInterface*) { gCounts[4] += 1; }
