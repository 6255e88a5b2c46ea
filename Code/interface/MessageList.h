#pragma once
// An on-screen list of timed text lines that fade in and out, word-wrapped to the list's width,
// with an optional box behind them. Six lists live for the whole process (below); game set-up
// lays them out at every game start, game code, the network code, level scripts and the
// dialogue player add lines, and the game frame draws them. Times are the interface's real-time
// clock in milliseconds. Main thread only.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "screens/K_Font.h"
#include "screens/UiText.h"

#include <cstdint>
#include <deque>
#include <vector>

class MessageList {
public:
    // A line on screen: its text element and its four times.
    struct Line {
        UiText m_Text;
        K_Color m_Colour;
        uint32_t m_Start = 0, m_FadeInEnd = 0, m_FadeOutStart = 0, m_End = 0;
    };

    MessageList();
    void Reset();
    // Reset, then display 10000 ms, fades 200 ms, white lines, left alignment.
    void Init(FontSetHandle font, float spacing);
    // The list's area (screen fractions) and text height; as many slots as whole lines fit.
    void SetLayout(float left, float top, float width, float height, float lineHeight);
    void SetFade(uint32_t inMs, uint32_t outMs);
    void SetColour(const K_Color& colour);
    void SetAlignment(int32_t alignment); // 0 left, 1 centred, 2 right
    void SetBox(int on) { m_bBox = on ? 1 : 0; }
    void SetAutoClear(int on) { m_bAutoClear = on ? 1 : 0; }
    void Clear();
    uint32_t GetLineCount() const { return uint32_t(m_Shown.size()); }

    void AddMessage(const K_String& text);
    void AddColouredMessage(const K_String& text, const K_Color& colour);
    void AddTimedColouredMessage(const K_String& text, uint32_t displayMs, const K_Color& colour);
    void AddTimedMessage(const K_String& text, uint32_t displayMs);
    void AddText(const K_String& text, const K_Color& colour, uint32_t displayMs, uint32_t fadeInMs,
                 uint32_t fadeOutMs);
    void Draw();

    // The fade factor of a line at a time: 0..1 in, 1, 1..0 out.
    static float FadeOf(const Line& line, uint32_t now);
    const std::deque<Line>& GetShownLines() const { return m_Shown; }

    int32_t m_bLaidOut;
    int32_t m_bAutoClear;
    int32_t m_bBox;
    K_Color m_BoxColour;
    float m_BoxAlpha;
    float m_Top, m_Left, m_Width, m_Height;
    int32_t m_SlotCount;
    float m_Pitch;
    int32_t m_Alignment;
    float m_Spacing;
    float m_LineHeight;
    FontSetHandle m_pFont;
    uint32_t m_DisplayMs, m_FadeInMs, m_FadeOutMs;
    K_Color m_DefaultColour;

private:
    void AddLine(const K_String& text, const K_Color& colour, uint32_t displayMs, uint32_t fadeInMs,
                 uint32_t fadeOutMs);
    void PlaceLine(Line& line, int32_t index) const;

    std::deque<Line> m_Shown; // oldest first; at most m_SlotCount
};

// The six lists.
extern MessageList gCinematicTitle;
extern MessageList gCinematicText;
extern MessageList gCinematicTextBox;
extern MessageList gChatMessages;
extern MessageList gGameMessages;
extern MessageList gEventMessages;

// Game set-up: each of the six lists initialised with the font and laid out at its place.
void SetUpMessageLists(FontSetHandle font);
// The game frame's lists: in cinematic mode the cinematic text, else the chat, the boxed
// cinematic text and the game messages while that box shows nothing; then the title and the
// event messages.
void DrawMessageLists(int cinematic);
// Every list back to its reset state (the end of a game).
void ResetMessageLists();
