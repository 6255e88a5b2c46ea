// The 3-D model control and model button on the null rasterizer: placement in the camera's
// frame, hit boxes and the pick ray, colours and alpha, timed moves, turns, scales and fades
// through the screen, the button's glides, and both read from layout bytes.
#include "Screen3DFixture.h"

#include "K_Rasterizer/Rasterizer.h"
#include "formats/LayoutWriter.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenModel.h"
#include "screens/ScreenModelButton.h"
#include "support/FlatControlSet.h"

#include <cmath>
#include <string>

namespace screen_model_test {

using namespace screen3d_fixture;

using ScreenModelTest = Screen3DTest;

void ExpectNear(const K_Vector3& a, const K_Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The pixel of a world point as fractions of the 1024 x 768 screen.
void ScreenPoint(const K_Vector3& world, float* fx, float* fy) {
    int x = 0, y = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&world, &x, &y), 1);
    *fx = (float(x) + 0.5f) / 1024.0f;
    *fy = (float(y) + 0.5f) / 768.0f;
}

TEST_F(ScreenModelTest, PositionsAreInTheCameraFrame) {
    const struct {
        K_Vector3 eye, target;
    } cameras[] = {{K_Vector3(0, -10, 0), K_Vector3(0, 0, 0)},
                   {K_Vector3(5, 5, 5), K_Vector3(0, 0, 1)},
                   {K_Vector3(-3, 2, 1), K_Vector3(-3, -8, 1)}};
    for (const auto& c : cameras) {
        Look(c.eye, c.target);
        K_Vector3 forward = c.target - c.eye;
        forward.Normalize();
        ScreenModel model;
        model.SetPosition3D(K_Vector3(0, 10, 0)); // ten straight ahead, whatever the direction
        K_Vector3 at;
        model.GetWorldPosition(&at);
        ExpectNear(at, c.eye + forward * 10.0f, "ahead");
        // x to the right and z up, both across the view.
        const UiView& view = GetUiView();
        EXPECT_NEAR(DotProduct(view.m_Right, forward), 0.0f, 1e-5f);
        EXPECT_NEAR(DotProduct(view.m_Up, forward), 0.0f, 1e-5f);
        EXPECT_GT(view.m_Up.z, 0.0f);
        model.SetPosition3D(K_Vector3(2, 10, 1));
        model.GetWorldPosition(&at);
        ExpectNear(at, c.eye + forward * 10.0f + view.m_Right * 2.0f + view.m_Up, "aside");
        // The frame's rotation turns a model's x, y and z onto right, forward and up.
        const K_Matrix frame(view.m_Rotation);
        ExpectNear(K_Vector3(frame.m[0][0], frame.m[0][1], frame.m[0][2]), view.m_Right, "x");
        ExpectNear(K_Vector3(frame.m[1][0], frame.m[1][1], frame.m[1][2]), forward, "y");
        ExpectNear(K_Vector3(frame.m[2][0], frame.m[2][1], frame.m[2][2]), view.m_Up, "z");
    }
}

TEST_F(ScreenModelTest, HitBoxesTakeThePickRay) {
    ScreenModel model;
    Load(model.m_Element, "hit.mdf");
    model.SetPosition3D(K_Vector3(0, 10, 0)); // the model's origin at the world origin
    EXPECT_EQ(model.m_Element.GetHitBoxCount(), 2);
    EXPECT_TRUE(model.HitTest(0.5f, 0.5f));
    EXPECT_FALSE(model.HitTest(0.05f, 0.05f));
    EXPECT_TRUE(model.IsInFrustum(Rasterizer::GetViewVolume()));
    ScreenRay ray{K_Vector3(0, -10, 0), K_Vector3(0, 1, 0)};
    K_Vector3 hit;
    ASSERT_TRUE(model.IntersectRay(ray, &hit));
    EXPECT_NEAR(hit.y, -0.5f, 1e-4f); // the front face of the unit cube

    // The hand's box rides on its joint: the pointer over its world centre hits it, and the
    // scale stretches the model away from its origin.
    K_OrientedBox body, hand;
    ASSERT_EQ(model.m_Element.GetHitBox(0, body), 1);
    ASSERT_EQ(model.m_Element.GetHitBox(1, hand), 1);
    const float reach = (hand.m_Centre - body.m_Centre).Length();
    EXPECT_GT(reach, 1.0f);
    float fx = 0, fy = 0;
    ScreenPoint(hand.m_Centre, &fx, &fy);
    EXPECT_TRUE(model.HitTest(fx, fy));
    model.SetScale(2, 2, 2);
    ASSERT_EQ(model.m_Element.GetHitBox(1, hand), 1);
    EXPECT_NEAR((hand.m_Centre - body.m_Centre).Length(), 2.0f * reach, 1e-4f);
    EXPECT_NEAR(hand.m_HalfExtents.x, 0.5f, 1e-5f);
    model.SetPosition3D(K_Vector3(0, -30, 0)); // behind the eye
    EXPECT_FALSE(model.IsInFrustum(Rasterizer::GetViewVolume()));
}

