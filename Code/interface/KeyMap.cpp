// The key map: defaults, the key block's read and write, duplicate removal and key texts.
#include "interface/KeyMap.h"

#include "database/DatLoader.h"
#include "interface/KeyFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_TextTable.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

#include <cstring>

namespace keymap_internal {

// Scan codes the defaults use.
enum : int32_t {
    // Keeps the key, modifier mask and press flag bound to each hot key. Bindings live in slots,
    // and GetSlot maps a hot key to its slot through the hot key data table, so access by hot key
    // goes through it while Read and Write handle the slots in stored order. SetDefaults fills the
    // slots from the tables below; Read starts from those defaults, lays the stored records over
    // them and then removes clashes. The text functions turn a binding into display text from a
    // text table.
    kKeyEscape = 0x01, kKeyMinus = 0x0C, kKeyEquals = 0x0D, kKeyBack = 0x0E, kKeyTab = 0x0F,
    kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13, kT = 0x14, kY = 0x15, kU = 0x16, kI = 0x17,
    kO = 0x18, kP = 0x19, kKeyReturn = 0x1C, kA = 0x1E, kS = 0x1F, kD = 0x20, kF = 0x21,
    kG = 0x22, kH = 0x23, kK = 0x25, kL = 0x26, kZ = 0x2C, kC = 0x2E, kV = 0x2F, kB = 0x30,
    kN = 0x31, kM = 0x32, kKeySpace = 0x39, kKeyF1 = 0x3B, kKeyF9 = 0x43, kKeyF10 = 0x44,
    kKeyInsert = 0xD2, kKeyDelete = 0xD3, kKeyUp = 0xC8, kKeyLeft = 0xCB, kKeyRight = 0xCD,
    kKeyDown = 0xD0,
};
// Each modifier owns two of the six mask bits: Ctrl 1 and 2, Shift 4 and 8, Alt 16 and 32, so Ctrl
// with Shift is 3 + 12 = 15. GetKeyText tests the same pairs.
constexpr int32_t kCtrl = 3, kShift = 12, kCtrlShift = 15, kAlt = 48;
// DIK codes of keys 1..9 are 2..10, of 0 is 11; the numeric pad's 1..9 are scattered.
const int32_t kNumpad[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Entry i belongs to the building type at index i of the matching table in KeyCommands.cpp:
// kVovivuBuild[2] is B, bound to hot key 37, which places type 1. The clans reuse letters, so
// these bindings coexist after RemoveDuplicates only if the data table puts the clans in different
// nonzero groups.
const int32_t kVovivuBuild[13] = {kA, kR, kB, kD, kM, kF, kK, kP, kN, kS, kT, kW, kL};
const int32_t kLotusBuild[12] = {kA, kB, kC, kF, kK, kP, kS, kT, kY, kR, kW, kL};
const int32_t kSerpentBuild[13] = {kA, kB, kK, kM, kN, kP, kG, kS, kR, kV, kT, kW, kL};
const int32_t kVadoBuild[12] = {kB, kC, kM, kK, kP, kQ, kH, kT, kV, kW, kL, kS};

// Defaults that follow no regular run of ids; SetDefaults gives each of them a press flag of 1.
struct SingleDefault {
    int32_t m_HotKey, m_Key, m_Modifiers;
};
const SingleDefault kSingles[] = {
    {18, kQ, 0},         {19, kA, 0},          {20, kZ, 0},          {21, kF, kCtrl},
    {22, kY, 0},         {23, kU, 0},          {24, kKeyTab, 0},     {25, 0x0B, kCtrl},
    {26, kC, 0},         {27, kM, 0},          {28, kE, 0},          {29, kI, 0},
    {30, kH, 0},         {31, kKeySpace, 0},   {32, kKeyMinus, 0},   {33, kD, kCtrl},
    {34, kD, 0},         {48, kF, 0},          {58, kKeyBack, 0},    {59, kG, 0},
    {60, kKeyEquals, 0}, {61, kKeyEscape, 0},  {62, kKeyF9, 0},      {63, kL, 0},
    {76, kO, 0},         {77, kP, 0},          {78, kKeyInsert, 0},  {79, kKeyDelete, 0},
    {80, kL, kCtrl},     {81, kS, kCtrl},      {82, kKeyF10, 0},     {83, kKeyDown, 0},
    {84, kKeyLeft, 0},   {85, kKeyRight, 0},   {86, kKeyUp, 0},      {87, kC, kCtrl},
    {88, kI, kShift},    {89, kA, kCtrl},      {130, kN, 0},         {131, kKeyReturn, 0},
    {132, kS, 0},        {133, kT, 0},         {134, kB, 0},         {135, kV, 0},
    {136, kR, 0},        {137, kW, 0},
};

// gKeyMap below is a reference into this slot, the same one BuildKeyMap and DestroyKeyMap work on.
GlobalSlot<KeyMap> sKeyMap;

} // namespace keymap_internal
using namespace keymap_internal;

KeyMap& gKeyMap = sKeyMap.m_Object;

// Key -1 marks an unbound slot. The map stays entirely unbound until SetDefaults, SetBinding or
// Read fills it.
KeyMap::KeyMap() {
    for (KeyBinding& slot : m_Slots) slot = {-1, 0, 0};
}

KeyMap::~KeyMap() {
    for (int32_t i = kHotKeyCount - 1; i >= 0; --i) m_Slots[i] = {-1, 0, 0};
}

// The result is -1 only for a hot key out of range. A missing row, or a row whose slot is out of
// range, falls back to the hot key's own number, so every valid hot key gets a usable index into
// m_Slots.
int32_t KeyMap::GetSlot(int32_t hotKey) {
    if (hotKey < 0 || hotKey >= kHotKeyCount) return -1;
    if (const Data_HotKeys* row = gDatLoader.FindHotKeysRecord(hotKey))
        if (row->m_KeyMapSlot >= 0 && row->m_KeyMapSlot < kHotKeyCount) return row->m_KeyMapSlot;
    return hotKey;
}

// Group 0, also the answer for a hot key without a row, clashes with every group in
// RemoveDuplicates.
int32_t KeyMap::GetGroup(int32_t hotKey) {
    const Data_HotKeys* row = gDatLoader.FindHotKeysRecord(hotKey);
    return row ? row->m_Group : 0;
}

void KeyMap::SetDefaults() {
    for (KeyBinding& slot : m_Slots) slot = {-1, 0, 0};
    for (int32_t i = 0; i < 9; ++i) {
        // Scan code 2 + i is the digit key i + 1, so with i = 0 key 1 serves four group commands,
        // told apart only by the modifiers: Shift, Ctrl, Alt or none.
        SetBinding(i, 2 + i, 1, kShift);
        SetBinding(9 + i, 2 + i, 1, kCtrl);
        SetBinding(90 + i, 2 + i, 1, kAlt);
        SetBinding(99 + i, 2 + i, 1, 0);
        SetBinding(49 + i, kNumpad[i], 1, 0);
        SetBinding(121 + i, kNumpad[i], 1, kCtrl);
    }
    for (int32_t i = 0; i < 8; ++i) SetBinding(138 + i, kKeyF1 + i, 1, 0);
    for (int32_t i = 0; i < 13; ++i) SetBinding(35 + i, kVovivuBuild[i], 1, kCtrlShift);
    for (int32_t i = 0; i < 12; ++i) SetBinding(64 + i, kLotusBuild[i], 1, kCtrlShift);
    for (int32_t i = 0; i < 13; ++i) SetBinding(108 + i, kSerpentBuild[i], 1, kCtrlShift);
    for (int32_t i = 0; i < 12; ++i) SetBinding(146 + i, kVadoBuild[i], 1, kCtrlShift);
    // Set last, so where the data table sends two hot keys to one slot, a single default replaces
    // the block default.
    for (const SingleDefault& d : kSingles) SetBinding(d.m_HotKey, d.m_Key, 1, d.m_Modifiers);
}

// The press flag comes before the modifiers in the parameters but after them in KeyBinding;
// swapping the two still compiles.
int KeyMap::SetBinding(int32_t hotKey, int32_t key, int32_t onPress, int32_t modifiers) {
    const int32_t slot = GetSlot(hotKey);
    if (slot < 0) return 0;
    m_Slots[slot] = {key, modifiers, onPress};
    return 1;
}

int KeyMap::SetBindingFrom(int32_t hotKey, const KeyBinding& binding) {
    return SetBinding(hotKey, binding.m_Key, binding.m_OnPress, binding.m_Modifiers);
}

// The pointer leads into m_Slots, so it shows later changes to the binding. Null means the hot key
// is out of range; an unbound one gives a record with key -1.
const KeyBinding* KeyMap::GetBinding(int32_t hotKey) const {
    const int32_t slot = GetSlot(hotKey);
    return slot < 0 ? nullptr : &m_Slots[slot];
}

int32_t KeyMap::GetKey(int32_t hotKey) const {
    const KeyBinding* b = GetBinding(hotKey);
    return b ? b->m_Key : -1;
}

int32_t KeyMap::GetModifiers(int32_t hotKey) const {
    const KeyBinding* b = GetBinding(hotKey);
    return b ? b->m_Modifiers : 0;
}

int32_t KeyMap::GetPressFlag(int32_t hotKey) const {
    const KeyBinding* b = GetBinding(hotKey);
    return b ? b->m_OnPress : 0;
}

// Works down from the highest hot key, comparing each with all lower ones; on a clash the higher
// hot key loses its binding and the lower one keeps it. Key, modifiers and press flag must all
// match, so F and Ctrl+F do not clash.
void KeyMap::RemoveDuplicates() {
    for (int32_t a = kHotKeyCount - 1; a >= 0; --a) {
        KeyBinding& slotA = m_Slots[GetSlot(a)];
        if (slotA.m_Key == -1) continue;
        const int32_t groupA = GetGroup(a);
        for (int32_t n = a - 1; n >= 0; --n) {
            const KeyBinding& slotN = m_Slots[GetSlot(n)];
            if (slotA.m_Key != slotN.m_Key || slotA.m_Modifiers != slotN.m_Modifiers ||
                slotA.m_OnPress != slotN.m_OnPress)
                continue;
            const int32_t groupN = GetGroup(n);
            // Two different nonzero groups may share a key: Ctrl+Shift+A can build for hot keys 35
            // and 64 if their groups differ.
            if (groupA && groupN && groupA != groupN) continue;
            slotA = {-1, 0, 0};
            break;
        }
    }
}

int KeyMap::Read(K_File& file) {
    // Slots beyond the stored count keep their defaults, so a shorter block from a file still
    // gives a full map.
    SetDefaults();
    int whole = 1;
    uint8_t word[4];
    if (!file.Read(word, 4, 1)) {
        K_ReportRefusal(file, "key block shorter than its count", file.Tell());
        whole = 0;
    } else {
        const uint32_t count = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                               uint32_t(word[3]) << 24;
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t offset = file.Tell();
            uint8_t bytes[12];
            if (!file.Read(bytes, 12, 1)) {
                K_ReportRefusal(file, "key block shorter than its count", offset);
                whole = 0;
                break;
            }
            if (i >= uint32_t(kHotKeyCount)) continue; // consumed, so later fields stay in place
            int32_t values[3];
            for (int v = 0; v < 3; ++v)
                values[v] = int32_t(uint32_t(bytes[4 * v]) | uint32_t(bytes[4 * v + 1]) << 8 |
                                    uint32_t(bytes[4 * v + 2]) << 16 | uint32_t(bytes[4 * v + 3]) << 24);
            const KeyFileRecord record{values[0], values[1], values[2]};
            if (const char* check = CheckKeyRecord(record)) {
                K_ReportRefusal(file, check, offset);
                // A bad record unbinds its slot but does not make the result 0; only a block that
                // ends early does.
                m_Slots[i] = {-1, 0, 0};
            } else {
                m_Slots[i] = {record.m_Key, record.m_Modifiers, record.m_OnPress};
            }
        }
    }
    // Runs after a short block too, since stored records may clash with the defaults that remain.
    RemoveDuplicates();
    return whole;
}

