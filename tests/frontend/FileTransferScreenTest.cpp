// The file-transfer screen over a fake session: rows and their texts, the selection across
// updates, cancelling (who is dropped), and the screen closing when the last transfer ends.
#include "LobbyPageFixture.h"
#include "frontend/FileTransferScreen.h"

#include <cstdio>

namespace lobby_test {
namespace {

class FakeTransfers : public FileTransferSession {
public:
    void Enumerate(std::vector<TransferView>& out) override { out = m_Views; }
    void Cancel(uint32_t id) override { m_Cancelled.push_back(id); }
    void DropPlayer(int32_t slot) override { m_Dropped.push_back(slot); }
    // Slot 3 differs from the slots used in the views, so a recorded drop of 3 can only mean the
    // local player.
    int32_t GetLocalPlayer() override { return 3; }
    std::vector<TransferView> m_Views;
    std::vector<uint32_t> m_Cancelled;
    std::vector<int32_t> m_Dropped;
};

// A total of 0 gives a fraction of 0 instead of a division by zero; 750000 of 1500000 gives 0.5,
// which the screen shows as "50.0".
TransferView View(uint32_t id, const char* path, int32_t slot, uint64_t total, uint64_t done, int32_t state) {
    TransferView view;
    view.m_Id = id;
    view.m_Path.SetNarrow(path);
    view.m_Slot = slot;
    view.m_Total = total;
    view.m_Done = done;
    view.m_Fraction = total ? float(double(done) / double(total)) : 0.0f;
    view.m_State = state;
    return view;
}

class FileTransferScreenTest : public LobbyPageTest {
protected:
    void SetUp() override {
        LobbyPageTest::SetUp();
        // The second number of each pair is the control id that FindControl takes later. The ids
        // read through Column are all written with a 4, and the cancel button is 371.
        WriteLayout(900, {{4, 497}, {4, 495}, {4, 499}, {4, 496}, {4, 494}, {4, 498}, {1, 371}, {1, 368}});
        // The screen loads its layout by name from the program folder.
        const std::string from = m_Dir.Native("Interface/L900.ksr");
        const std::string to = m_Dir.Native("Interface/Network2_File_Transfer.ksr");
        // The rename has to come before Build, which needs the layout under its final name.
        ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
        FileTransferScreen::SetSession(&m_Session);
        FileTransferScreen::Build();
        ASSERT_NE(FileTransferScreen::GetScreen(), nullptr);
        WriteLayout(82, {{2, 1}});
        m_Staging = m_Seams.LoadLayout(82);
        // Views with slot 1 get their player text from this name, so column 495 reads "Bo".
        gGameSetup.m_Slots[1].m_Name.SetNarrow("Bo");
    }
    void TearDown() override {
        // The screen holds the session through a static setter, while m_Session dies with the
        // fixture, so the pointer is cleared first.
        FileTransferScreen::SetSession(nullptr);
        LobbyPageTest::TearDown();
    }
    // Reads one column from top to bottom; the id must belong to a list box, since the cast result
    // is used at once.
    static std::vector<std::string> Column(uint32_t id) {
        std::vector<std::string> rows;
        auto* list = dynamic_cast<ScreenListBox*>(GetScreen(FileTransferScreen::GetScreen())->FindControl(id));
        for (uint32_t i = 0; i < list->GetItemCount(); ++i) {
            K_String text;
            list->GetItemText(i, text);
            rows.push_back(Narrow(text));
        }
        return rows;
    }
    static ScreenListBox* Hidden() {
        return dynamic_cast<ScreenListBox*>(GetScreen(FileTransferScreen::GetScreen())->FindControl(497));
    }
    // Returns 1 while the button carries kHighlighted, which the tests expect exactly when no row
    // is selected.
    static int CancelGreyed() {
        return (GetScreen(FileTransferScreen::GetScreen())->FindControl(371)->m_Flags & ScreenControl::kHighlighted) ? 1 : 0;
    }

