#pragma once
// The handlers of the 158 hot keys: each checks the game state, then selects, arms a mode of the
// mouse interface, or writes a game command. A hot key's handler is bound by the game input
// context with the hot key id as its user data.
#include <cstdint>

class KeyCommands {
public:
    static void OnHotKey(uint32_t key, int isDown, uint32_t modifiers, void* pUser);
    static void Run(int32_t hotKey, uint32_t modifiers);
    // The clan block a hot key belongs to: its clan id (0, 2, 3, 5), or -1 for no clan block.
    static int32_t GetHotKeyClan(int32_t hotKey);
    // The building type a build hot key places, or -1.
    static int32_t GetBuildType(int32_t hotKey);
    static void SelectArmy();
    // B: the selected own building's special use (tower power, docking target, transformation),
    // else the selected units' gear switched or, for a single gear that needs one, aimed.
    static void SpecialAction();
};
