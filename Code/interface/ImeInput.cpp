/*
 * Filters the platform's text events so that Korean composition appears in the focused edit box
 * while it is still being typed. Install hooks the event source, and each event then goes through
 * FilterEvent, which first uses Attach to find the box and then composes, commits, closes or
 * passes the event on. The text and caret from before the composition are kept in static members,
 * and what the box shows is rebuilt from them each time. Compose, Commit and ShowInBox rely on
 * Attach having set the box and its screen.
 */
#include "interface/ImeInput.h"

#include "interface/Interface2D.h"
#include "screens/K_Screen.h"
#include "screens/ScreenEditBox.h"

uint32_t ImeInput::m_CodePage = 0;
K_Screen* ImeInput::m_pScreen = nullptr;
ScreenEditBox* ImeInput::m_pEditBox = nullptr;
int32_t ImeInput::m_bComposing = 0;
K_String ImeInput::m_BaseText;
int32_t ImeInput::m_InsertPos = 0;
K_String ImeInput::m_ComposedText;

namespace ime_input_internal {
namespace {

int OnTextEvent(const platform::TextEvent& event, void*) {
    // The hook's answer is the reverse of FilterEvent's: 1 here means the event was taken.
    return ImeInput::FilterEvent(event) ? 0 : 1;
}

// The Korean IME's own key (SDL has no way to close the IME: it cancels the composition).
bool IsHanja(const platform::TextEvent& event) {
    return event.kind == platform::TextEvent::kKeyDown && event.hanja;
}

} // namespace
} // namespace ime_input_internal

using namespace ime_input_internal;

void ImeInput::Install() {
    // Read before the hook is set, because FilterEvent tests the code page on each event.
    m_CodePage = platform::GetUserCodePage();
    ClearState();
    platform::SetTextEventHook(OnTextEvent, nullptr);
}

void ImeInput::Uninstall() {
    platform::SetTextEventHook(nullptr, nullptr);
    ClearState();
}

int ImeInput::IsKoreanCodePage() {
    return m_CodePage == 949;
}

void ImeInput::ClearState() {
    m_pScreen = nullptr;
    m_pEditBox = nullptr;
    m_bComposing = 0;
    m_BaseText = K_String();
    m_InsertPos = 0;
    m_ComposedText = K_String();
}

int ImeInput::Attach() {
    K_Screen* pScreen = gInterface2D.GetTopScreen();
    ScreenControl* pFocused = pScreen ? pScreen->m_pFocused : nullptr;
    // The type test is what makes the static_cast below valid; other focused controls end the
    // composition.
    if (pFocused && pFocused->GetType() == 3) {
        ScreenEditBox* pBox = static_cast<ScreenEditBox*>(pFocused);
        // Another box took the focus in mid-composition: what was composed stays there as it
        // showed, and the new box starts clean.
        if (pBox != m_pEditBox && m_bComposing) {
            platform::CancelTextComposition();
            m_bComposing = 0;
        }
        m_pScreen = pScreen;
        m_pEditBox = pBox;
        return 1;
    }
    if (m_bComposing) platform::CancelTextComposition();
    ClearState();
    return 0;
}

// The flag drops before the box is restored, and without a box there is nothing to restore. The
// insert position doubles as the caret to return to.
void ImeInput::CloseIme() {
    if (!m_bComposing) return;
    platform::CancelTextComposition();
    m_bComposing = 0;
    if (!m_pEditBox) return;
    ShowInBox(m_BaseText, uint32_t(m_InsertPos));
    m_pEditBox->SetComposing(0);
}

// The caret is limited to the text's length. The edit-changed callback is called by hand so that
// the screen learns of text that did not come from ordinary typing.
void ImeInput::ShowInBox(const K_String& text, uint32_t caret) {
    m_pEditBox->SetText(text);
    m_pEditBox->SetCaret(caret > text.GetLength() ? text.GetLength() : caret);
    if (m_pScreen->m_OnEditChanged.control) m_pScreen->m_OnEditChanged.control(m_pEditBox, m_pScreen);
}

void ImeInput::Compose(const char* utf8, int32_t cursor) {
    K_String composition;
    composition.SetNarrow(utf8);
    if (composition.GetLength() == 0) {
        // The composition ended without a result (its last part deleted, or cancelled): the box
        // shows its text from before it again.
        if (m_bComposing) {
            m_bComposing = 0;
            ShowInBox(m_BaseText, uint32_t(m_InsertPos));
        }
        m_pEditBox->SetComposing(0);
        return;
    }
    if (!m_bComposing) {
        // The base text is taken once, at the first event of a composition. Later events must not
        // read the box, which by then contains the unfinished syllable.
        m_BaseText = m_pEditBox->GetText();
        m_InsertPos = int32_t(m_pEditBox->m_CaretIndex);
        platform::SetTextCompositionPoint(kImeWindowX, kImeWindowY);
    }
    const int32_t length = int32_t(m_BaseText.GetLength());
    const int32_t at = m_InsertPos < length ? m_InsertPos : length;
    // Starting again from the base text replaces the previous composition instead of adding to it.
    // With base "AB", insert position 1 and a one-unit composition, the box shows three units.
    m_ComposedText = m_BaseText;
    if (at < length)
        m_ComposedText.Insert(at, composition);
    else
        m_ComposedText.Append(composition);
    const int32_t units = int32_t(composition.GetLength());
    // A cursor that is negative or past the end counts as the end of the composition.
    const int32_t within = cursor < 0 || cursor > units ? units : cursor;
    m_bComposing = 1;
    ShowInBox(m_ComposedText, uint32_t(at + within));
    m_pEditBox->SetComposing(1);
}

// The result goes into the base text, not into what the box shows, so the syllable on display is
// replaced and not doubled. With base "abc", position 1 and a one-unit result, the text has four
// units and the caret lands at 2.
void ImeInput::Commit(const char* utf8) {
    K_String result;
    result.SetNarrow(utf8);
    const int32_t length = int32_t(m_BaseText.GetLength());
    const int32_t at = m_InsertPos < length ? m_InsertPos : length;
    K_String text = m_BaseText;
    if (at < length)
        text.Insert(at, result);
    else
        text.Append(result);
    m_InsertPos = at + int32_t(result.GetLength());
    m_bComposing = 0;
    ShowInBox(text, uint32_t(m_InsertPos));
    m_pEditBox->SetComposing(0);
}

int ImeInput::FilterEvent(const platform::TextEvent& event) {
    // Attach runs for each event on a Korean locale, so a change of focus is noticed at the next
    // event. On other locales it is not reached and no state is touched.
    if (!IsKoreanCodePage() || !Attach()) return 1;
    switch (event.kind) {
    case platform::TextEvent::kKeyDown:
        if (IsHanja(event)) {
            CloseIme();
            return 0;
        }
        // While composing the keys are the IME's (Backspace takes a jamo, not a character).
        return m_bComposing ? 0 : 1;
    case platform::TextEvent::kComposition:
        Compose(event.utf8, event.cursor);
        return 0;
    case platform::TextEvent::kCommit:
        // Text typed with no composition (Latin letters, digits) is typed as usual.
        if (!m_bComposing) return 1;
        Commit(event.utf8);
        return 0;
    }
    return 1;
}
