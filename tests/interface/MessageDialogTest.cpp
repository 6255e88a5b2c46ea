// The message dialog on the demo's layout: each button layout's buttons and places, refused
// layouts, a second show, closing and the result codes of clicks, the lock, and a callback that
// shows the next dialog.
#include "MenuFixture.h"

#include "interface/MessageDialog.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace message_dialog_test {

using menu_fixture::MenuWorld;

// Adds a loaded dialog screen to the menu world. The dialog's state is static, so each test starts
// from the Reset in SetUp.
class Dialog : public MenuWorld {
protected:
    void SetUp() override {
        MenuWorld::SetUp();
        ASSERT_EQ(MessageDialog::SetScreen(m_Layouts.LoadLayout(3)), 1);
        // Reset clears the button layout and callback but keeps the screen set above, which is why
        // tests can open dialogs without setting it again.
        MessageDialog::Reset();
    }
    static K_Screen* Screen() { return GetScreen(MessageDialog::GetState().m_hScreen); }
    // Number of screens on the in-game layer: 1 while the dialog is up, 0 once it is gone.
    static uint32_t Layers() { return gInterface2D.GetLayer(0).GetScreenCount(); }
    static void Open(int32_t layout, int (*pfn)(int32_t, void*) = nullptr, void* pData = nullptr) {
        // The layout must be chosen before Show, which is undone without one, and while the dialog
        // is closed, since an open dialog refuses a change.
        ASSERT_EQ(MessageDialog::SetButtonLayout(layout), 1);
        MessageDialog::SetText(K_String("question"));
        MessageDialog::SetResultCallback(pfn, pData);
        MessageDialog::Show();
    }
};

struct Results {
    std::vector<std::pair<int32_t, int32_t>> m_Calls; // (result, layout at the call)
};

// Reads the layout during the call, which shows whether the dialog was reset before or after its
// callback. The 7 is a marker that Close is expected to hand back.
int Record(int32_t result, void* pData) {
    static_cast<Results*>(pData)->m_Calls.push_back({result, MessageDialog::GetState().m_ButtonLayout});
    return 7;
}

// Each layout shows exactly its buttons, enabled, at their places on row 0.575.
TEST_F(Dialog, EachLayoutShowsItsButtonsAtTheirPlaces) {
    struct Case {
        int32_t layout;
        std::vector<std::pair<int32_t, float>> shown; // (layout id, x)
    };
    // Buttons stand 0.125 apart, centred as a group on the slot at 0.445: two sit at 0.445 -
    // 0.0625 = 0.3825 and 0.445 + 0.0625 = 0.5075, three at 0.32, 0.445 and 0.57.
    const Case cases[] = {
        {0, {{178, 0.445f}}},
        {1, {{176, 0.445f}}},
        {2, {{178, 0.3825f}, {176, 0.5075f}}},
        {3, {{180, 0.32f}, {177, 0.445f}, {176, 0.57f}}},
        {4, {{180, 0.3825f}, {177, 0.5075f}}},
        {5, {{179, 0.3825f}, {176, 0.5075f}}},
        {6, {{184, 0.445f}}},
        {7, {{184, 0.3825f}, {185, 0.5075f}}},
        {8, {{184, 0.32f}, {185, 0.445f}, {186, 0.57f}}},
    };
    for (const Case& c : cases) {
        Open(c.layout);
        ASSERT_EQ(MessageDialog::GetState().m_bOpen, 1) << c.layout;
        // Walks all the button ids, not just the listed ones, so a button left over from the
        // previous layout fails the test.
        for (int32_t id : MessageDialog::kButtonIds) {
            ScreenControl* p = Screen()->FindControl(uint32_t(id));
            ASSERT_NE(p, nullptr);
            // -1 marks a button absent from the case; real places are positive.
            float x = -1;
            for (auto& s : c.shown)
                if (s.first == id) x = s.second;
            const bool listed = x >= 0;
            EXPECT_EQ((p->m_Flags & ScreenControl::kShown) != 0, listed) << c.layout << " " << id;
            EXPECT_EQ((p->m_Flags & ScreenControl::kEnabled) != 0, listed) << c.layout << " " << id;
            if (listed) {
                EXPECT_FLOAT_EQ(p->m_X, x) << c.layout << " " << id;
                EXPECT_FLOAT_EQ(p->m_Y, 0.575f);
            }
        }
        // No callback was set, so Close gives 0. It must run before the next Open, whose layout
        // change would otherwise be refused.
        EXPECT_EQ(MessageDialog::Close(), 0);
        EXPECT_EQ(MessageDialog::GetState().m_bOpen, 0);
    }
}

