/*
 * Loads layouts into a K_Screen, shows, updates and copies its controls, and compares the result
 * with lines that the test parts write to one shared log. The fixture puts its own size query and
 * triangle draw into the rasterizer's function table, so a line such as "draw 2" marks a flush of
 * two quads, while the recording controls add lines for their own calls. A test empties the log
 * with Taken() before the step it examines and then compares the whole sequence, so a missing,
 * extra or misplaced call fails it. The screen size, the log and the installed control types
 * outlive a test, which is why SetUp and TearDown set them back. A derived fixture further down
 * loads a mix of control types for the 3-D pass, edit boxes, links and copying.
 */
#include "screens/K_Screen.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Refusal.h"
#include "ScreenTestControls.h"

#include <gtest/gtest.h>

#include <deque>

namespace k_screen_test {

using namespace screen_test;

// The size that ScreenSize reports. It is shared by the tests, and one of them widens it to 1024,
// so SetUp puts 800 by 600 back.
uint32_t g_Width = 800, g_Height = 600;
void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = g_Width;
    *height = g_Height;
}
// A sprite is a quad of four vertices, so the count is logged in sprites: a flush of 8 vertices
// gives "draw 2". The batch size is what lets the tests see where the queue was flushed.
RasterResult Draw(const void*, uint32_t vertexCount, uint32_t, const uint16_t*, uint32_t) {
    Log().push_back("draw " + std::to_string(vertexCount / 4));
    return kRasterOk;
}

// The move and fade callbacks log the control's name, so that a test sees both that the end was
// reported and where in the pass it came.
void OnMoved(ScreenControl* control, K_Screen*) { Log().push_back("moved " + NameOf(control)); }
void OnFaded(ScreenControl* control, K_Screen*) { Log().push_back("faded " + NameOf(control)); }
// These two fit the callback slots that take a time. Logging the time shows that the value given
// to Update reaches them.
void Before(uint32_t time, K_Screen*) { Log().push_back("before " + std::to_string(time)); }
void After(uint32_t time, K_Screen*) { Log().push_back("after " + std::to_string(time)); }

// A screen on the null rasterizer whose draws and screen size the test controls, with the test
// control types installed.
class ScreenTest : public ::testing::Test {
protected:
    // Brings up the rasterizer before the table entries are replaced, so that nothing Init does to
    // the table can undo the replacements. The log is emptied last, which drops lines written
    // during the set-up.
    void SetUp() override {
        DisplayModeSettings settings{};
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        RasterizerFuncTable.DrawIndexedTriangleList = Draw;
        g_Width = 800;
        g_Height = 600;
        SetScreenMaterial(&m_Material);
        // The types installed before are kept so that TearDown can put them back; m_Types goes
        // away with the fixture and must not stay installed.
        m_Previous = SetScreenControlTypes(&m_Types);
        Log().clear();
    }
    // The screen is a member and is destroyed only after TearDown, so it is emptied here first,
    // while the control types and the rasterizer it worked with are still in place. The material
    // pointer is reset because it points into this fixture.
    void TearDown() override {
        m_Screen.Clear();
        SetScreenControlTypes(m_Previous);
        SetScreenMaterial(nullptr);
        Rasterizer::Shutdown();
        Log().clear();
    }
    // Loads a layout of buttons (type 1) and labels (type 2).
    int Load(const std::vector<Place>& buttons, const std::vector<Place>& labels = {},
             std::vector<LayoutRecord> tooltips = {}, uint32_t version = 1) {
        // The layout is written to bytes and loaded from them, so tests that use this helper pass
        // through the file reader as well. The result is the screen's own, to be tested as true or
        // false.
        LayoutFile file;
        file.m_Version = version;
        for (const Place& place : buttons) file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), place));
        for (const Place& place : labels) file.m_Lists[ListOf(2)].push_back(Record(ListOf(2), place));
        file.m_Lists[ListOf(LayoutFile::kTooltipList)] = std::move(tooltips);
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        K_String path;
        path.SetWide(u"\\Interface\\Menu.ksr");
        return m_Screen.Load(bytes.data(), bytes.size(), path);
    }
    // The cast relies on the screen's controls having been made by the installed test types. With
    // a repeated layout id it gives the control that FindControl picks.
    RecordingControl* Control(uint32_t layoutId) {
        return static_cast<RecordingControl*>(m_Screen.FindControl(layoutId));
    }
    // Swapping hands over the lines and leaves the log empty in one step. A bare call with its
    // result dropped is how tests discard lines they do not want to compare.
    std::vector<std::string> Taken() {
        std::vector<std::string> out;
        out.swap(Log());
        return out;
    }
    // Gives the control a sprite, so that its draws show where the queue is flushed.
    void GiveSprite(RecordingControl* control) {
        // The control keeps a pointer to this element, and the sprite inside points to the desc
        // beside it. Both need an address that stays put, which a deque gives when it grows at its
        // end; a vector could move the elements.
        auto& own = m_Sprites.emplace_back();
        own.sprite.m_Animation.m_pDesc = &own.desc;
        own.sprite.m_Color = K_Color(0xFFFFFFFFu);
        control->m_Sprite = &own;
    }

    K_Screen m_Screen;
    TestTypes m_Types;
    ScreenControlTypes* m_Previous = nullptr;
    K_Material m_Material;
    std::deque<RecordingControl::OwnSprite> m_Sprites;
};

