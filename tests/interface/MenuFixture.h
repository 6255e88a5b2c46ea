/*
 * Gives each test a running menu world without the real game around it. MenuWorld brings up the
 * rasterizer and the interface globals, then installs m_Layouts and m_Seams as the seams. A screen
 * request reaches LoadLayout, which maps the record id to a file name, builds that file if the
 * temporary folder lacks it, and loads it. Calls the menus make outward land in the vectors of
 * MenuSeams, where a test compares them after Click or Frame. TearDown unhooks the seams and
 * destroys the globals in reverse order, since the seams point into the fixture object.
 */
#pragma once
// The in-game menus over the demo's own layouts: every Data_Screens row of the demo table is
// built from its layout source into a temporary folder when a screen asks for it; the saved-games
// folder is a temporary folder of its own; the seams record what the menus asked for.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "formats/FontWriter.h"
#include "formats/LayoutWriter.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/InGameMenuSeams.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/MessageDialog.h"
#include "interface/SubScreen.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenManager.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace menu_fixture {

// The narrow text of a string ("" for an empty one).
inline std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's screens table: record id -> layout file name (without any folder).
inline std::map<int32_t, std::string> DemoScreens() {
    // Keyed by record id, with the name cut after its last backslash: a line of 5, a tab and A\B.x
    // stores B.x under 5. A later line with the same id replaces the earlier one.
    std::map<int32_t, std::string> rows;
    std::istringstream in(ReadText(std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/data/47_Data_Screens.tsv"));
    std::string line;
    // Consumes the heading line, whose first field std::stoi could not turn into an id.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string name = line.substr(tab + 1);
        const size_t slash = name.find_last_of('\\');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        rows[std::stoi(line.substr(0, tab))] = name;
    }
    return rows;
}

// Printable ASCII at 12 pixels, as the layouts' font set (the name edit box types only what
// its font has).
inline std::string AsciiFontSet() {
    // Builds 95 glyphs, 0x20 to 0x7E. The space is 4 pixels wide and the others 6, and each width
    // is also given as a fraction of 256, so 6 becomes 0.0234375.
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
    const std::vector<uint8_t> bytes = FontWriter::Build(set);
    // Built from iterators, not from a C string, so zero bytes inside the font data survive.
    return std::string(bytes.begin(), bytes.end());
}

// Works as a lazy cache over the temporary folder. m_pDir must be set before the first LoadLayout,
// which dereferences it for any known record.
class DemoLayouts : public ConsoleSeams {
public:
    ScreenHandle LoadLayout(int32_t record) override {
        auto row = m_Rows.find(record);
        if (row == m_Rows.end()) return nullptr;
        const std::string& name = row->second;
        // Builds a layout once per folder; records that name the same file share the result.
        if (!m_pDir->Exists(name)) {
            LayoutFile file;
            std::string error;
            const std::string source = ReadText(std::string(KAIDOMAR_SOURCE_DIR) +
                                                "/content/demo/archives/interface/Interface/" + name + ".src");
            // EXPECT and not ASSERT, because gtest's fatal checks return without a value and this
            // method returns a handle.
            EXPECT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << name << ": " << error;
            const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
            m_pDir->WriteFile(name, std::string(bytes.begin(), bytes.end()));
        }
        K_String path;
        path.SetWide(m_pDir->Engine(name).c_str());
        return LoadScreen(path);
    }
    std::map<int32_t, std::string> m_Rows = DemoScreens();
    testing_support::TempDir* m_pDir = nullptr;
};

// Records the menus' calls; saved games are plain files in the folder, written when m_bCanSave.
class MenuSeams : public InGameMenuSeams, public InterfaceSeams {
public:
    // Makes the text show its id, so 12 gives "text 12" and a test can tell which string was asked
    // for.
    int GetFrontEndText(int32_t id, K_String& out) override {
        out.SetNarrow(("text " + std::to_string(id)).c_str());
        return 1;
    }
    void GetSavedGamesFolder(K_String& out) override {
        out.SetWide(m_pFolder->Engine().c_str());
        out.AddTrailingBackslash();
    }
    int WriteSavedGame(const K_String& name) override {
        // Recorded before the m_bCanSave check, so a refused save still appears in m_Writes.
        m_Writes.push_back(Narrow(name));
        if (!m_bCanSave) return 0;
        m_pFolder->WriteFile(Narrow(name) + ".km1", "saved");
        return 1;
    }
    int LoadSavedGame(const K_String& name) override {
        m_Loads.push_back(Narrow(name));
        return m_bCanLoad;
    }
    int DeleteSavedGame(const K_String& name) override {
        // The folder already ends in a backslash, so the name is appended directly. The extension
        // must match the one WriteSavedGame uses.
        K_String path;
        GetSavedGamesFolder(path);
        path += name;
        path += ".km1";
        return K_DeleteFile(path.GetWide());
    }
    // Removes ':' and '?' only (the full rule is the frame's); cuts to 50.
    int MakeValidFileName(K_String& name) override {
        std::string text = Narrow(name), kept;
        for (char c : text)
            if (c != ':' && c != '?') kept += c;
        // Counted before the cut to 50, so the result covers removed characters alone: "a:b?"
        // becomes "ab" and returns 2, while a plain name of 60 letters is shortened and returns 0.
        const int removed = int(text.size() - kept.size());
        if (kept.size() > 50) kept.resize(50);
        name.SetNarrow(kept.c_str());
        return removed;
    }
    void SetAppState(int32_t state) override { m_States.push_back(state); }
    // Shares m_States with SetAppState, as -1, so the order of leaving and state changes can be
    // checked in one list.
    void LeaveSession() override { m_States.push_back(-1); }
    void OpenHelpPages(int fromMenu) override {
        ++m_Help;
        InGameMenuSeams::OpenHelpPages(fromMenu);
    }
    void StartTutorial(int32_t index) override { m_Tutorials.push_back(index); }
    void PlayClanSound(int32_t, int32_t kind) override { m_Sounds.push_back(kind); }
    // The offset keeps general sounds apart from clan sounds in the shared list: general kind 12
    // is stored as 112, clan kind 12 as 12.
    void PlayGeneralSound(int32_t kind) override { m_Sounds.push_back(100 + kind); }
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        *pWidth = 800;
        *pHeight = 600;
    }

    testing_support::TempDir* m_pFolder = nullptr;
    int m_bCanSave = 1;
    int m_bCanLoad = 0;
    std::vector<std::string> m_Writes, m_Loads;
    std::vector<int32_t> m_States, m_Sounds, m_Tutorials;
    int m_Help = 0;
};

