// A test script without an Event entry point (see FullScript.cpp for the array).
#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))
class RiziruScriptInterface;
SCRIPT_EXPORT void Setup(RiziruScriptInterface* p) { reinterpret_cast<int*>(p)[0] += 1; }
SCRIPT_EXPORT void Abort(RiziruScriptInterface* p) { reinterpret_cast<int*>(p)[4] += 1; }
