// A test script without an Event entry point (see FullScript.cpp for the counts).
#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))
class RiziruScriptInterface;
static int gCounts[5];
SCRIPT_EXPORT int* ScriptCounts() { return gCounts; }
SCRIPT_EXPORT void Setup(RiziruScriptInterface*) { gCounts[0] += 1; }
SCRIPT_EXPORT void Abort(RiziruScriptInterface*) { gCounts[4] += 1; }