TEST_F(ScreenTest, LoadsControlsByTypeInFileOrder) {
    // A place is name, x, y, width, height, layout id and, where given, layer: Quit has y 0.3 and
    // id 8.
    ASSERT_TRUE(Load({{"Play", 0.1f, 0.1f, 0.2f, 0.1f, 7}, {"Quit", 0.1f, 0.3f, 0.2f, 0.1f, 8}},
                     {{"Title", 0, 0, 1, 0.1f, 9}}));
    EXPECT_EQ(m_Screen.m_All.GetCount(), 3u);
    // The index into m_TypeLists is not the type number: type 1 is counted at index 1, but type 2
    // at index 3.
    EXPECT_EQ(m_Screen.m_TypeLists[1].GetCount(), 2u); // type 1
    EXPECT_EQ(m_Screen.m_TypeLists[3].GetCount(), 1u); // type 2
    EXPECT_EQ(NameOf(m_Screen.GetControl(m_Screen.m_All.GetHeadNode())), "Play");
    EXPECT_EQ(NameOf(m_Screen.FindControl(9)), "Title");
    EXPECT_FLOAT_EQ(Control(8)->m_Y, 0.3f);
    EXPECT_EQ(m_Screen.m_LayoutFlag, 1u);
    EXPECT_EQ(m_Screen.m_OwnerTag, -1);
    EXPECT_EQ(m_Screen.m_TextTable, nullptr); // no table named: labels keep empty texts
    EXPECT_EQ(m_Screen.m_Effects.GetCapacity(), 64u);
    // Loading neither shows nor enables.
    EXPECT_EQ(m_Screen.m_Draw2D.GetCount() + m_Screen.m_Input.GetCount(), 0u);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Play finish", "Quit finish", "Title finish"}));
}