// The block is put together in memory in slot order, and the count is always kHotKeyCount. Record
// i starts at 4 + 12 * i, so slot 2 fills bytes 28 to 39, laid out as KeyFile::Read expects.
int KeyMap::Write(K_File& file) const {
    uint8_t bytes[4 + 12 * kHotKeyCount];
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    put(0, uint32_t(kHotKeyCount));
    for (int32_t i = 0; i < kHotKeyCount; ++i) {
        put(4 + 12 * size_t(i), uint32_t(m_Slots[i].m_Key));
        put(8 + 12 * size_t(i), uint32_t(m_Slots[i].m_Modifiers));
        put(12 + 12 * size_t(i), uint32_t(m_Slots[i].m_OnPress));
    }
    return file.Write(bytes, 4, 1) && file.Write(bytes + 4, 12 * kHotKeyCount, 1);
}

int KeyMap::FindKeyFile(K_String& path, int forWriting) {
    path.SetToProgramDirectory();
    path.Append(K_String(u"\\Interface\\Keys\\User Keys.key"));
    K_File probe;
    // For writing, the user path is returned without a look at the disk, since the file may not
    // exist yet. For reading, the second file is tried when the user's does not open, and path is
    // left empty when neither does.
    if (forWriting || probe.Open(path.GetWide())) return 1;
    path.SetToProgramDirectory();
    path.Append(K_String(u"\\Interface\\Keys\\Korvath Keys.key"));
    if (probe.Open(path.GetWide())) return 1;
    path.Clear();
    return 0;
}