TEST_F(Dialog, RefusedLayoutsAndSecondShow) {
    EXPECT_EQ(MessageDialog::SetButtonLayout(2), 1);
    for (int32_t bad : {9, -1}) {
        EXPECT_EQ(MessageDialog::SetButtonLayout(bad), 0);
        EXPECT_EQ(MessageDialog::GetState().m_ButtonLayout, 2);
    }
    MessageDialog::Show();
    // The second Show adds no screen, so a single Close is enough to empty the layer.
    MessageDialog::Show();
    EXPECT_EQ(Layers(), 1u);
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 1);
    EXPECT_EQ(MessageDialog::SetButtonLayout(3), 0); // only after closing
    EXPECT_EQ(MessageDialog::Close(), 0);
    EXPECT_EQ(Layers(), 0u);
    EXPECT_EQ(MessageDialog::SetButtonLayout(3), 1);
    // Without a layout a show is undone at once.
    MessageDialog::Reset();
    // Reset has dropped layout 3, accepted just before, so this Show has no buttons to place.
    MessageDialog::Show();
    EXPECT_EQ(Layers(), 0u);
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 0);
}

TEST_F(Dialog, ClicksDeliverTheirResultCodes) {
    struct Case {
        int32_t layout, button, result;
    };
    const Case cases[] = {{8, 184, 5}, {8, 186, 7}, {2, 178, 0}, {2, 176, 1}, {4, 180, 2}, {4, 177, 3}, {5, 179, 4}};
    for (const Case& c : cases) {
        Results results;
        Open(c.layout, Record, &results);
        Click(c.button);
        // Exactly one call: the closing that a click causes does not also deliver -1.
        ASSERT_EQ(results.m_Calls.size(), 1u) << c.button;
        EXPECT_EQ(results.m_Calls[0].first, c.result);
        EXPECT_EQ(results.m_Calls[0].second, -1); // reset before the call
        EXPECT_EQ(MessageDialog::GetState().m_bOpen, 0);
        EXPECT_EQ(Layers(), 0u);
    }
    // Closing what is not open calls nobody; closing by code delivers -1.
    Results results;
    EXPECT_EQ(MessageDialog::Close(), 0);
    Open(1, Record, &results);
    // The callback's own return value comes back through Close, here Record's 7.
    EXPECT_EQ(MessageDialog::Close(), 7);
    ASSERT_EQ(results.m_Calls.size(), 1u);
    EXPECT_EQ(results.m_Calls[0].first, -1);
    // Seven cases give seven entries of 100 + 12. The dialog closed by code adds none.
    EXPECT_EQ(m_Seams.m_Sounds, std::vector<int32_t>(7, 112)); // the general row's button sound per click
}

TEST_F(Dialog, LockRefusesChangesButAButtonStillCloses) {
    Results results;
    Open(2, Record, &results);
    MessageDialog::Lock(1024);
    EXPECT_EQ(MessageDialog::SetText(K_String("other")), 0);
    K_String text;
    MessageDialog::GetText(text);
    EXPECT_EQ(std::string(text.GetNarrow()), "question");
    EXPECT_EQ(MessageDialog::Hide(), 0);
    EXPECT_EQ(Layers(), 1u);
    // Owner 5 does not hold the lock, so 1024 keeps it. The result tells whether the dialog is
    // still locked afterwards: 1 here, 0 once it is free.
    EXPECT_EQ(MessageDialog::Release(5), 1);
    EXPECT_EQ(MessageDialog::GetState().m_LockOwner, 1024);
    // The user's click gets past the lock, closes the dialog and clears the owner, so no
    // Release(1024) is needed.
    Click(176);
    EXPECT_EQ(MessageDialog::GetState().m_LockOwner, 0);
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 0);
    ASSERT_EQ(results.m_Calls.size(), 1u);
    EXPECT_EQ(MessageDialog::Release(5), 0); // nobody holds it
    MessageDialog::Lock(3);
    EXPECT_EQ(MessageDialog::Release(3), 0);
    EXPECT_EQ(MessageDialog::GetState().m_LockOwner, 0);
    // Hide pops an unlocked dialog and keeps its settings.
    Open(4, Record, &results);
    EXPECT_EQ(MessageDialog::Hide(), 1);
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 0);
    EXPECT_EQ(MessageDialog::GetState().m_ButtonLayout, 4);
    // Still the one call from the click: unlike Close, Hide does not run the callback.
    EXPECT_EQ(results.m_Calls.size(), 1u);
}

int ShowNext(int32_t result, void* pData) {
    *static_cast<int32_t*>(pData) = result;
    // Accepted because the first dialog is already closed when its callback runs.
    MessageDialog::SetButtonLayout(1);
    MessageDialog::SetText(K_String("next"));
    // Clears the callback so that closing the second dialog does not show another.
    MessageDialog::SetResultCallback(nullptr, nullptr);
    MessageDialog::Show();
    return 0;
}

TEST_F(Dialog, TheCallbackShowsTheNextDialog) {
    // Starts at a value no button delivers, so the 0 checked below must come from the callback.
    int32_t first = -5;
    Open(2, ShowNext, &first);
    Click(178);
    EXPECT_EQ(first, 0);
    // The new dialog outlives the click that closed the old one: the old dialog's cleanup ends
    // before the callback and does not touch what the callback sets up.
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 1);
    EXPECT_EQ(MessageDialog::GetState().m_ButtonLayout, 1);
    EXPECT_EQ(Layers(), 1u);
    K_String text;
    MessageDialog::GetText(text);
    EXPECT_EQ(std::string(text.GetNarrow()), "next");
}

} // namespace message_dialog_test