TEST_F(ScreenTest, RefusesLayoutsItCannotBuild) {
    struct Case {
        const char* what;
        uint32_t version;
        int32_t type; // a control of this type in the layout
        const char* refusal;
    };
    const Case cases[] = {
        {"version 0", 0, 1, "the version is 0 (offset 0)"},
        {"a list box", 1, 4, "the control type ScreenListBox is not built"},
        {"a model button", 1, 14, "the control type ScreenModelButton is not built"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutFile file;
        file.m_Version = c.version;
        // This button can be built, so finding no controls after the refusal means that it was
        // dropped too, or not kept in the first place.
        file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Play", 0, 0, 1, 1}));
        file.m_Lists[ListOf(c.type)].push_back(Record(ListOf(c.type), {"Other", 0, 0, 1, 1}));
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        K_String path;
        path.SetWide(u"Menu.ksr");
        // Without this, a message left from an earlier load could be taken for the one under test.
        K_ClearLastRefusal();
        EXPECT_FALSE(m_Screen.Load(bytes.data(), bytes.size(), path));
        // Searched for as a part of the message, which may hold more text around the refusal.
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(m_Screen.m_All.GetCount(), 0u); // nothing half-loaded stays
    }
}

TEST_F(ScreenTest, EmptyListsGiveAnEmptyScreen) {
    SetScreenControlTypes(nullptr); // nothing built, nothing needed
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(m_Screen.m_All.GetCount(), 0u);
    // There is no result to compare: the pass just has to get through a screen with no controls
    // and no control types installed.
    m_Screen.Update(10, 0);
}

TEST_F(ScreenTest, NumbersTooltipElementsInFileOrder) {
    // The records are made with 5, 5 and 0, yet the elements get the ids 0, 1 and 2, so the
    // position in the list decides the id. Looking up an id that no element has, such as -1, gives
    // null.
    ASSERT_TRUE(Load({}, {}, {TooltipRecord(5), TooltipRecord(5), TooltipRecord(0)}));
    std::vector<int32_t> ids;
    for (auto* node = m_Screen.m_Elements.GetHeadNode(); node; node = node->m_pNext)
        ids.push_back(node->m_Data->m_Id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(m_Screen.FindElement(1), m_Screen.m_Elements.GetHeadNode()->m_pNext->m_Data);
    EXPECT_EQ(m_Screen.FindElement(-1), nullptr);
}

TEST_F(ScreenTest, KeepsDrawAndInputListsInTheOrderOfShowing) {
    // A and C share layout id 1, so a lookup by that id has two candidates.
    ASSERT_TRUE(Load({{"A", 0, 0, 1, 1, 1}, {"B", 0, 0, 1, 1, 2}, {"C", 0, 0, 1, 1, 1}}));
    ScreenControlHandle b = m_Screen.FindControlHandle(2);
    EXPECT_EQ(NameOf(m_Screen.GetControl(m_Screen.FindControlHandle(1))), "A"); // first of two
    // The second call must not add B again. ShowAllControls then appends A and C behind it and
    // leaves B where it is, which gives B, A, C and not the load order A, B, C.
    m_Screen.ShowControl(b);
    m_Screen.ShowControl(b);
    m_Screen.ShowAllControls();
    std::vector<std::string> shown;
    for (auto* node = m_Screen.m_Draw2D.GetHeadNode(); node; node = node->m_pNext)
        shown.push_back(NameOf(node->m_Data));
    EXPECT_EQ(shown, (std::vector<std::string>{"B", "A", "C"}));
    // Hiding twice takes one entry away: 3 shown controls become 2.
    m_Screen.HideControl(b);
    m_Screen.HideControl(b);
    EXPECT_EQ(m_Screen.m_Draw2D.GetCount(), 2u);
    // A null handle is allowed: the lookup gives null, and showing it must do nothing.
    EXPECT_EQ(m_Screen.GetControl(nullptr), nullptr);
    m_Screen.ShowControl(nullptr);

    m_Screen.EnableControl(b);
    m_Screen.EnableControl(b);
    EXPECT_EQ(m_Screen.m_Input.GetCount(), 1u);
    Taken();
    // Of the two calls just the first finds B enabled, so the hover look is switched off once and
    // one line is logged.
    m_Screen.DisableControl(b); // a hovered control loses its hover look
    m_Screen.DisableControl(b);
    EXPECT_EQ(Taken(), std::vector<std::string>{"B hover off"});
    EXPECT_EQ(m_Screen.m_Input.GetCount(), 0u);
    // B is now both hidden and disabled, so no flag bit may be left.
    EXPECT_EQ(Control(2)->m_Flags, 0u);
}

TEST_F(ScreenTest, DrawsInListOrderAndFlushesBetweenLayers) {
    // The last number is the layer: Low and Low2 are on layer 0, High on layer 1.
    ASSERT_TRUE(Load({{"Low", 0, 0, 1, 1, 1, 0}, {"High", 0, 0, 1, 1, 2, 1}, {"Low2", 0, 0, 1, 1, 3, 0}}));
    // A control without a sprite queues nothing and so gives no draw line, which would hide the
    // flushes this test looks for.
    for (uint32_t id : {1u, 2u, 3u}) GiveSprite(Control(id));
    m_Screen.m_Callbacks[kScreenBeforeDraw].time = Before;
    m_Screen.m_Callbacks[kScreenAfterDraw].time = After;
    // Showing High first keeps it first in the draw list, as layers do not sort the list. The pass
    // flushes High alone when the layer goes from 1 to 0, and Low and Low2 then share one batch:
    // "draw 1", later "draw 2".
    m_Screen.ShowControl(m_Screen.FindControlHandle(2));
    m_Screen.ShowControl(m_Screen.FindControlHandle(1));
    m_Screen.ShowControl(m_Screen.FindControlHandle(3));
    Taken();
    m_Screen.Update(40, 0);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"before 40", "High update", "draw 1", "Low update",
                                                 "Low2 update", "draw 2", "after 40"}));
    // All: every control in load order, shown or not.
    m_Screen.HideAllControls();
    // The second argument of 1 takes the full list in place of the shown one. Its layers run 0, 1,
    // 0, so the layer changes twice and the three sprites go out in three batches of one.
    m_Screen.Update(50, 1);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"before 50", "Low update", "draw 1", "High update",
                                                 "draw 1", "Low2 update", "draw 1", "after 50"}));
}

