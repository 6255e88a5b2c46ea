#pragma once
// The base of the network set-up pages (the staging pages and the game settings page): loading
// and wiring the page's layout once, and its screen.
#include "screens/ScreenManager.h"

class FrontEndPage {
public:
    virtual ~FrontEndPage() = default;
    // Loads the page's layout and wires its hooks; does nothing once done. 1 when set up.
    virtual int SetUp() = 0;
    // The page's screen once set up, else none.
    virtual ScreenHandle GetScreen() = 0;
};