TEST_F(ScreenModelTest, WithoutHitBoxesOrModelNothingIsHit) {
    ScreenModel plain;
    Load(plain.m_Element, "plain.mdf");
    ScreenModel missing;
    EXPECT_EQ(missing.m_Element.Load(&m_Models, Path("missing.mdf"), 0), 0);
    ScreenModel none;
    EXPECT_EQ(none.m_Element.Load(&m_Models, Path("hit.mdf"), -1), 0);
    EXPECT_EQ(none.m_Element.Load(nullptr, Path("hit.mdf"), 0), 0);
    for (ScreenModel* model : {&plain, &missing, &none}) {
        model->SetPosition3D(K_Vector3(0, 10, 0));
        EXPECT_FALSE(model->HitTest(0.5f, 0.5f));
        EXPECT_FALSE(model->IsInFrustum(Rasterizer::GetViewVolume()));
        model->Update(100); // draws nothing, without failing
    }
    EXPECT_EQ(missing.m_Element.HasModel(), 0);
    EXPECT_EQ(plain.m_Element.HasModel(), 1);
}

TEST_F(ScreenModelTest, ColoursHighlightAndAlpha) {
    const K_Color normal(0xFF102030u), light(0xFFFFFF00u), focus(0xFF00FF00u);
    ScreenModel model;
    model.m_Element.m_Blend = 0;
    model.SetColor(normal);
    model.SetHighlightColor(light);
    model.SetFocusColor(focus);
    EXPECT_EQ(model.m_Element.m_Tint.packed, normal.packed);
    model.HighlightOn();
    EXPECT_EQ(model.m_Element.m_Tint.packed, light.packed);
    model.SetColor(K_Color(0xFF000000u)); // stored, not shown while highlighted
    EXPECT_EQ(model.m_Element.m_Tint.packed, light.packed);
    model.SetAlpha(0.5f); // the highlight colour at half alpha
    EXPECT_EQ(model.m_Element.m_Tint.packed, 0x7FFFFF00u);
    EXPECT_EQ(model.m_Element.m_Blend, 0u);
    model.HighlightOff();
    EXPECT_EQ(model.m_Element.m_Tint.packed, 0xFF000000u);
    model.ShowHoverLook();
    EXPECT_EQ(model.m_Element.m_Tint.packed, focus.packed);
    model.HideHoverLook();
    EXPECT_EQ(model.m_Element.m_Tint.packed, 0xFF000000u);
}

TEST_F(ScreenModelTest, ButtonGlidesAndReverses) {
    ScreenModelButton button;
    button.SetPosition3D(K_Vector3(1, 10, 0));
    button.m_PressOffset = K_Vector3(0, 2, 0);
    const K_Vector3 home(1, 10, 0);
    // Pressed, first update at 5000; released after the update at 5400 (0.4 of the way): the
    // glide back starts from there (start 4800) and is home at 5800.
    const struct {
        uint32_t time;
        float along; // of the offset, after the update
        uint32_t gliding;
        char then; // r release, p press, - nothing
    } steps[] = {{5000, 0.0f, 1, '-'}, {5200, 0.2f, 1, '-'}, {5400, 0.4f, 1, 'r'},
                 {5400, 0.4f, 1, '-'}, {5600, 0.2f, 1, '-'}, {5799, 0.001f, 1, '-'},
                 {5800, 0.0f, 0, 'p'}, {6000, 0.0f, 1, '-'}, {7000, 1.0f, 0, '-'},
                 {7500, 1.0f, 0, '-'}};
    button.Press();
    for (const auto& s : steps) {
        button.Update(s.time);
        ExpectNear(button.m_Element.m_Position, home + button.m_PressOffset * s.along, "glide");
        EXPECT_EQ(button.m_Gliding, s.gliding) << s.time;
        if (s.then == 'p') button.Press();
        if (s.then == 'r') {
            button.Release();
            EXPECT_EQ(button.m_GlideStart, 4800u);
        }
    }
    EXPECT_TRUE(button.IsPressed());

    // A reversal early in a glide that began near time 0 mirrors its start below 0: the times
    // wrap and the glide still runs from where the model is.
    ScreenModelButton early;
    early.m_PressOffset = K_Vector3(0, 1, 0);
    early.Press();
    early.Update(100);
    early.Update(300);
    early.Release();
    early.Update(300);
    EXPECT_NEAR(early.m_Element.m_Position.y, 0.2f, 1e-5f);
    early.Update(400);
    EXPECT_NEAR(early.m_Element.m_Position.y, 0.1f, 1e-5f);
    early.Update(500);
    EXPECT_EQ(early.m_Gliding, 0u);
    EXPECT_EQ(early.m_Element.m_Position.y, 0.0f);
}