TEST_F(ScreenTest, MarksTheFocusedAndHoveredControls) {
    ASSERT_TRUE(Load({{"Play", 0, 0, 1, 1, 1}, {"Quit", 0, 0, 1, 1, 2}}, {{"Title", 0, 0, 1, 1, 3}}));
    struct Case {
        const char* what;
        uint32_t focused, hovered, highlighted;
        uint32_t markers;
        std::vector<std::string> marks;
    };
    // The focused control is marked first, then the hovered one. Hovering the focused control
    // gives no second mark, a highlighted control gets no hover mark, and with the markers off
    // neither is drawn.
    const Case cases[] = {
        {"focus and hover", 1, 2, 0, 1, {"Play focus mark", "Quit focus mark"}},
        {"hover on the focused control", 1, 1, 0, 1, {"Play focus mark"}},
        {"a label is not clickable", 1, 3, 0, 1, {"Play focus mark"}},
        {"highlighted", 1, 2, 2, 1, {"Play focus mark"}},
        {"markers off", 1, 2, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointers are set directly and not through SetFocus, so a case holds just the state
        // it names.
        m_Screen.m_pFocused = Control(c.focused);
        m_Screen.m_pHovered = Control(c.hovered);
        // Highlighting stays on the screen between cases, so it is cleared before the case sets
        // its own.
        m_Screen.UnhighlightAllControls();
        if (c.highlighted) m_Screen.HighlightControlObject(Control(c.highlighted));
        m_Screen.m_FocusMarkersOn = c.markers;
        Taken();
        // No control has been shown, so the pass logs no updates and the marks stand alone in the
        // log.
        m_Screen.Update(0, 0);
        EXPECT_EQ(Taken(), c.marks);
    }
    // The pointers are reset before TearDown clears the screen, so that they do not outlast the
    // controls they point to.
    m_Screen.m_pFocused = m_Screen.m_pHovered = nullptr;
}

TEST_F(ScreenTest, RunsTimedStepsBeforeDrawingAndReportsTheirEnd) {
    ASSERT_TRUE(Load({{"Play", 0, 0, 0.1f, 0.1f, 1}}));
    ScreenControlHandle play = m_Screen.FindControlHandle(1);
    m_Screen.ShowControl(play);
    m_Screen.m_Callbacks[kScreenMoveFinished].control = OnMoved;
    m_Screen.m_Callbacks[kScreenFadeFinished].control = OnFaded;
    // A move of 0 seconds lands at the next draw pass.
    m_Screen.MoveControl(play, K_Vector3(0, 0, 0), K_Vector3(0.5f, 0.25f, 0), 0.0f);
    Taken();
    // "moved Play" comes before "Play update": timed steps run ahead of the draws, so the control
    // is already at its new place when it is drawn in the same pass.
    m_Screen.Update(1000, 0);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"moved Play", "Play update"}));
    EXPECT_FLOAT_EQ(Control(1)->m_X, 0.5f);
    EXPECT_FLOAT_EQ(Control(1)->m_Y, 0.25f);
    // A fade of 0.5 s starts its clock at the first pass.
    m_Screen.FadeControl(play, 1.0f, 0.0f, 0.5f);
    // Times are in milliseconds. The last pass was at 1000, but the fade counts from 2000, its own
    // first pass: at 2250 half of the 500 ms is over and alpha is 0.5, and at 2500 it reaches 0
    // and the end is reported. The pass at 2600 checks that alpha stays at 0 and that the end is
    // not reported a second time.
    const struct {
        uint32_t time;
        float alpha;
        bool done;
    } steps[] = {{2000, 1.0f, false}, {2250, 0.5f, false}, {2500, 0.0f, true}, {2600, 0.0f, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        Taken();
        m_Screen.Update(step.time, 0);
        EXPECT_FLOAT_EQ(Control(1)->m_Alpha, step.alpha);
        // Play is shown, so its update line is in the log for each pass and front() has something
        // to return. A finished fade puts its own line ahead of it.
        EXPECT_EQ(Taken().front() == "faded Play", step.done);
    }
    // No pass runs between the two calls, so a fade that has not yet started its clock must be
    // stopped as well.
    m_Screen.FadeControl(play, 1.0f, 0.0f, 1.0f);
    m_Screen.StopControlAnimations(play);
    EXPECT_EQ(Control(1)->m_TimedFade.active, 0u);
}

