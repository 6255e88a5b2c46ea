#pragma once
// The credits (layout 51): the lines of a credits text table scroll up the screen, headings
// ("^" lines) larger, each line fading in at the bottom and out at the top; the screen returns
// to the main menu when the last line has passed the top, or at Escape. Opened from the options
// hub and when a level script rolls the credits. Main thread only.
#include "k_standard/K_Color.h"
#include "screens/ScreenManager.h"
#include "screens/UiText.h"

#include <cstdint>
#include <vector>

// Lines of text moving up through an area of the screen at a fixed speed.
class CreditsScroller {
public:
    struct Line {
        UiText m_Text;
        float m_Height = 0.0f; // fraction of the screen height
        float m_Alpha = 0.0f;  // from the last step
        int m_Visible = 0;
    };
    void Reset();
    void AddLine(const K_String& text, float height);
    // One step at tick t: places the visible lines and their alpha, then moves the text up by the
    // time since the last step (nothing on the first). 0 once the whole text is above the area.
    int Step(uint32_t t);
    void Draw();

    float m_Top = 0.0f, m_Left = 0.0f, m_Width = 1.0f, m_AreaHeight = 1.0f;
    int32_t m_Alignment = 3;
    float m_LineGap = 0.02f;
    float m_TextTop = 1.0f;
    float m_Speed = 0.0f; // area heights per ms
    uint32_t m_LastTick = 0;
    FontSetHandle m_Font = nullptr;
    K_Color m_Colour;
    std::vector<Line> m_Lines;
};

namespace CreditsScreen {

void Build();
ScreenHandle GetScreen();
// The expansion's table ("EMFL_Credits") in place of the base game's ("Credits").
void SetExpansion(int expansion);
// Set when the credits replaced the music playlist: closing them brings the default one back.
void SetMusicFlag(int on);
// The scroller set up as the show does and the table's lines added.
void Start();
CreditsScroller& GetScroller();
int Close();

} // namespace CreditsScreen
