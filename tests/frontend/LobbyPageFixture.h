/*
 * Runs lobby pages against fakes that stay inside the test. SetUp writes a layout file and notes
 * its path in the seams, LoadLayout later loads that path, and LobbyTypes makes the controls in
 * it. The static helpers then drive a page through its screen's callbacks, and the calls that
 * reach the seams or the link end up in their vectors and counters. Time is one shared tick that
 * moves only when a test sets it, usually through Pass. The fakes are fixture members installed by
 * address, so TearDown has to take them out again before the fixture dies.
 */
#pragma once
// The lobby pages on layouts of real controls with an injected tick: front-end seams and a
// session link that keep in the test what reaches them, and the advertisement text a host sends.
#include "FrontEndFixture.h"
#include "buildings/GameSetup.h"
#include "formats/LayoutWriter.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/LobbyPage.h"
#include "interface/Interface2D.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "screens/ScreenTestControls.h"

#include <map>
#include <string>
#include <vector>

namespace lobby_test {

using frontend_test::Narrow;
using namespace screen_test;

// The static sits inside an inline function, so every source file that includes this header shares
// one counter. The reference lets a test write it.
inline uint32_t& Tick() {
    static uint32_t tick = 0;
    return tick;
}
inline uint32_t TestTick() {
    return Tick();
}

class LobbyTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        switch (type) {
        case 2: return new ScreenLabel();
        case 3: return new ScreenEditBox();
        case 4: return new ScreenListBox();
        case 5: return new ScreenComboBox();
        case 8: return new ScreenSlider();
        default: return TestTypes::Create(type);
        }
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        const int32_t type = control.GetType();
        // This condition has to stay the mirror of the cases in Create: only controls that the
        // base made go back to the base. Type 7 is passed on, type 5 is not. A type added to
        // Create needs the same change here.
        if (type < 2 || type > 8 || type == 6 || type == 7) TestTypes::FinishLoad(control, context);
    }
};

class LobbySeams : public FrontEndSeams {
public:
    ScreenHandle LoadLayout(int32_t index) override {
        // An index without a written layout gives a null handle; find, unlike [], adds no empty
        // entry to the map.
        auto found = m_Layouts.find(index);
        return found == m_Layouts.end() ? nullptr : LoadScreen(found->second);
    }
    void AnimateMainMenu(uint32_t, int32_t entry, int) override { m_MenuReturns.push_back(entry); }
    void SetSessionMode(int32_t mode) override { m_SessionMode = mode; }
    int ShowStagingPage(int32_t mode) override {
        m_Staging.push_back(mode);
        return 1;
    }
    void SetStagingReady(int ready) override { m_Ready.push_back(ready); }
    void ApplyHostSettings() override { ++m_HostSettings; }
    // Returns the new count, so the first call gives 1, the second 2, and never 0.
    int ShowPlayerProfileScreen(const K_Color&) override { return ++m_ProfileScreens; }
    std::map<int32_t, K_String> m_Layouts;
    std::vector<int32_t> m_MenuReturns, m_Staging, m_Ready;
    // Stays -1 until the first SetSessionMode, which tells "never set" from mode 0.
    int32_t m_SessionMode = -1;
    int m_HostSettings = 0, m_ProfileScreens = 0;
};

struct Advertisement {
    std::string m_Address;
    std::string m_Text;
};