TEST_F(ScreenModelTest, ButtonModesAndHoverBit) {
    ScreenModelButton still;
    still.m_GlideEnabled = 0;
    still.Press();
    still.Update(1000);
    EXPECT_TRUE(still.IsPressed());
    EXPECT_EQ(still.m_Gliding, 0u);
    EXPECT_EQ(still.m_Element.m_Position, K_Vector3());

    ScreenModelButton toggle;
    toggle.m_ToggleMode = 1;
    EXPECT_TRUE(toggle.IsToggle());
    toggle.Press();
    EXPECT_FALSE(toggle.IsPressed());
    EXPECT_EQ(toggle.m_Gliding, 0u);
    toggle.Toggle();
    EXPECT_EQ(toggle.m_ToggleState, 1u);
    EXPECT_FALSE(toggle.IsPressed());
    toggle.Update(100);
    toggle.Update(1100);
    ExpectNear(toggle.m_Element.m_Position, toggle.m_PressOffset, "on");
    toggle.Toggle();
    toggle.Update(1200);
    toggle.Update(2200);
    ExpectNear(toggle.m_Element.m_Position, K_Vector3(), "off");

    ScreenModelButton hover;
    hover.m_Flags = ScreenControl::kShown | ScreenControl::kEnabled | ScreenControl::kHighlighted;
    hover.ShowHoverLook();
    EXPECT_EQ(hover.m_Flags & ScreenModelButton::kHoverShown, ScreenModelButton::kHoverShown);
    hover.HideHoverLook();
    EXPECT_EQ(hover.m_Flags, ScreenControl::kShown | ScreenControl::kEnabled | ScreenControl::kHighlighted);
    EXPECT_TRUE(hover.IsClickable());
    hover.m_HoverLook = 0;
    EXPECT_FALSE(hover.IsClickable());
}

// The base record of a 3-D control at (x, y, z) with the layout id given.
std::string Base(const char* name, const char* x, const char* y, const char* z, int id) {
    return std::string("record\ns \"") + name + "\"\nf " + x + "\nf " + y + "\nf " + z +
           "\nf 1\nf 0\nf 0\nf 0\nf 0\nf 0\nu " + std::to_string(id) +
           "\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n";
}

