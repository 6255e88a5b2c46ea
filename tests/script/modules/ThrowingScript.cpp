// A test script whose Setup throws out of the library.
#include <stdexcept>
#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))
class RiziruScriptInterface;
SCRIPT_EXPORT void Setup(RiziruScriptInterface*) { throw std::runtime_error("script fault"); }