class FakeLink : public LobbySessionLink {
public:
    int StartNetwork(uint32_t port) override {
        m_Ports.push_back(port);
        return 1;
    }
    void CloseSession(int polite) override { m_Closes.push_back(polite); }
    void ForEachAdvertisement(AdvertisementSink sink, void* context) override {
        // Numbering restarts at 0 on each walk and follows the order of m_Adverts, so a test that
        // changes the list between walks also changes the numbers. The address and text are locals
        // that end with each turn of the loop.
        uint32_t n = 0;
        for (const Advertisement& a : m_Adverts) {
            K_String address, text;
            address.SetNarrow(a.m_Address.c_str());
            text.SetNarrow(a.m_Text.c_str());
            sink(address, 7175, n++, text, context);
        }
    }
    int StartSession(int32_t mode) override {
        // The attempt is recorded even when m_SessionWorks is 0, so a test can make the start fail
        // and still see which mode was asked for.
        m_Sessions.push_back(mode);
        return m_SessionWorks;
    }
    void RefreshAdvertisement() override { ++m_Refreshes; }
    void SetServerPing(int on) override { m_ServerPing.push_back(on); }
    void SendHeartbeat() override { ++m_Heartbeats; }
    void StopReporting() override { ++m_ReportStops; }
    std::vector<uint32_t> m_Ports;
    std::vector<int> m_Closes;
    std::vector<Advertisement> m_Adverts;
    std::vector<int32_t> m_Sessions;
    std::vector<int> m_ServerPing;
    int m_SessionWorks = 1, m_Refreshes = 0, m_Heartbeats = 0, m_ReportStops = 0;
};

// A host's advertisement: the 20 fields of internal version 1.024, split by character 30.
inline std::string AdvertText(const std::string& name, const std::string& version, int gameType,
                              int speed, int used = 2, int unclosed = 6) {
    // Order is what counts here. Counted from 0, the version is field 1, the name 2, the game type
    // 5, the speed 14, the internal version 16, and the used and unclosed slots 17 and 18.
    const std::vector<std::string> fields = {
        "1", version, name, "x", "Hills.rnw", std::to_string(gameType), "1", "0", "2", "1", "1",
        "2", "0", "1", std::to_string(speed), "0", "1.024", std::to_string(used),
        std::to_string(unclosed), "0"};
    std::string text;
    // The separator follows the last field too, so the text holds 20 of them, not 19.
    for (const std::string& f : fields) text += f + "\x1e";
    return text;
}