TEST_F(ScreenModelTest, ReadFromLayoutAndAnimatedByTheScreen) {
    m_Models.Shutdown();
    ASSERT_TRUE(InitUi(m_Folder)); // the interface model system on the fixture's folder
    const std::string source = "version 2\nlist 11\n" + Base("Model", "0", "10", "0", 1) +
                               "f 1\nf 1\nf 1\nu 0\ns \"hit.mdf\"\n"
                               "list 13\n" + Base("Button", "2", "10", "0", 2) +
                               "f 1\nf 1\nf 1\nu 1\ns \"plain.mdf\"\n"
                               "u 1\nf 0\nf 0.25\nf 0\nu 1\nu 1\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    K_Screen screen;
    ASSERT_EQ(screen.Load(file, Path("Menu.ksr")), 1);
    auto* model = dynamic_cast<ScreenModel*>(screen.FindControl(1));
    auto* button = dynamic_cast<ScreenModelButton*>(screen.FindControl(2));
    ASSERT_TRUE(model && button);
    EXPECT_EQ(model->m_Element.HasModel(), 1);
    EXPECT_EQ(model->m_Element.m_Blend, 0u);
    ExpectNear(model->m_Element.m_Position, K_Vector3(0, 10, 0), "read");
    EXPECT_EQ(button->m_Element.HasModel(), 1);
    ExpectNear(button->m_PressOffset, K_Vector3(0, 0.25f, 0), "offset");
    EXPECT_EQ(button->m_ToggleMode, 1u);
    EXPECT_EQ(FindModelBone(model, K_String("hand")), 2);
    EXPECT_EQ(FindModelBone(model, K_String("tail")), -1);
    // A control set may give the model types to controls of its own: they have no bones.
    for (int32_t type : {11, 14}) {
        flat_control_set::StandIn other(type);
        FollowedModel followed;
        EXPECT_EQ(FindModelBone(&other, K_String("hand")), -1) << type;
        EXPECT_EQ(ReadFollowedModel(&other, 2, &followed), 0) << type;
    }

    // The screen's timed operations over one second, stepped by its draw pass.
    ScreenControlHandle handle = screen.FindControlHandle(1);
    screen.MoveControl(handle, K_Vector3(0, 10, 0), K_Vector3(4, 10, 2), 1.0f);
    screen.ScaleControl(handle, K_Vector3(1, 1, 1), K_Vector3(3, 3, 3), 1.0f);
    screen.RotateControl(handle, K_Quaternion(), K_Quaternion(0, 0, 1, 3.14159265f), 1.0f);
    screen.FadeControl(handle, 1.0f, 0.0f, 1.0f);
    screen.ShowAllControls();
    screen.Update(1000, 0);
    screen.Update(1500, 0);
    ExpectNear(model->m_Element.m_Position, K_Vector3(2, 10, 1), "half way");
    ExpectNear(model->m_Element.m_Scale, K_Vector3(2, 2, 2), "half scale");
    EXPECT_NEAR(model->m_Element.m_Rotation.w, std::cos(3.14159265f / 4.0f), 1e-4f);
    EXPECT_NEAR(model->m_Element.m_Tint.a, 0.5f, 0.01f);
    screen.Update(2000, 0);
    ExpectNear(model->m_Element.m_Position, K_Vector3(4, 10, 2), "there");
    EXPECT_EQ(model->m_Element.m_Tint.a, 0.0f);

    // A copy of the screen loads its own models and keeps the button's settings.
    K_Screen copy;
    copy.CopyFrom(screen);
    auto* copied = dynamic_cast<ScreenModelButton*>(copy.FindControl(2));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->m_Element.HasModel(), 1);
    EXPECT_EQ(copied->m_ToggleMode, 1u);
    ExpectNear(copied->m_PressOffset, K_Vector3(0, 0.25f, 0), "copied offset");
    copy.Clear();
    screen.Clear();
    ShutdownUi();
}

TEST_F(ScreenModelTest, ClickedThroughTheScreen) {
    m_Models.Shutdown();
    ASSERT_TRUE(InitUi(m_Folder));
    const std::string source = "version 2\nlist 13\n" + Base("Button", "0", "10", "0", 1) +
                               "f 1\nf 1\nf 1\nu 1\ns \"hit.mdf\"\nu 1\nf 0\nf 0.5\nf 0\nu 1\nu 0\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    K_Screen screen;
    ASSERT_EQ(screen.Load(file, Path("Menu.ksr")), 1);
    static std::string s_Calls;
    s_Calls.clear();
    screen.m_Callbacks[kScreenPressed].control = [](ScreenControl*, K_Screen*) { s_Calls += 'p'; };
    screen.m_Callbacks[kScreenReleased].control = [](ScreenControl*, K_Screen*) { s_Calls += 'r'; };
    screen.m_Callbacks[kScreenClicked].control = [](ScreenControl*, K_Screen*) { s_Calls += 'c'; };
    screen.ShowAllControls();
    screen.EnableAllControls();
    auto* button = dynamic_cast<ScreenModelButton*>(screen.FindControl(1));
    ASSERT_NE(button, nullptr);
    screen.OnLeftDown(0.05f, 0.05f, 0); // beside the model: nothing
    EXPECT_FALSE(button->IsPressed());
    screen.OnLeftDown(0.5f, 0.5f, 0);
    EXPECT_TRUE(button->IsPressed());
    screen.Update(1000, 0);
    screen.Update(1500, 0);
    ExpectNear(button->m_Element.m_Position, K_Vector3(0, 10.25f, 0), "half way back");
    screen.OnLeftUp(0.5f, 0.5f, 0);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(s_Calls, "prc");
    screen.Clear();
    ShutdownUi();
}

} // namespace screen_model_test