TEST_F(ScreenTest, LaysOutAgainOnlyWhenTheScreenSizeChanged) {
    ASSERT_TRUE(Load({{"Play", 0, 0, 1, 1, 1}}, {{"Title", 0, 0, 1, 1, 2}}));
    Taken();
    // The first check after loading lays out both controls, and the second finds the same size and
    // does nothing.
    m_Screen.CheckResolution();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Play layout", "Title layout"}));
    m_Screen.CheckResolution();
    EXPECT_TRUE(Taken().empty());
    g_Width = 1024;
    m_Screen.CheckResolution();
    EXPECT_EQ(Taken().size(), 2u);
    Rasterizer::Shutdown(); // not ready: nothing
    // Makes the remembered width differ from the 1024 that is reported, so that an empty log can
    // be put down to the rasterizer being shut down and not to an unchanged size.
    m_Screen.m_LastWidth = 0;
    m_Screen.CheckResolution();
    EXPECT_TRUE(Taken().empty());
}

TEST_F(ScreenTest, StartsEffectsOnlyOnEffectControls) {
    LayoutFile file;
    file.m_Version = 1;
    file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Play", 0, 0, 1, 1, 1}));
    file.m_Lists[ListOf(12)].push_back(Record(ListOf(12), {"Sparks", 0, 0, 1, 1, 2}));
    K_String path;
    path.SetWide(u"Menu.ksr");
    // This form of Load takes the LayoutFile itself, without a trip through bytes.
    ASSERT_TRUE(m_Screen.Load(file, path));
    Taken();
    // Play is a button, so starting it must leave no line. Stopping all effects likewise reaches
    // Sparks alone.
    m_Screen.StartEffectControl(m_Screen.FindControlHandle(1));
    m_Screen.StartEffectControl(m_Screen.FindControlHandle(2));
    m_Screen.StopAllEffects();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Sparks effect 64", "Sparks stop"}));
}