// Base fixture for menu tests. A derived SetUp must call this one before it loads a layout,
// because the folder pointers and seams are set here.
class MenuWorld : public testing::Test {
protected:
    void SetUp() override {
        // The null back end: the font's pages are textures.
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        interface2d_globals::BuildInterface2D();
        cursor_globals::BuildCursors();
        interface_mouse_globals::BuildInterfaceMouse();
        input_command_maps_globals::BuildInputCommandMaps();
        // The previous control types are kept so that TearDown can put them back for whatever runs
        // next in the process.
        m_pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
        // Folder pointers and the font file are in place before the seams are installed, so a
        // request coming through them finds both ready.
        m_Layouts.m_pDir = &m_LayoutDir;
        m_LayoutDir.WriteFile("DejaVuSans.kfr", AsciiFontSet());
        m_Seams.m_pFolder = &m_Saves;
        SetConsoleSeams(&m_Layouts);
        SetInGameMenuSeams(&m_Seams);
        SetInterfaceSeams(&m_Seams);
        gInterface2D.SetActiveLayer(0);
    }
    void TearDown() override {
        // The dialog and console are shut down while the interface, the seams and the rasterizer
        // still exist.
        MessageDialog::Shutdown();
        Console::Reset();
        SetInterfaceSeams(nullptr);
        SetInGameMenuSeams(nullptr);
        SetConsoleSeams(nullptr);
        SetScreenControlTypes(m_pPreviousTypes);
        input_command_maps_globals::DestroyInputCommandMaps();
        interface_mouse_globals::DestroyInterfaceMouse();
        cursor_globals::DestroyCursors();
        interface2d_globals::DestroyInterface2D();
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        // Font sets go before the rasterizer, because their pages are textures that belong to it.
        ClearFontSets();
        Rasterizer::Shutdown();
    }
    // Clicks the centre of a control of the top screen (press and release).
    static void Click(int32_t id) {
        K_Screen* pScreen = gInterface2D.GetTopScreen();
        ASSERT_NE(pScreen, nullptr);
        ScreenControl* pControl = pScreen->FindControl(uint32_t(id));
        ASSERT_NE(pControl, nullptr) << id;
        const float x = pControl->m_X + pControl->m_Width / 2, y = pControl->m_Y + pControl->m_Height / 2;
        // The move comes before the press, as with a real mouse. The release may close the screen,
        // so callers should fetch the top screen again after a click.
        pScreen->OnMouseMove(x, y, 0);
        pScreen->OnLeftDown(x, y, 0);
        pScreen->OnLeftUp(x, y, 0);
    }
    // Draws the in-game layer at a time: timed slides step.
    static void Frame(uint32_t time) { gInterface2D.GetLayer(0).Render(time); }

    // Declared before m_Layouts and m_Seams, which point at these folders, so the folders are
    // destroyed after them.
    testing_support::TempDir m_LayoutDir, m_Saves;
    DemoLayouts m_Layouts;
    MenuSeams m_Seams;
    ScreenControlTypes* m_pPreviousTypes = nullptr;
};

} // namespace menu_fixture
