// A test script that needs a function the game does not give.
#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))
class RiziruScriptInterface;
extern "C" void KaidomarInternalNotExported(RiziruScriptInterface* p);
SCRIPT_EXPORT void Setup(RiziruScriptInterface* p) { KaidomarInternalNotExported(p); }
