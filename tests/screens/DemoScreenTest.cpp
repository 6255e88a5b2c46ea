// The demo screen built from content/demo by the data tool, loaded through the screen manager
// on the null rasterizer at 800 x 600 (a stand-in font under the demo font's name, plain
// controls for the 3-D kinds, which need the interface's model system) and driven by a short script of input: typing into the
// edit box, Tab between controls, a choice from the combo box, a click on the item list and the
// button's tooltip fading in.
#include "ControlFixture.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenItemList.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenTooltip.h"

#include "K_Input/K_Input.h"
#include "k_standard/K_TextTable.h"
#include "support/RunCommand.h"

namespace demo_screen_test {

using namespace control_fixture;

class StandIn : public ScreenControl {
public:
    explicit StandIn(int32_t type) : m_Type(type) {}
    int32_t GetType() const override { return m_Type; }
    bool Is3D() const override { return m_Type >= 11; }
    int32_t m_Type;
};

class DemoTypes : public ScreenControlSet {
public:
    ScreenControl* Create(int32_t type) override {
        ScreenControl* control = type >= 11 ? nullptr : ScreenControlSet::Create(type);
        return control ? control : new StandIn(type);
    }
    int ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                   const ScreenLoadContext& context) override {
        if (dynamic_cast<StandIn*>(&control)) return 1;
        return ScreenControlSet::ReadRecord(control, record, at, context);
    }
    const K_String* GetTargetName(ScreenControl& control) override {
        return dynamic_cast<StandIn*>(&control) ? nullptr : ScreenControlSet::GetTargetName(control);
    }
    void Attach(ScreenControl& control, ScreenControl* target) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::Attach(control, target);
    }
    void StartEffect(ScreenControl& control, ParticleSystemPool& pool) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::StartEffect(control, pool);
    }
    void StopEffect(ScreenControl& control) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::StopEffect(control);
    }
    void ReleaseEffect(ScreenControl& control) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::ReleaseEffect(control);
    }
};

// Printable ASCII, 6 pixels a character (the space 4) at 12 pixels.
FontSource AsciiFont() {
    FontSourceFont font;
    font.pixelHeight = 12;
    font.glyphTextureHeight = 12.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Ascii_0.tga"));
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
        const float width = c == 0x20 ? 4.0f : 6.0f;
        font.glyphs.push_back({0, c, width, width / 256.0f, 0.0f, 0.0f});
    }
    FontSource set;
    set.letterSpacing = 0.0025f;
    set.lineSpacing = 0.01f;
    set.fonts.push_back(font);
    return set;
}

std::string Narrow(const K_String& text) {
    return text.GetNarrow() ? text.GetNarrow() : "";
}

class DemoScreenTest : public ControlTest {};

TEST_F(DemoScreenTest, TakesAScriptOfInput) {
    const std::string kdata = KDATA_PATH;
    const std::string demo = KAIDOMAR_DEMO_INTERFACE_DIR;
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " layout build " + demo + "/DemoScreen.ksr.src " +
                                             m_Dir.Native("DemoScreen.ksr")));
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " text build " + demo + "/DemoScreen.ktE.txt " +
                                             m_Dir.Native("DemoScreen.ktE") + " >/dev/null"));
    const std::vector<uint8_t> font = FontWriter::Build(AsciiFont());
    m_Dir.WriteFile("DejaVuSans.kfr", std::string(font.begin(), font.end()));
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E');
    DemoTypes types;
    ScreenControlTypes* previous = SetScreenControlTypes(&types);
    K_String path;
    path.SetWide(m_Dir.Engine("DemoScreen.ksr").c_str());
    ScreenHandle handle = LoadScreen(path);
    ASSERT_NE(handle, nullptr);
    K_Screen& screen = *GetScreen(handle);
    auto* edit = dynamic_cast<ScreenEditBox*>(screen.FindControl(103));
    auto* combo = dynamic_cast<ScreenComboBox*>(screen.FindControl(105));
    auto* items = dynamic_cast<ScreenItemList*>(screen.FindControl(108));
    auto* tip = dynamic_cast<ScreenTooltip*>(screen.FindElement(0));
    ASSERT_TRUE(edit && combo && items && tip);
    EXPECT_EQ(combo->GetItemCount(), 3u);
    EXPECT_EQ(items->GetItemCount(), 3u);
    screen.ShowAllControls();
    screen.EnableAllControls();
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    screen.m_OnEditChanged.control = [](ScreenControl*, K_Screen*) { s_Calls.push_back("edit"); };
    screen.m_Callbacks[kScreenDropDownClosed].control = [](ScreenControl*, K_Screen*) { s_Calls.push_back("closed"); };
    screen.m_Callbacks[kScreenItemListClicked].control = [](ScreenControl*, K_Screen*) { s_Calls.push_back("item"); };
    screen.m_Callbacks[kScreenTooltipShown].tooltip = [](ScreenElement*, ScreenControl*, K_Screen*) {
        s_Calls.push_back("tip");
    };

    // Typing into the edit box, then a Backspace.
    screen.OnLeftDown(0.1f, 0.27f, 0);
    screen.OnLeftUp(0.1f, 0.27f, 0);
    ASSERT_EQ(screen.m_pFocused, edit);
    for (char c : std::string("Rice 42")) screen.OnCharacter(uint16_t(c));
    screen.OnBackspace(0);
    EXPECT_EQ(Narrow(edit->GetText()), "Rice 4");
    screen.Update(100, 0);
    // Tab to the list box (tab index 3) and back.
    screen.OnTab(0);
    EXPECT_EQ(screen.m_pFocused, screen.FindControl(104));
    screen.OnTab(kModShift);
    EXPECT_EQ(screen.m_pFocused, edit);
    // The combo box opens on a click; a release on its third row takes "Hard".
    screen.OnLeftDown(0.8f, 0.27f, 0);
    screen.OnLeftUp(0.8f, 0.27f, 0);
    EXPECT_TRUE(combo->IsOpen());
    screen.Update(200, 0);
    screen.OnLeftDown(0.8f, 0.44f, 0);
    screen.OnLeftUp(0.8f, 0.44f, 0);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(Narrow(combo->m_Text.GetText()), "Hard");
    // The item list's second item, under the first.
    screen.OnLeftDown(0.75f, 0.5f, 0);
    screen.OnLeftUp(0.75f, 0.5f, 0);
    EXPECT_EQ(items->GetSelection(), 1);
    // Resting on the button: its tooltip waits half a second and fades in over 150 ms.
    screen.TrackMouseAt(0.5f, 0.09f, 0);
    screen.Update(1000, 0);
    EXPECT_FALSE(tip->IsVisible());
    screen.Update(1500, 0);
    screen.Update(1650, 0);
    EXPECT_EQ(tip->GetState(), uint32_t(ScreenTooltip::kShown));
    ASSERT_EQ(tip->m_Lines.size(), 1u);
    EXPECT_EQ(Narrow(tip->m_Lines[0].GetText()), "A tip");
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"edit", "edit", "edit", "edit", "edit", "edit", "edit", "edit",
                                                  "closed", "item", "tip"}));
    ReleaseScreen(handle);
    SetScreenControlTypes(previous);
    K_SetTextTableLanguage(language);
}

} // namespace demo_screen_test
