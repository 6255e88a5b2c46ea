// The on-screen message lists: timed, fading, word-wrapped lines.
#include "interface/MessageList.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "world/GameGlobals.h"

#include <string>

// Wraps text into lines, gives each line four absolute times and draws the ones still alive.
// AddText cuts the text, AddLine queues the pieces, PlaceLine turns a queue index into a position,
// and Draw drops expired lines from the front before it fades and renders the rest. Init must come
// before SetLayout, and until the layout is set, added text, alignment changes and drawing are
// ignored. SetUpMessageLists runs that order for the six global lists from one table.
MessageList gCinematicTitle;
MessageList gCinematicText;
MessageList gCinematicTextBox;
MessageList gChatMessages;
MessageList gGameMessages;
MessageList gEventMessages;

namespace message_list {

uint32_t Now() {
    return uint32_t(gRealTimeClock.GetTime());
}

// Takes the half-open range [first, end), so the blank at a cut is left out. An end at or before
// first gives an empty string instead of a wrapped count.
K_String Range(const std::u16string& text, size_t first, size_t end) {
    K_String out;
    out.SetWide(text.substr(first, end > first ? end - first : 0).c_str());
    return out;
}

} // namespace message_list

MessageList::MessageList() {
    Reset();
}

void MessageList::Reset() {
    m_Shown.clear();
    m_bLaidOut = 0;
    m_bAutoClear = 0;
    m_bBox = 0;
    m_BoxColour = K_Color(0.0f, 0.0f, 0.0f);
    m_BoxAlpha = 0.35f;
    m_Top = m_Left = m_Width = m_Height = 0.0f;
    m_SlotCount = 0;
    m_Pitch = 0.0f;
    // PlaceLine treats 3 like 0, as left alignment.
    m_Alignment = 3;
    m_Spacing = 0.0f;
    m_LineHeight = 0.0f;
    m_pFont = nullptr;
    m_DisplayMs = m_FadeInMs = m_FadeOutMs = 0;
    m_DefaultColour = K_Color();
}

void MessageList::Init(FontSetHandle font, float spacing) {
    Reset();
    m_DisplayMs = 10000;
    m_FadeInMs = 200;
    m_FadeOutMs = 200;
    m_DefaultColour = K_Color(1.0f, 1.0f, 1.0f);
    m_Alignment = 0;
    m_Spacing = spacing;
    m_pFont = font;
}

// Uses m_Spacing, so Init has to run first. Lines already shown are dropped because they carry the
// old height and position.
void MessageList::SetLayout(float left, float top, float width, float height, float lineHeight) {
    m_Left = left;
    m_Top = top;
    m_Width = width;
    m_Height = height;
    m_LineHeight = lineHeight;
    m_Shown.clear();
    m_Pitch = m_Spacing + lineHeight;
    // The division is cut to whole lines: the chat list has a pitch of 0.0025 + 0.027 = 0.0295,
    // and 0.6333 / 0.0295 = 21.47 gives 21 slots. Zero slots make AddText ignore everything.
    m_SlotCount = m_Pitch > 0.0f && height > 0.0f ? int32_t(height / m_Pitch) : 0;
    m_bLaidOut = 1;
}

// Reaches only lines added later; a queued line keeps the times worked out when it was added.
void MessageList::SetFade(uint32_t inMs, uint32_t outMs) {
    m_FadeInMs = inMs;
    m_FadeOutMs = outMs;
}

void MessageList::SetColour(const K_Color& colour) {
    m_DefaultColour = colour;
}

void MessageList::SetAlignment(int32_t alignment) {
    if (!m_bLaidOut) return;
    m_Alignment = alignment;
    for (size_t i = 0; i < m_Shown.size(); ++i) PlaceLine(m_Shown[i], int32_t(i));
}

void MessageList::Clear() {
    m_Shown.clear();
}

void MessageList::AddMessage(const K_String& text) {
    AddText(text, m_DefaultColour, m_DisplayMs, m_FadeInMs, m_FadeOutMs);
}

void MessageList::AddColouredMessage(const K_String& text, const K_Color& colour) {
    AddText(text, colour, m_DisplayMs, m_FadeInMs, m_FadeOutMs);
}

void MessageList::AddTimedColouredMessage(const K_String& text, uint32_t displayMs, const K_Color& colour) {
    AddText(text, colour, displayMs, m_FadeInMs, m_FadeOutMs);
}

void MessageList::AddTimedMessage(const K_String& text, uint32_t displayMs) {
    AddText(text, m_DefaultColour, displayMs, m_FadeInMs, m_FadeOutMs);
}

