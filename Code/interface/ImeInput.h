#pragma once
// Korean text entry in the game's edit boxes. On a Korean locale (code page 949) the input
// method's composition and its committed text reach the focused edit box of the active layer's
// top screen through here, ahead of the input library's character conversion: the box shows the
// syllable being composed at the caret, and a committed result is inserted once, the caret after
// it. The IME's own composition and candidate windows are moved off the window. Any other locale,
// or no focused edit box, lets every event pass untouched. Process-wide, main thread only.
#include "k_standard/K_String.h"
#include "platform/Input.h"

#include <cstdint>

class K_Screen;
class ScreenEditBox;

class ImeInput {
public:
    // Reads the locale's code page and takes the platform's text events; Uninstall gives them
    // back and clears the state.
    static void Install();
    static void Uninstall();

    // 1 when the event goes on to the character conversion and key records, 0 when taken.
    static int FilterEvent(const platform::TextEvent& event);
    static int IsKoreanCodePage();
    // 1 when the top screen's focused control is an edit box; otherwise the composition state is
    // cleared, the IME's composition cancelled, and 0.
    static int Attach();
    static int IsComposing() { return m_bComposing; }
    // The Hanja key: the composition is cancelled and the box shows its text from before it.
    static void CloseIme();

    // Where the IME's windows are sent while composing: off a window of any usual size.
    static constexpr int32_t kImeWindowX = 1280, kImeWindowY = 1024;

private:
    static void ClearState();
    static void Compose(const char* utf8, int32_t cursor);
    static void Commit(const char* utf8);
    static void ShowInBox(const K_String& text, uint32_t caret);

    static uint32_t m_CodePage;
    static K_Screen* m_pScreen;
    static ScreenEditBox* m_pEditBox;
    static int32_t m_bComposing;
    static K_String m_BaseText;
    static int32_t m_InsertPos;
    static K_String m_ComposedText;
};
