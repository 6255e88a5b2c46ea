#pragma once
// The in-game load screen (console sub-screen type 1): the saved games newest first, load and
// delete of the selected one; errors and the delete question go through the message dialog.
#include "interface/SubScreen.h"

#include <cstdint>

namespace LoadGameScreen {

int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
// The show's list step: the four lists filled, entry 0 selected, load and delete highlighted
// when there is nothing to load.
void FillLists();
// Loads the selected save; 1 when the load started. A failure shows the dialog (text 307).
int LoadSelected(int closeScreen);
void AskDelete();
int OnDeleteAnswer(int32_t result, void* pData);
void Close();

} // namespace LoadGameScreen

namespace SaveGameScreen {

int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
// The name entry's rule: what a file name may not hold removed as it is typed, the caret moved
// back by as many characters.
void OnNameChanged();
void OnSelectionChanged();
// Saves under the entry's name: asks first for an existing save; 1 when it wrote.
int Save();
void AskDelete();
void Close();
// The name the overwrite confirmation asks about.
K_String& GetPendingName();

} // namespace SaveGameScreen

namespace OverwriteConfirm {

int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
void Yes();
void No();

} // namespace OverwriteConfirm
