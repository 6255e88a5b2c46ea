// The slider on the null rasterizer at 800 x 600: step counts and values, the value following
// the pointer, presses on the thumb and the track, and a drag through the screen.
#include "ControlFixture.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenSlider.h"

#include "formats/LayoutWriter.h"

namespace slider_test {

using namespace control_fixture;

using SliderTest = ControlTest;

TEST_F(SliderTest, StepCountAndValue) {
    ScreenSlider slider;
    slider.SetStepCount(101);
    slider.SetValue(150);
    EXPECT_EQ(slider.GetValue(), 100u);
    slider.SetStepCount(0);
    EXPECT_EQ(slider.GetStepCount(), 1u);
    EXPECT_EQ(slider.GetValue(), 0u);
}

TEST_F(SliderTest, ValueFollowsThePointer) {
    // At x 0.2, width 0.5, travel 0.8: the thumb runs from 0.25 to 0.65.
    ScreenSlider slider;
    slider.m_TravelFraction = 0.8f;
    slider.SetPosition(0.2f, 0.3f);
    slider.SetSize(0.5f, 0.05f);
    slider.SetStepCount(5);
    const struct {
        float x;
        uint32_t value;
    } cases[] = {{0.36f, 1}, {0.7f, 4}, {0.2f, 0}, {0.5f, 3}, {0.25f, 0}, {0.65f, 4}};
    slider.m_Dragging = 1;
    for (const auto& c : cases) {
        slider.OnMouseMove(c.x, 0.0f);
        EXPECT_EQ(slider.GetValue(), c.value) << c.x;
    }
    // Value 1 puts the thumb's centre at 0.25 + 0.1.
    slider.SetValue(1);
    EXPECT_FLOAT_EQ((slider.m_ThumbRect[0] + slider.m_ThumbRect[2]) / 2.0f, 0.35f);
    // Highlighting ends the drag.
    slider.HighlightOn();
    EXPECT_EQ(slider.m_Dragging, 0u);
    slider.OnMouseMove(0.7f, 0.0f);
    EXPECT_EQ(slider.GetValue(), 1u);
}

TEST_F(SliderTest, PressesOnThumbAndTrack) {
    ScreenSlider slider;
    slider.m_ThumbHeight = 0.1f; // sticks out above and below the 0.02-high track
    slider.SetPosition(0.2f, 0.3f);
    slider.SetSize(0.5f, 0.02f);
    slider.SetStepCount(5);
    // Above the track, on the thumb: a drag without moving the value.
    EXPECT_TRUE(slider.HitTest(0.21f, 0.27f));
    EXPECT_EQ(slider.OnMouseDown(0.21f, 0.27f), 1);
    EXPECT_EQ(slider.m_Dragging, 1u);
    EXPECT_EQ(slider.GetValue(), 0u);
    slider.OnMouseUp();
    // On the track: the value jumps to the pointer.
    EXPECT_EQ(slider.OnMouseDown(0.6f, 0.31f), 0);
    EXPECT_EQ(slider.GetValue(), 3u);
    slider.OnMouseUp();
    EXPECT_EQ(slider.OnMouseDown(0.9f, 0.31f), 0); // outside
    EXPECT_EQ(slider.m_Dragging, 0u);
}

TEST_F(SliderTest, DragThroughTheScreenFollowsOffTheControl) {
    const std::string source =
        "version 2\nlist 7\nrecord\ns \"Slider\"\nf 0.2\nf 0.3\nf 0.0005\nf 1\nf 0\nf 0\nf 0\n"
        "f 0.5\nf 0.05\nu 6\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n"
        "u 1\nu 0\nf 0.8\nu 0\nf 0.02\nf 0.05\nf 0\ns \"\"\ns \"\"\ns \"\"\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    ASSERT_EQ(screen.Load(file, K_String("Slider.ksr")), 1);
    auto* slider = dynamic_cast<ScreenSlider*>(screen.FindControl(6));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetStepCount(), 1u); // a stored 0 is one step
    slider->SetStepCount(5);
    static int s_Dragged = 0;
    s_Dragged = 0;
    screen.m_Callbacks[kScreenSliderDragged].control = [](ScreenControl*, K_Screen*) { ++s_Dragged; };
    screen.ShowAllControls();
    screen.EnableAllControls();
    screen.OnLeftDown(0.36f, 0.32f, 0);
    EXPECT_EQ(slider->GetValue(), 1u);
    screen.TrackMouseAt(0.9f, 0.9f, 0); // far off the control, still dragging
    EXPECT_EQ(slider->GetValue(), 4u);
    EXPECT_GE(s_Dragged, 1);
    screen.OnLeftUp(0.9f, 0.9f, 0);
    screen.TrackMouseAt(0.25f, 0.32f, 0);
    EXPECT_EQ(slider->GetValue(), 4u);
    SetScreenControlTypes(previous);
}

} // namespace slider_test