    FakeTransfers m_Session;
    ScreenHandle m_Staging = nullptr;
};

TEST_F(FileTransferScreenTest, RowsFollowTheSessionAndTheLastOneClosesTheScreen) {
    m_Session.m_Views = {View(7, "\\Levels\\Hills.rnw", 1, 1500000, 750000, 1),
                         View(9, "\\Levels\\Vale.rnw", 1, 2000, 0, 0)};
    ASSERT_EQ(gInterface2D.PushScreen(m_Staging), 1);
    ASSERT_EQ(FileTransferScreen::Show(m_Staging), 1);
    Pass(Tick() + 10);
    EXPECT_EQ(Column(497), (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(Column(495), (std::vector<std::string>{"Bo", "Bo"}));
    EXPECT_EQ(Column(499), (std::vector<std::string>{"T329", "T328"}));
    EXPECT_EQ(Column(496), (std::vector<std::string>{"\\Levels\\Hills.rnw", "\\Levels\\Vale.rnw"}));
    // Sizes are shown in thousands: 750000 of 1500000 becomes "750 / 1500".
    EXPECT_EQ(Column(494), (std::vector<std::string>{"750 / 1500", "0 / 2"}));
    EXPECT_EQ(Column(498), (std::vector<std::string>{"50.0", "0.0"}));
    EXPECT_EQ(CancelGreyed(), 1);

    // A selection survives the next refresh; when its transfer is gone, the selection goes.
    Hidden()->SetSelection(1);
    Pass(Tick() + 400);
    EXPECT_EQ(Hidden()->GetSelection(), 1);
    EXPECT_EQ(CancelGreyed(), 0);
    // Removes id 9, the selected row. The selection becomes -1 rather than moving to the remaining
    // row, unlike after a cancel.
    m_Session.m_Views.pop_back();
    Pass(Tick() + 10);
    EXPECT_EQ(Hidden()->GetSelection(), -1);
    EXPECT_EQ(CancelGreyed(), 1);

    // The last transfer ends: the screen fades out and the staging screen is back.
    m_Session.m_Views.clear();
    // The screen is still on top after this pass; only the later one finds the staging screen
    // there.
    Pass(Tick() + 10);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(FileTransferScreen::GetScreen()));
    Pass(Tick() + 100);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(m_Staging));
}

TEST_F(FileTransferScreenTest, CancellingTheLevelDropsTheOneWhoCannotPlay) {
    struct Case {
        const char* levelFile; // the set-up's
        const char* path;      // the transfer's
        std::vector<int32_t> dropped;
    } cases[] = {
        {"Hills.rnw", "\\Levels\\Hills.rnw", {1}}, // the host drops the receiving player
        {"", "\\Levels\\Hills.rnw", {3}},          // a joiner without a level leaves
        {"Vale.rnw", "\\Levels\\Hills.rnw", {}},   // another file: nobody
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelFile);
        // The fake keeps adding to its records, so they are emptied for each case.
        m_Session.m_Cancelled.clear();
        m_Session.m_Dropped.clear();
        gGameSetup.m_LevelFile.SetNarrow(c.levelFile);
        // Id 4 stays behind in every case, so cancelling id 5 never empties the list, and its slot
        // 2 would show up if the wrong row were used.
        m_Session.m_Views = {View(4, "\\Levels\\Other.rnw", 2, 10, 1, 2), View(5, c.path, 1, 10, 1, 1)};
        gInterface2D.GetLayer(1).Clear();
        ASSERT_EQ(FileTransferScreen::Show(m_Staging), 1);
        Pass(Tick() + 400);
        Hidden()->SetSelection(1);
        // The cancel button asks first; the answer's button 2 cancels.
        K_Screen* screen = GetScreen(FileTransferScreen::GetScreen());
        // Calls the click handler directly; this only raises message 335, and CancelSelected below
        // plays the part of the answer.
        screen->m_Callbacks[kScreenClicked].control(screen->FindControl(371), screen);
        EXPECT_EQ(FileTransferScreen::GetLastMessage(), 335u);
        FileTransferScreen::CancelSelected();
        EXPECT_EQ(m_Session.m_Cancelled, std::vector<uint32_t>{5});
        EXPECT_EQ(m_Session.m_Dropped, c.dropped);
        // The session still lists id 5 and no pass has run since, so CancelSelected itself must
        // have removed the row.
        EXPECT_EQ(Column(497), std::vector<std::string>{"4"});
        EXPECT_EQ(Hidden()->GetSelection(), 0); // the selection moved to the new last row
        EXPECT_EQ(CancelGreyed(), 0);
    }
}

} // namespace
} // namespace lobby_test
