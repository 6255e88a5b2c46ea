#pragma once
// The key binding of each of the game's 158 hot keys. A hot key id (0..157) finds its slot
// through its Data_HotKeys row (the row's slot field; without a loaded row the id is the slot),
// and the slots are stored in slot order in key files and in player profiles. One global map is
// in force; profiles and the controls screen keep copies.
#include "k_standard/K_String.h"

#include <cstdint>

class K_File;

constexpr int32_t kHotKeyCount = 158;

struct KeyBinding {
    int32_t m_Key;       // scan code; -1 unbound
    int32_t m_Modifiers; // mask of the six modifier bits that must be held
    int32_t m_OnPress;   // 1 fires on the key going down, 0 on it coming up
};

class KeyMap {
public:
    KeyMap();
    ~KeyMap();
    KeyMap(const KeyMap& other) = default;
    KeyMap& operator=(const KeyMap& other) = default;

    void ApplyDefaults() { SetDefaults(); }
    void SetDefaults();
    int SetBinding(int32_t hotKey, int32_t key, int32_t onPress, int32_t modifiers); // 0 off 0..157
    int SetBindingFrom(int32_t hotKey, const KeyBinding& binding);
    const KeyBinding* GetBinding(int32_t hotKey) const; // null off 0..157
    // By slot, the order of the stored block; null off 0..157.
    const KeyBinding* GetSlotBinding(int32_t slot) const {
        return slot >= 0 && slot < kHotKeyCount ? &m_Slots[slot] : nullptr;
    }
    // Outside 0..157 these answer an unbound key (-1, 0, 0).
    int32_t GetKey(int32_t hotKey) const;
    int32_t GetModifiers(int32_t hotKey) const;
    int32_t GetPressFlag(int32_t hotKey) const;

    // The display text: the modifier prefix (texts 300..306 of "EMFL_DIK_Keys"), " ", and the
    // table's text whose id is the key (0 for -1).
    void GetBindingText(K_String& out, int32_t hotKey) const;
    static void GetKeyText(K_String& out, int32_t key, int32_t modifiers);

    // The user's key file when it exists or forWriting, else the default file when it exists.
    static int FindKeyFile(K_String& path, int forWriting);
    void LoadDefaultFile();
    // The defaults, then the first 158 stored records over the slots; the records past 158 are
    // consumed so that what follows the block stays in place. A record with a value out of range
    // leaves its slot unbound (reported). 0 when a read fell short: the whole records read stay
    // over the defaults. Duplicates are removed either way.
    int Read(K_File& file);
    int Write(K_File& file) const;
    void RemoveDuplicates();

    static int32_t GetSlot(int32_t hotKey); // -1 off 0..157
    static int32_t GetGroup(int32_t hotKey);

private:
    KeyBinding m_Slots[kHotKeyCount];
};

extern KeyMap& gKeyMap;
namespace key_map_globals {
void BuildKeyMap();
void DestroyKeyMap();
} // namespace key_map_globals