class LobbyPageTest : public frontend_test::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        interface2d_globals::BuildInterface2D();
        gInterface2D.SetActiveLayer(1);
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetFrontEndSeams(&m_Seams);
        SetLobbySessionLink(&m_Link);
        FrontEndScreen::SetTickSource(TestTick);
        Tick() = 1000;
        gGameSetup.Reset();
        OnlineLobby::ReleaseLobbyPages();
        // Each pair is a control type, as LobbyTypes::Create takes it, and a layout id.
        const std::vector<std::pair<int32_t, uint32_t>> common = {
            {4, 497}, {4, 495}, {4, 499}, {4, 496}, {4, 494}, {4, 612}, {4, 500}, {4, 498},
            {2, 7},   {2, 8},   {2, 9},   {2, 10},  {2, 11},  {2, 12},  {2, 13},  {1, 485},
            {1, 487}, {1, 484}, {1, 665}, {1, 486}, {3, 490}, {3, 492}, {2, 97},  {2, 96},
            {8, 164}, {2, 1},   {2, 591}, {2, 629}, {2, 630}, {2, 592}, {2, 641}, {2, 620},
            {2, 642}, {2, 445}};
        std::vector<std::pair<int32_t, uint32_t>> lan = common;
        lan.push_back({5, 488});
        WriteLayout(138, lan);
    }
    void TearDown() override {
        // The pages go first, while the seams, link and control types they were built with are
        // still in place. The earlier types come back only after ShutdownUi.
        OnlineLobby::ReleaseLobbyPages();
        FrontEndScreen::SetTickSource(nullptr);
        SetLobbySessionLink(nullptr);
        SetFrontEndSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        gGameSetup.Reset();
        ProgramFolder::TearDown();
    }
    // Controls in order; `layers` gives a draw layer by layout id.
    void WriteLayout(int32_t index, const std::vector<std::pair<int32_t, uint32_t>>& controls,
                     const std::map<uint32_t, uint32_t>& layers = {}) {
        LayoutFile file;
        file.m_Version = 1;
        float x = 0.0f;
        for (const auto& c : controls) {
            const std::string name = "c" + std::to_string(c.second);
            auto layer = layers.find(c.second);
            Place place{name.c_str(), x, 0, 0.005f, 0.1f, c.second, layer == layers.end() ? 0u : layer->second};
            // Controls are grouped into one list per ListOf result, so the given order holds only
            // among controls of the same list.
            file.m_Lists[ListOf(c.first)].push_back(Record(ListOf(c.first), place));
            // A step of 0.01 gives each control its own start: the 35 of the local-network layout
            // run from 0.00 to 0.34.
            x += 0.01f;
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        const std::string name = "Interface/L" + std::to_string(index) + ".ksr";
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        // Writing the same index again replaces the path, so later loads get the new layout.
        m_Seams.m_Layouts[index].SetWide(m_Dir.Engine(name).c_str());
    }
    static void Pass(uint32_t tick) {
        // Takes an absolute tick, not a step. It is set before Update so that code reading the
        // tick source and code using the argument see the same time.
        Tick() = tick;
        gInterface2D.Update(0, tick);
    }
    static void Click(LobbyPage* page, uint32_t id) {
        K_Screen* screen = GetScreen(page->GetScreen());
        ScreenControl* control = screen->FindControl(id);
        // A failed ASSERT leaves only this helper; the calling test goes on with the failure
        // noted.
        ASSERT_NE(control, nullptr) << id;
        // Calls the handler directly, without a mouse position or a look at the control's flags,
        // so a greyed control gets the click as well.
        screen->m_Callbacks[kScreenClicked].control(control, screen);
    }
    template <class T> static T* Find(LobbyPage* page, uint32_t id) {
        // Null both when the id is absent and when the control is of another class. The helpers
        // below use the result unchecked, so id and type must match the layout.
        return dynamic_cast<T*>(GetScreen(page->GetScreen())->FindControl(id));
    }
    static void Select(LobbyPage* page, uint32_t list, int32_t row) {
        auto* box = Find<ScreenListBox>(page, list);
        // The row is set before the handler runs, so that the handler finds the new selection.
        // Type does the same with its text.
        box->SetSelection(row);
        K_Screen* screen = GetScreen(page->GetScreen());
        screen->m_Callbacks[kScreenSelectionChanged].control(box, screen);
    }
    static void Type(LobbyPage* page, uint32_t id, const char* text) {
        K_String s;
        s.SetNarrow(text);
        auto* edit = Find<ScreenEditBox>(page, id);
        edit->SetText(s);
        K_Screen* screen = GetScreen(page->GetScreen());
        screen->m_OnEditChanged.control(edit, screen);
    }
    static int Greyed(LobbyPage* page, uint32_t id) {
        return (GetScreen(page->GetScreen())->FindControl(id)->m_Flags & ScreenControl::kHighlighted) ? 1 : 0;
    }
    static std::vector<std::string> Rows(LobbyPage* page, uint32_t list) {
        std::vector<std::string> rows;
        auto* box = Find<ScreenListBox>(page, list);
        for (uint32_t i = 0; i < box->GetItemCount(); ++i) {
            K_String text;
            box->GetItemText(i, text);
            rows.push_back(Narrow(text));
        }
        return rows;
    }
    // The local-network page shown and faded in, its first list built.
    LanLobbyPage* ShowLan() {
        OnlineLobby::SetUpLobbyPages();
        LanLobbyPage* page = OnlineLobby::GetLanLobbyPage();
        EXPECT_EQ(OnlineLobby::ShowLobbyPage(0), 1);
        // Pass wants an absolute tick, hence the sum: straight after SetUp this is 1000 + 400 =
        // 1400.
        Pass(Tick() + 400);
        return page;
    }

    LobbyTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    LobbySeams m_Seams;
    FakeLink m_Link;
};

} // namespace lobby_test
