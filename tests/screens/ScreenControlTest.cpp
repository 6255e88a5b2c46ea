/*
 * Checks the behaviour shared by all screen controls through a recording subclass that logs the
 * calls the base operations make on it. Timed moves, fades and scales are stepped with explicit
 * tick values, so no real clock is involved and the logged calls can be compared exactly. Texts
 * are resolved from a small table built in place. The focus outline is captured by swapping
 * entries of the global rasterizer table, which must be put back before the test ends.
 */
#include "screens/ScreenControl.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_TextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screen_control_test {

// A control that records what the base operations call on it.
class RecordingControl : public ScreenControl {
public:
    // Type, dimension and pressed state come from plain fields, so one object can play several
    // kinds of control within a test.
    int32_t GetType() const override { return m_Type; }
    bool Is3D() const override { return m_3D; }
    // Only logged: the position members keep their values, and tests set those directly.
    void SetPosition(float x, float y) override {
        calls.push_back("position " + std::to_string(x) + " " + std::to_string(y));
    }
    void SetPosition3D(const K_Vector3& v) override {
        calls.push_back("position3d " + std::to_string(v.x) + " " + std::to_string(v.z));
    }
    // Stores the size without logging it, so setting up a size adds nothing to the expected calls.
    void SetSize(float w, float h) override {
        m_Width = w;
        m_Height = h;
    }
    void SetAlpha(float a) override { calls.push_back("alpha " + std::to_string(a)); }
    void SetScale(float x, float, float) override { calls.push_back("scale " + std::to_string(x)); }
    void ResetCaret() override { calls.push_back("caret"); }
    bool IsPressed() const override { return m_Pressed; }

    int32_t m_Type = -1;
    bool m_3D = false;
    bool m_Pressed = false;
    std::vector<std::string> calls;
};

TEST(ScreenControlTest, BaseAnswersAndHitTests) {
    ScreenControl base;
    EXPECT_EQ(base.GetType(), -1);
    float x = 0, y = 0, z = 0;
    base.GetScale(&x, &y, &z);
    EXPECT_EQ(x + y + z, 3.0f);
    EXPECT_EQ(base.m_Color.packed, 0xFFFFFFFFu);
    EXPECT_EQ(base.m_HighlightColor.packed, 0xFF808080u);
    EXPECT_EQ(base.m_FocusColor.packed, 0xFFFFFF00u);
    EXPECT_EQ(base.m_TabIndex, -1);
    EXPECT_EQ(base.SpareQuery(), 1);

    RecordingControl control;
    control.SetSize(0.2f, 0.1f);
    // Changing the width alone must hand the current height of 0.1 back to SetSize.
    control.SetWidth(0.4f);
    EXPECT_EQ(control.m_Height, 0.1f);
    control.m_X = 0.25f;
    control.m_Y = 0.5f;
    control.m_Width = 0.25f;
    control.m_Height = 0.125f;
    // The control spans 0.25 to 0.5 by 0.5 to 0.625, and both edges count as hits. These values
    // are exact in binary, so the edge cases do not depend on rounding.
    const struct {
        float x, y;
        bool hit;
    } hits[] = {{0.5f, 0.625f, true},  {0.25f, 0.5f, true}, {0.51f, 0.55f, false},
                {0.3f, 0.63f, false},  {0.24f, 0.55f, false}};
    for (const auto& h : hits) EXPECT_EQ(control.HitTest(h.x, h.y), h.hit) << h.x << " " << h.y;
    // The whole control must lie within the rectangle; one that coincides with it still counts as
    // inside.
    EXPECT_TRUE(control.IsInsideRect(0.25f, 0.5f, 0.5f, 0.625f));
    EXPECT_FALSE(control.IsInsideRect(0.3f, 0.0f, 1.0f, 1.0f));

    const struct {
        int32_t type;
        int button;
    } types[] = {{-1, 0}, {1, 1}, {2, 0}, {13, 1}, {14, 1}, {12, 0}};
    for (const auto& t : types) {
        control.m_Type = t.type;
        EXPECT_EQ(control.IsButton(), t.button) << t.type;
    }
    control.GiveFocus();
    EXPECT_EQ(control.m_Flags & ScreenControl::kFocused, ScreenControl::kFocused);
    // The log holds the caret reset alone, so giving focus moved and rescaled nothing.
    EXPECT_EQ(control.calls, std::vector<std::string>{"caret"});
}