TEST_F(ScreenTest, SetsTheAlphaOfEveryControl) {
    ASSERT_TRUE(Load({{"Play", 0, 0, 1, 1, 1}}, {{"Title", 0, 0, 1, 1, 2}}));
    // Neither control has been shown or enabled, so the alpha must be set through the list of all
    // controls and not through the draw list.
    m_Screen.SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(Control(1)->m_Alpha, 0.25f);
    EXPECT_FLOAT_EQ(Control(2)->m_Alpha, 0.25f);
}

} // namespace k_screen_test

namespace k_screen_test {

// The render states that the functions below read and write in place of the rasterizer's own. They
// keep their values between tests, so a test that uses them sets both first.
int g_ColourVertex = 0, g_Specular = 1;
int GetColourVertex() { return g_ColourVertex; }
int GetSpecular() { return g_Specular; }
// Logs the new value, stores it and returns the old one, which the swap leaves in the parameter:
// with 0 stored, a call with 1 stores 1 and returns 0. SetSpecular works the same way.
int SetColourVertex(int on) {
    Log().push_back("colour vertex " + std::to_string(on));
    std::swap(on, g_ColourVertex);
    return on;
}
int SetSpecular(int on) {
    Log().push_back("specular " + std::to_string(on));
    std::swap(on, g_Specular);
    return on;
}

// Controls of every built type, loaded from one layout.
class ScreenKindsTest : public ScreenTest {
protected:
    // Puts the controls into the lists of their types. Controls of one type keep the order given
    // here, but across types the order of the lists decides, not the order of the argument.
    int LoadKinds(const std::vector<std::pair<int32_t, Place>>& controls) {
        LayoutFile file;
        file.m_Version = 1;
        for (const auto& [type, place] : controls)
            file.m_Lists[ListOf(type)].push_back(Record(ListOf(type), place));
        K_String path;
        path.SetWide(u"Menu.ksr");
        return m_Screen.Load(file, path);
    }
};

TEST_F(ScreenKindsTest, DrawsThe3DPassFirstWithItsStatesAndRestoresThem) {
    ASSERT_TRUE(LoadKinds({{1, {"Play", 0, 0, 1, 1, 1}}, {11, {"Ship", 0, 0, 1, 1, 2}}}));
    // Ship gets no sprite, so the one draw line belongs to Play in the 2-D pass.
    GiveSprite(Control(1));
    RasterizerFuncTable.GetColorVertex = GetColourVertex;
    RasterizerFuncTable.SetColorVertex = SetColourVertex;
    RasterizerFuncTable.GetSpecular = GetSpecular;
    RasterizerFuncTable.SetSpecular = SetSpecular;
    // Both states start opposite to what the 3-D pass needs, so the setting and the restoring each
    // show up: 0 to 1 and back for colour vertex, 1 to 0 and back for specular.
    g_ColourVertex = 0;
    g_Specular = 1;
    m_Screen.ShowAllControls();
    EXPECT_EQ(m_Screen.m_Draw3D.GetCount(), 1u);
    EXPECT_EQ(m_Screen.m_Draw2D.GetCount(), 1u);
    Taken();
    m_Screen.Update(5, 0);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"colour vertex 1", "specular 0", "Ship update",
                                                 "colour vertex 0", "specular 1", "Play update",
                                                 "draw 1"}));
    // Without 3-D controls shown the pass changes no state.
    m_Screen.HideControl(m_Screen.FindControlHandle(2));
    m_Screen.Update(6, 0);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Play update", "draw 1"}));
}

