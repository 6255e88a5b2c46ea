// The on-screen message lists: the six lists' places, a line's fade times on the interface
// clock, the oldest line pushed out of a full list, auto-clear's shortened display and the word
// wrap at blanks, measured with a fixture font on an 800 x 600 screen.
#include "interface/MessageList.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/FontWriter.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "screens/K_Font.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace message_list_test {

void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}

K_String Text(const char* text) {
    K_String out;
    out.SetNarrow(text);
    return out;
}

class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        m_pPrevious = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(1000);
        gRealTimeClock.GetTime();
    }
    void TearDown() override {
        ResetMessageLists();
        ClearFontSets();
        RasterizerFuncTable = m_Saved;
        Rasterizer::Shutdown();
        platform::SetClockSource(m_pPrevious);
    }
    // 'A' 7 pixels wide and the blank 4, at 12, 16 and 24 pixels, letter spacing 2 pixels.
    FontSetHandle Font() {
        FontSource set;
        set.letterSpacing = 0.0025f;
        for (uint32_t height : {12u, 16u, 24u}) {
            FontSourceFont font;
            font.pixelHeight = height;
            font.glyphTextureHeight = float(height) / 256.0f;
            font.pageNames.push_back(FontWriter::StoredName("Fixture" + std::to_string(height) + "_0.tga"));
            font.glyphs.push_back({0, 0x20, 4, 4.0f / 256.0f, 0.0f, 0.0f});
            font.glyphs.push_back({0, 0x41, 7, 7.0f / 256.0f, 4.0f / 256.0f, 0.0f});
            set.fonts.push_back(font);
        }
        const std::vector<uint8_t> bytes = FontWriter::Build(set);
        m_Dir.WriteFile("fixture.kfr", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("fixture.kfr").c_str());
        return LoadFontSet(path);
    }
    uint32_t Now() { return uint32_t(gRealTimeClock.GetTime()); }
    static std::vector<std::string> Lines(const MessageList& list) {
        std::vector<std::string> out;
        for (const MessageList::Line& line : list.GetShownLines())
            out.push_back(line.m_Text.GetText().GetNarrow() ? line.m_Text.GetText().GetNarrow() : "");
        return out;
    }

    testing_support::TempDir m_Dir;
    RasterizerSlots m_Saved{};
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
};

TEST_F(MessageListTest, TheSixListsTakeTheirPlacesAndLineCounts) {
    SetUpMessageLists(nullptr);
    const struct {
        const MessageList* list;
        int32_t lines, alignment, box;
    } cases[] = {{&gCinematicTitle, 3, 1, 0},  {&gCinematicText, 3, 1, 0}, {&gCinematicTextBox, 3, 1, 1},
                 {&gChatMessages, 21, 0, 0},   {&gGameMessages, 13, 1, 0}, {&gEventMessages, 17, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.list->m_bLaidOut, 1);
        EXPECT_EQ(c.list->m_SlotCount, c.lines);
        EXPECT_EQ(c.list->m_Alignment, c.alignment);
        EXPECT_EQ(c.list->m_bBox, c.box);
        EXPECT_EQ(c.list->m_DisplayMs, 10000u);
    }
    // Before its layout a list takes nothing.
    MessageList unlaid;
    unlaid.Init(nullptr, 0.002f);
    unlaid.AddMessage(Text("lost"));
    EXPECT_EQ(unlaid.GetLineCount(), 0u);
}

TEST_F(MessageListTest, ALineFadesInStaysFadesOutAndGoesAndAFullListDropsItsOldest) {
    SetUpMessageLists(nullptr);
    const uint32_t t = Now();
    gGameMessages.AddMessage(Text("first"));
    ASSERT_EQ(gGameMessages.GetLineCount(), 1u);
    const MessageList::Line& line = gGameMessages.GetShownLines().front();
    const struct {
        uint32_t at;
        float fade;
    } fades[] = {{0, 0.0f}, {100, 0.5f}, {200, 1.0f}, {5000, 1.0f}, {10200, 1.0f}, {10300, 0.5f}};
    for (const auto& f : fades) EXPECT_FLOAT_EQ(MessageList::FadeOf(line, t + f.at), f.fade) << f.at;
    // Thirteen more lines: the fourteenth pushes the first out at once.
    for (int i = 0; i < 13; ++i) gGameMessages.AddMessage(Text(("line " + std::to_string(i)).c_str()));
    EXPECT_EQ(gGameMessages.GetLineCount(), 13u);
    EXPECT_EQ(Lines(gGameMessages).front(), "line 0");
    // Drawn after their end the lines are gone.
    m_Clock.Advance(10400);
    gGameMessages.Draw();
    EXPECT_EQ(gGameMessages.GetLineCount(), 0u);
    // With auto-clear a text clears the list, and 300 ms of display with a 200 ms fade-out
    // leave none.
    gChatMessages.AddMessage(Text("old"));
    gChatMessages.SetAutoClear(1);
    gChatMessages.SetFade(200, 200);
    gChatMessages.AddTimedMessage(Text("new"), 300);
    ASSERT_EQ(Lines(gChatMessages), std::vector<std::string>{"new"});
    const MessageList::Line& cleared = gChatMessages.GetShownLines().front();
    EXPECT_EQ(cleared.m_FadeOutStart, cleared.m_FadeInEnd);
}

TEST_F(MessageListTest, LongTextIsCutAtBlanks) {
    FontSetHandle font = Font();
    ASSERT_NE(font, nullptr);
    // 70 pixels wide: three 'A's with their spacing take 27, two words and a blank 58.
    MessageList list;
    list.Init(font, 0.0f);
    list.SetLayout(0.0f, 0.0f, 70.0f / 800.0f, 0.5f, 16.0f / 600.0f);
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"AAA AAA", {"AAA AAA"}},
        {"AAA AAA AAA", {"AAA AAA", "AAA"}},
        {"AAAAAAAAAA", {"AAAAAAAAAA"}},             // one word wider than the list stays whole
        {"AAAAAAAAAA AAA", {"AAAAAAAAAA", "AAA"}},   // cut at its first blank
        {"AAA AAA AAA AAA AAA", {"AAA AAA", "AAA AAA", "AAA"}},
    };
    for (const auto& c : cases) {
        list.Clear();
        list.AddMessage(Text(c.text));
        EXPECT_EQ(Lines(list), c.lines) << c.text;
    }
}

} // namespace message_list_test