TEST(ScreenControlTest, TimedSteps) {
    RecordingControl control;
    struct Step {
        uint32_t time;
        int done;
        const char* call; // null: none
    };
    // A 0.5 s move from (0, 0) to (0.5, 0.25) started at tick 1000.
    control.m_TimedMove = {1, K_Vector3(0, 0, 0), K_Vector3(0.5f, 0.25f, 0), 0, 500};
    // The start tick of 0 in the move above means not started: the first step takes its own time,
    // 1000, as the start. At 1250 half of the 500 ticks have passed, giving (0.25, 0.125). The
    // step at 1500 applies the end and returns 1; later steps return 0 and touch nothing.
    const Step move[] = {{1000, 0, "position 0.000000 0.000000"},
                         {1250, 0, "position 0.250000 0.125000"},
                         {1500, 1, "position 0.500000 0.250000"},
                         {1600, 0, nullptr}};
    for (const Step& s : move) {
        control.calls.clear();
        EXPECT_EQ(control.StepMove(s.time), s.done) << s.time;
        EXPECT_EQ(control.calls, s.call ? std::vector<std::string>{s.call}
                                        : std::vector<std::string>{})
            << s.time;
    }
    // A zero duration ends at once, applying the end and reporting it.
    control.m_TimedFade = {1, 1.0f, 0.0f, 0, 0};
    control.calls.clear();
    EXPECT_EQ(control.StepFade(700), 1);
    EXPECT_EQ(control.calls, std::vector<std::string>{"alpha 0.000000"});
    EXPECT_EQ(control.m_TimedFade.active, 0u);
    // Scale and rotation move only 3-D controls; a 3-D move goes to the 3-D position.
    control.m_TimedScale = {1, K_Vector3(1, 1, 1), K_Vector3(2, 2, 2), 100, 100};
    control.calls.clear();
    // On a 2-D control the step does nothing but stays pending, which is why the same scale can
    // still finish at tick 200 once the control is 3-D.
    EXPECT_EQ(control.StepScale(150), 0);
    EXPECT_TRUE(control.calls.empty());
    control.m_3D = true;
    EXPECT_EQ(control.StepScale(200), 1);
    control.m_TimedMove = {1, K_Vector3(0, 0, 0), K_Vector3(1, 0, 4), 10, 10};
    EXPECT_EQ(control.StepMove(20), 1);
    EXPECT_EQ(control.calls,
              (std::vector<std::string>{"scale 2.000000", "position3d 1.000000 4.000000"}));
}

TEST(ScreenControlTest, TextsByIdAndCopies) {
    RecordingControl control;
    // The ids are added in an order that differs from the table's, and 9 has no entry. The texts
    // come out in the order of the ids with the missing one left out, so "eight" lands at index 1.
    control.AddTextId(7);
    control.AddTextId(9);
    control.AddTextId(8);
    control.ResolveTexts(nullptr);
    EXPECT_TRUE(control.m_Texts.empty());
    K_TextTable table;
    table.AddEntry({8, K_String("eight")});
    table.AddEntry({7, K_String("seven")});
    control.ResolveTexts(&table);
    ASSERT_EQ(control.m_Texts.size(), 2u);
    EXPECT_STREQ(control.m_Texts[0].GetNarrow(), "seven");
    EXPECT_STREQ(control.m_Texts[1].GetNarrow(), "eight");

    control.m_Name = "ok";
    control.m_LayoutId = 12;
    control.m_Layer = 2;
    control.m_FocusColor = K_Color(0xFF00FF00u);
    RecordingControl copy;
    copy.CopyFrom(control);
    EXPECT_STREQ(copy.m_Name.GetNarrow(), "ok");
    EXPECT_EQ(copy.m_LayoutId, 12u);
    EXPECT_EQ(copy.m_Layer, 2u);
    EXPECT_EQ(copy.m_FocusColor.packed, 0xFF00FF00u);
    // The copy takes the full id list, including 9, which never resolved to a text.
    EXPECT_EQ(copy.m_TextIds, (std::vector<uint32_t>{7, 9, 8}));
    copy.ClearTexts();
    EXPECT_TRUE(copy.m_TextIds.empty() && copy.m_Texts.empty());
}

// The rasterizer slot takes a plain function, so the recorder reaches its output through this
// pointer. It must be set before anything is drawn.
std::vector<float>* g_Strip = nullptr;
RasterResult RecordStrip(const void* vertices, uint32_t count, uint32_t fvf) {
    EXPECT_EQ(fvf, 0x44u);
    const auto* v = static_cast<const float*>(vertices);
    // Each vertex takes five floats, of which only the first two, x and y, are kept.
    for (uint32_t i = 0; i < count; ++i) {
        g_Strip->push_back(v[i * 5]);
        g_Strip->push_back(v[i * 5 + 1]);
    }
    return kRasterOk;
}
// Width and height differ so that a mix-up of the two axes would show in the expected points.
void ScreenSize(uint32_t* w, uint32_t* h) {
    *w = 1000;
    *h = 500;
}

TEST(ScreenControlTest, FocusRectangle) {
    const RasterizerSlots saved = RasterizerFuncTable;
    RasterizerFuncTable.DrawLineStrip = RecordStrip;
    RasterizerFuncTable.GetScreenSize = ScreenSize;
    std::vector<float> strip;
    g_Strip = &strip;
    RecordingControl control;
    control.m_X = 0.1f;
    control.m_Y = 0.2f;
    control.m_Width = 0.5f;
    control.m_Height = 0.5f;
    control.DrawFocus();
    // Five points close the outline, starting at the bottom left: x = 0.1 * 1000 = 100 and y =
    // (0.2 + 0.5) * 500 = 350.
    EXPECT_EQ(strip, (std::vector<float>{100, 350, 600, 350, 600, 100, 100, 100, 100, 350}));
    strip.clear();
    control.m_Pressed = true; // shifted by a thousandth of the screen
    control.DrawFocus();
    // A thousandth is 1 pixel across but only 0.5 down on this 1000 x 500 screen.
    EXPECT_EQ(strip, (std::vector<float>{101, 350.5f, 601, 350.5f, 601, 100.5f, 101, 100.5f,
                                         101, 350.5f}));
    strip.clear();
    control.m_3D = true;
    control.DrawFocus();
    EXPECT_TRUE(strip.empty());
    RasterizerFuncTable = saved;
    g_Strip = nullptr;
}

} // namespace screen_control_test