TEST_F(ScreenKindsTest, FlushesBeforeTheFocusedEditBox) {
    ASSERT_TRUE(LoadKinds({{1, {"Play", 0, 0, 1, 1, 1}}, {3, {"Name", 0, 0, 1, 1, 2}},
                           {2, {"Title", 0, 0, 1, 1, 3}}}));
    for (uint32_t id : {1u, 2u, 3u}) GiveSprite(Control(id));
    m_Screen.ShowAllControls();
    Taken();
    // Nothing has the focus yet, so the three sprites share a layer and go out in one batch, "draw
    // 3".
    m_Screen.Update(1, 0);
    // Load order: type 1, then 2, then 3.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Play update", "Title update", "Name update",
                                                 "draw 3"}));
    // Name now has the focus, so Play and Title are flushed before it is updated, and its own
    // sprite follows in a second batch: the 3 splits into 2 and 1.
    m_Screen.SetFocus(Control(2));
    // Keeps the focus mark line out of the expected log.
    m_Screen.m_FocusMarkersOn = 0;
    Taken();
    m_Screen.Update(2, 0);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Play update", "Title update", "draw 2",
                                                 "Name update", "draw 1"}));
}

TEST_F(ScreenKindsTest, LinksNamedControlsToModels) {
    // The target is looked up by name, and its type then decides: type 11 is attached, a control
    // of another type attaches null, and a name that no control has leaves the label and the
    // effect without a call.
    const struct {
        const char* what;
        int32_t targetType;
        const char* targetName;
        std::vector<std::string> calls;
    } cases[] = {
        {"a model", 11, "Ship", {"Label attach Ship", "Sparks attach Ship"}},
        {"not a model", 2, "Ship", {"Label attach null", "Sparks attach null"}},
        {"no such name", 11, "Boat", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadKinds({{c.targetType, {"Ship", 0, 0, 1, 1, 1}},
                               {13, {"Label", 0, 0, 1, 1, 2}},
                               {12, {"Sparks", 0, 0, 1, 1, 3}}}));
        // The targets are set after loading, so the calls compared below come from the explicit
        // LinkNamedControls.
        Control(2)->m_Target.SetNarrow(c.targetName);
        Control(3)->m_Target.SetNarrow(c.targetName);
        Taken();
        m_Screen.LinkNamedControls();
        EXPECT_EQ(Taken(), c.calls);
        // Empties the screen so that the ids 1 to 3 stand for the next case's controls.
        m_Screen.Clear();
    }
}

TEST_F(ScreenKindsTest, CopiesControlsAndTheirListsAndLinksAgain) {
    ASSERT_TRUE(LoadKinds({{2, {"Title", 0, 0, 1, 1, 3}}, {1, {"Play", 0.25f, 0, 1, 1, 1}},
                           {11, {"Ship", 0, 0, 1, 1, 2}}, {13, {"Label", 0, 0, 1, 1, 4}}}));
    // Differs from the -1 that a loaded screen starts with, so the copy can have got 7 only from
    // the source.
    m_Screen.m_OwnerTag = 7;
    // One control is shown and another enabled, so counts of 1 and 1 in the copy show that both
    // lists were carried over, and not the whole set of four.
    m_Screen.ShowControl(m_Screen.FindControlHandle(3));
    m_Screen.EnableControl(m_Screen.FindControlHandle(1));
    // A local, so it is destroyed at the end of the test body, before TearDown takes the control
    // types and the rasterizer away.
    K_Screen copy;
    copy.CopyFrom(m_Screen);
    std::vector<std::string> order;
    for (auto* node = copy.m_All.GetHeadNode(); node; node = node->m_pNext)
        order.push_back(NameOf(node->m_Data));
    // Rebuilt from the per-type lists in their order: 1, 2, 11, 13.
    EXPECT_EQ(order, (std::vector<std::string>{"Play", "Title", "Ship", "Label"}));
    EXPECT_EQ(copy.m_OwnerTag, 7);
    EXPECT_EQ(copy.m_Draw2D.GetCount(), 1u);
    EXPECT_EQ(copy.m_Input.GetCount(), 1u);
    EXPECT_FLOAT_EQ(copy.FindControl(1)->m_X, 0.25f);
    // The copy has to own a control of its own: the same values, but another object.
    EXPECT_NE(copy.FindControl(1), m_Screen.FindControl(1));
}

} // namespace k_screen_test