void KeyMap::LoadDefaultFile() {
    K_String path;
    path.SetToProgramDirectory();
    path.Append(K_String(u"\\Interface\\Keys\\Korvath Keys.key"));
    K_File file;
    // Read may have filled part of the map before failing, so the defaults are set again to avoid
    // a mix.
    if (!file.Open(path.GetWide()) || !Read(file)) SetDefaults();
}

// out first serves as the path of the text table and is cleared before the text is built. Without
// a table the result is a lone space.
void KeyMap::GetKeyText(K_String& out, int32_t key, int32_t modifiers) {
    out.SetToProgramDirectory();
    out.Append(K_String(u"\\Interface\\Text\\EMFL_DIK_Keys"));
    K_TextTableHandle handle = K_LoadTextTable(out);
    K_TextTable* table = handle ? K_GetTextTable(handle) : nullptr;
    const int ctrl = (modifiers & 3) != 0, alt = (modifiers & 48) != 0, shift = (modifiers & 12) != 0;
    uint32_t prefix = 0;
    // The combinations are tested from the fullest down, as a single-modifier test placed first
    // would hide them: mask 15 has Ctrl and Shift and gives text 302, mask 3 gives 304.
    if (ctrl && alt && shift) prefix = 300;
    else if (ctrl && alt) prefix = 301;
    else if (ctrl && shift) prefix = 302;
    else if (alt && shift) prefix = 303;
    else if (ctrl) prefix = 304;
    else if (alt) prefix = 305;
    else if (shift) prefix = 306;
    out.Clear();
    K_String text;
    if (prefix && table && table->GetText(text, prefix)) out.Append(text);
    // Added without a modifier as well, so the text of a plain key begins with a space.
    out.Append(K_String(u" "));
    text.Clear();
    // Scan codes double as text ids; an unbound key uses id 0.
    if (table && table->GetText(text, uint32_t(key < 0 ? 0 : key))) out.Append(text);
    // The table is released only after its last text has been fetched.
    if (handle) K_ReleaseTextTable(handle);
}

void KeyMap::GetBindingText(K_String& out, int32_t hotKey) const {
    GetKeyText(out, GetKey(hotKey), GetModifiers(hotKey));
}

namespace key_map_globals {
void BuildKeyMap() {
    BuildGlobalSlot<KeyMap, sKeyMap>();
}
void DestroyKeyMap() {
    DestroyGlobalSlot<KeyMap, sKeyMap>();
}
} // namespace key_map_globals