void MessageList::AddText(const K_String& text, const K_Color& colour, uint32_t displayMs,
                          uint32_t fadeInMs, uint32_t fadeOutMs) {
    using namespace message_list;
    if (!m_bLaidOut || m_SlotCount <= 0) return;
    if (m_bAutoClear) {
        // The text replaces what is shown and leaves in time for the next one.
        const uint32_t early = fadeOutMs + 100;
        // With a 200 ms fade-out, 10000 ms becomes 9700. Anything under 300 becomes 0, since the
        // unsigned subtraction would otherwise wrap to a huge time.
        displayMs = displayMs >= early ? displayMs - early : 0;
        Clear();
    }
    const std::u16string whole = text.GetWide() ? text.GetWide() : u"";
    UiText measure;
    measure.SetFont(m_pFont);
    measure.SetHeight(m_Pitch);
    measure.SetText(text);
    const int length = int(whole.size());
    // MeasureRange takes an inclusive last index, hence length - 1. Empty text still becomes a
    // line and uses a slot.
    if (length == 0 || measure.MeasureRange(0, length - 1) <= m_Width) {
        AddLine(text, colour, displayMs, fadeInMs, fadeOutMs);
        return;
    }
    // Cut at blanks: a line ends at the last blank before the text reaches the width, or at
    // the first blank when a single word already reaches it.
    int start = 0, blank = 0;
    // If each character were 1 wide and the list 6, "aaa bbb ccc" has blanks at 3 and 7. At 7 the
    // text so far measures 7, so "aaa" is cut at 3 and start becomes 4. The search begins at 1, so
    // a leading blank is no cut.
    for (size_t found = whole.find(u' ', 1); found != std::u16string::npos; found = whole.find(u' ', found + 1)) {
        const int at = int(found);
        if (measure.MeasureRange(start, at - 1) >= m_Width) {
            // A blank not beyond start belongs to a line already cut, so an overlong word runs on
            // to the blank after it.
            const int cut = blank > start ? blank : at;
            AddLine(Range(whole, size_t(start), size_t(cut)), colour, displayMs, fadeInMs, fadeOutMs);
            start = cut + 1;
        }
        blank = at;
    }
    // The loop measures only up to a blank, so the part with the last word is still untested. In
    // the example "bbb ccc" measures 7, which cuts "bbb" here and leaves "ccc" for the final line.
    if (start < length && measure.MeasureRange(start, length - 1) >= m_Width && blank > start) {
        AddLine(Range(whole, size_t(start), size_t(blank)), colour, displayMs, fadeInMs, fadeOutMs);
        start = blank + 1;
    }
    AddLine(Range(whole, size_t(start), whole.size()), colour, displayMs, fadeInMs, fadeOutMs);
}

void MessageList::AddLine(const K_String& text, const K_Color& colour, uint32_t displayMs,
                          uint32_t fadeInMs, uint32_t fadeOutMs) {
    // A full list gives up its oldest line even if its time is not over. AddText has already
    // ensured at least one slot, so there is a line to pop.
    if (int32_t(m_Shown.size()) >= m_SlotCount) m_Shown.pop_front();
    Line& line = m_Shown.emplace_back();
    line.m_Start = message_list::Now();
    // With the Init defaults, a line added at 5000 is fully in at 5200, starts to leave at 15200
    // and ends at 15400.
    line.m_FadeInEnd = line.m_Start + fadeInMs;
    line.m_FadeOutStart = line.m_FadeInEnd + displayMs;
    line.m_End = line.m_FadeOutStart + fadeOutMs;
    line.m_Colour = colour;
    line.m_Text.SetVerticalAlign(UiText::kLeftOrTop);
    line.m_Text.SetFont(m_pFont);
    line.m_Text.SetHeight(m_LineHeight);
    line.m_Text.SetText(text);
    line.m_Text.SetColor(colour);
    // Dropping the front line shifts every index, so all lines are placed again, not just the new
    // one.
    for (size_t i = 0; i < m_Shown.size(); ++i) PlaceLine(m_Shown[i], int32_t(i));
}

void MessageList::PlaceLine(Line& line, int32_t index) const {
    const int32_t align = m_Alignment == 1 ? UiText::kCentre : m_Alignment == 2 ? UiText::kRightOrBottom
                                                                                : UiText::kLeftOrTop;
    // The anchor has to match the alignment: for a list at left 0 with width 1, centred text is
    // placed at 0.5 and right-aligned text at 1.
    const float x = m_Alignment == 1 ? m_Left + m_Width / 2.0f : m_Alignment == 2 ? m_Left + m_Width : m_Left;
    line.m_Text.SetHorizontalAlign(align);
    line.m_Text.SetPosition(x, m_Top + float(index) * m_Pitch);
}

