#pragma once
// The game's input contexts over the input library's binding sets: 0 game running (mouse,
// interface keys, every hot key of the key map), 1 a console sub-screen or the chat box owns the
// input, 2 cinematic (skip keys), 3 blocked, 4 front end, 5 key capture, 6 help pages. Built at
// start-up and again at each game start, after the key map, whose bindings the game context takes
// at build time. One global object, main thread only.
#include "K_Input/InputBindingSet.h"

#include <cstdint>

enum : uint32_t {
    kContextGame = 0,
    kContextSubScreen = 1,
    kContextCinematic = 2,
    kContextBlocked = 3,
    kContextFrontEnd = 4,
    kContextKeyCapture = 5,
    kContextHelpPages = 6,
};

class InputCommandMaps : public InputBindingSet {
public:
    InputCommandMaps() : m_bInGame(0) {}

    void Build();
    void BindHotKeys(uint32_t context);
    void BindHelpPageKeys();
    static void OnSkipKey(uint32_t key, int isDown, uint32_t modifiers, void* pUser);
    // The controls screen's key-capture callback (the front end installs it).
    static void SetKeyCaptureCallback(K_KeyCallback callback);

    int32_t m_bInGame;

private:
    void BindMouse(uint32_t context);
    void BindInterfaceKeys(uint32_t context);
};

extern InputCommandMaps& gInputCommandMaps;

namespace input_command_maps_globals {
void BuildInputCommandMaps();
void DestroyInputCommandMaps();
} // namespace input_command_maps_globals
