// Arbitrary bytes as the settings file. Whatever parses must write back to a file that reads
// as the same settings, and that file must write back to itself: nothing is lost or changed by
// a save, and the escapes cover every byte.
#include "platform/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameStore(const platform::SettingsStore& a, const platform::SettingsStore& b) {
    if (a.m_Keys.size() != b.m_Keys.size()) return false;
    for (size_t k = 0; k < a.m_Keys.size(); ++k) {
        const platform::SettingsKey& x = a.m_Keys[k];
        const platform::SettingsKey& y = b.m_Keys[k];
        if (x.path != y.path || x.values.size() != y.values.size()) return false;
        for (size_t v = 0; v < x.values.size(); ++v) {
            if (x.values[v].name != y.values[v].name || x.values[v].type != y.values[v].type ||
                x.values[v].bytes != y.values[v].bytes)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::SettingsStore store;
    store.Parse(reinterpret_cast<const char*>(data), size);
    for (const platform::SettingsKey& key : store.m_Keys) {
        for (const platform::SettingsValue& value : key.values) {
            Check(value.type == platform::kSettingsDword ||
                  value.type == platform::kSettingsString);
            Check(value.type != platform::kSettingsDword || value.bytes.size() == 4);
        }
    }
    const std::string text = store.Serialize();
    platform::SettingsStore again;
    again.Parse(text.data(), text.size());
    Check(SameStore(store, again));
    Check(again.Serialize() == text);
    return 0;
}