// For a line fading out from 15200 to 15400, the factor at 15250 is 0.75. A fade of zero length
// skips its division: the line is then at once full, or at once gone.
float MessageList::FadeOf(const Line& line, uint32_t now) {
    if (now >= line.m_FadeOutStart && line.m_End > line.m_FadeOutStart)
        return 1.0f - float(now - line.m_FadeOutStart) / float(line.m_End - line.m_FadeOutStart);
    if (now < line.m_FadeInEnd && line.m_FadeInEnd > line.m_Start)
        return now <= line.m_Start ? 0.0f : float(now - line.m_Start) / float(line.m_FadeInEnd - line.m_Start);
    return now >= line.m_FadeOutStart ? 0.0f : 1.0f;
}

void MessageList::Draw() {
    if (!m_bLaidOut) return;
    const uint32_t now = message_list::Now();
    // Counts only the unbroken run of expired lines at the front; the lines behind them then move
    // up.
    size_t gone = 0;
    while (gone < m_Shown.size() && now >= m_Shown[gone].m_End) ++gone;
    if (gone) {
        m_Shown.erase(m_Shown.begin(), m_Shown.begin() + long(gone));
        for (size_t i = 0; i < m_Shown.size(); ++i) PlaceLine(m_Shown[i], int32_t(i));
    }
    if (m_Shown.empty()) return;
    if (m_bBox) {
        uint32_t width = 0, height = 0;
        if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
        // The box fades together with a lone line, but keeps its full alpha while several lines
        // are shown.
        const float alpha = m_BoxAlpha * (m_Shown.size() == 1 ? FadeOf(m_Shown.front(), now) : 1.0f);
        K_Color box = m_BoxColour;
        box.Set(box.r, box.g, box.b, alpha);
        // The list's area is in screen fractions and is scaled to pixels here. The box is as tall
        // as the lines shown, not as the whole area.
        ScreenQuad::DrawQuad(m_Left * float(width), m_Top * float(height), m_Width * float(width),
                             float(m_Shown.size()) * m_Pitch * float(height), nullptr, 0, box.packed, 0.0001f);
    }
    for (Line& line : m_Shown) {
        // Works on a copy, because fading the stored colour would compound the factor from frame
        // to frame.
        K_Color colour = line.m_Colour;
        colour.Set(colour.r, colour.g, colour.b, colour.a * FadeOf(line, now));
        line.m_Text.SetColor(colour);
        line.m_Text.Draw();
    }
}

namespace message_list {

struct Place {
    MessageList* m_pList;
    float m_Left, m_Top, m_Width, m_Height, m_LineHeight, m_Spacing;
    int32_t m_Alignment;
    int m_Box;
};

const Place kPlaces[] = {
    {&gCinematicTitle, 0.0f, 0.01666f, 1.0f, 0.1083f, 0.027f, 0.00166f, 1, 0},
    {&gCinematicText, 0.0f, 0.8916f, 1.0f, 0.1083f, 0.027f, 0.00166f, 1, 0},
    {&gCinematicTextBox, 0.025f, 0.025f, 0.95f, 0.09f, 0.027f, 0.00166f, 1, 1},
    {&gChatMessages, 0.0083f, 0.0833f, 0.99375f, 0.6333f, 0.027f, 0.0025f, 0, 0},
    {&gGameMessages, 0.0f, 0.0f, 1.0f, 0.4f, 0.027f, 0.00166f, 1, 0},
    {&gEventMessages, 0.0f, 0.4f, 1.0f, 0.65f, 0.035f, 0.00166f, 1, 0},
};

} // namespace message_list

void SetUpMessageLists(FontSetHandle font) {
    for (const message_list::Place& place : message_list::kPlaces) {
        // The order matters: Init resets the layout and the box, SetLayout needs the spacing, and
        // SetAlignment is ignored before the layout is set.
        place.m_pList->Init(font, place.m_Spacing);
        place.m_pList->SetLayout(place.m_Left, place.m_Top, place.m_Width, place.m_Height, place.m_LineHeight);
        place.m_pList->SetAlignment(place.m_Alignment);
        place.m_pList->SetBox(place.m_Box);
    }
}

void DrawMessageLists(int cinematic) {
    if (cinematic) {
        gCinematicText.Draw();
    } else {
        gChatMessages.Draw();
        gCinematicTextBox.Draw();
        // Counted after the box's own Draw, which removes expired lines, so the game messages
        // return in the same frame the box empties.
        if (gCinematicTextBox.GetLineCount() == 0) gGameMessages.Draw();
    }
    gCinematicTitle.Draw();
    gEventMessages.Draw();
}

// This also drops font and layout, so text added afterwards is ignored until SetUpMessageLists
// runs again.
void ResetMessageLists() {
    for (const message_list::Place& place : message_list::kPlaces) place.m_pList->Reset();
}
