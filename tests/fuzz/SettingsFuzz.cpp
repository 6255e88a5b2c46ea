// Arbitrary bytes as the settings file. Whatever parses must write back to a file that reads
// as the same settings, and that file must write back to itself: nothing is lost or changed by
// a save, and the escapes cover every byte. A value written into the text in place reads back
// as that one value set, and the rest of the settings unchanged.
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

    // One key and value from the file when it has them (names differing in case included),
    // else new ones; the text is edited as it came.
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string keyPath = "Software\\Test";
    platform::SettingsValue value{"Value", platform::kSettingsDword, std::string("\1\2\3\4", 4)};
    if (!store.m_Keys.empty()) {
        const platform::SettingsKey& key = store.m_Keys[size % store.m_Keys.size()];
        bool control = false;
        for (char c : key.path) control = control || static_cast<unsigned char>(c) < 0x20;
        if (!control) keyPath = key.path; // the settings never open a key with control bytes
        if (!key.values.empty()) value.name = key.values[size % key.values.size()].name;
        if (size % 2) value = {value.name, platform::kSettingsString, input.substr(0, 16)};
    }
    platform::SettingsStore expected = store;
    platform::SettingsStore::SetValue(expected.AddKey(keyPath), value.name, value.type,
                                      value.bytes);
    if (const platform::SettingsValue* old =
            platform::SettingsStore::FindValue(*expected.FindKey(keyPath), value.name))
        value.name = old->name;
    const std::string edited = platform::EditSettingsText(input, keyPath, &value);
    platform::SettingsStore read;
    read.Parse(edited.data(), edited.size());
    Check(SameStore(read, expected));
    return 0;
}
