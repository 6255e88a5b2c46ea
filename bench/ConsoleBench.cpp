// The command console on the demo level, headless.
// - Its frame step: Console::Update and Console::UpdateTooltips with 90 units of the local
//   player selected and with one of its training buildings selected (a peasant inside, its meter
//   moving), beside a frame in which nothing is selected and nothing changed, in the same run.
//   The summary reports each case's time a frame, its ratio to the unchanged frame, and its share
//   of the 100 ms game turn (the aim: under 0.5 % a frame).
// - The information panel: ConsoleInfoPanel::Fill of a build button (info kind 2: a building with
//   four requirements when the data has its tech-tree row, and a rice shortfall) each frame,
//   against writing the same boxes with fixed texts and stacking them alone (the aim: a ratio
//   under 1.5).
// - The in-game load screen's show: its list step (LoadGameScreen::FillLists: the folder read,
//   sorted newest first, the four lists filled) over 1,000 saves, against listing the same
//   folder with each file's time alone (the aim: a ratio under 3).
#include "DemoGameBench.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "interface/Console.h"
#include "interface/ConsoleInfoPanel.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "interface/LoadGameScreen.h"
#include "interface/SubScreen.h"
#include "k_standard/K_File.h"
#include "k_standard/K_TextTable.h"
#include "interface/InterfaceMouse.h"
#include "platform/Input.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenTooltip.h"
#include "screens/UiText.h"
#include "database/DatLoader.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"

#include <cstdint>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kFrames = 4000;
constexpr uint32_t kSelected = 90;

double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

void Pass(demo_game_bench::DemoGame& game) {
    game.m_Clock.Advance(20);
    PumpPendingMessages();
    gAppStateDispatcher.Run();
}

// Milliseconds of one console frame step (the update, then the tooltips' step), over kFrames.
double TimeFrames(uint32_t& time) {
    const double start = CpuMs();
    for (int i = 0; i < kFrames; ++i) {
        time += 16;
        Console::Update(time);
        Console::UpdateTooltips(time);
    }
    return (CpuMs() - start) / kFrames;
}

// The first build button of the console with a building, its tech-tree row (when the data has
// one) given four requirements (the first four other building types), with the local player's
// rice at 0; Fill each frame against fixed texts of the same lines in the same boxes.
void InfoPanel(demo_game_bench::DemoGame& game) {
    Console::State& s = Console::GetState();
    std::printf("\nConsoleInfoPanel::Fill of info kind 2 a frame (%d frames)\n", kFrames);
    ScreenTooltip* boxes[4];
    for (int i = 0; i < 4; ++i)
        if (!(boxes[i] = dynamic_cast<ScreenTooltip*>(s.m_pPanelBoxes[i]))) {
            std::printf("  (the layout has no information panel)\n");
            return;
        }
    ScreenControl* pButton = nullptr;
    Data_BuildingTechTree* pTree = nullptr;
    for (int32_t id = s.m_pLayout->m_BuildFirst; id <= s.m_pLayout->m_BuildLast && !pButton; ++id) {
        ScreenControl* p = Console::GetControl(id);
        const Data_Controls* pRow = p ? gDatLoader.FindControlsRecord(id) : nullptr;
        if (!pRow || pRow->m_Building < 0 || !gDatLoader.FindBuildingsRecord(pRow->m_Building)) continue;
        pButton = p;
        pTree = const_cast<Data_BuildingTechTree*>(gDatLoader.FindBuildingTechTreeRecord(pRow->m_Building));
        int32_t n = 0;
        for (int32_t type = 0; pTree && type < 64 && n < 4; ++type)
            if (type != pRow->m_Building && gDatLoader.FindBuildingsRecord(type)) pTree->m_Prerequisite[n++] = type;
    }
    if (!pButton) {
        std::printf("  (no build button with a building row)\n");
        return;
    }
    if (!pTree) std::printf("  (the data has no tech-tree row for the building: no requirements line)\n");
    gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId())->SetRice(0);
    Pass(game);
    Console::SetInfoKind(2, pButton);
    double start = CpuMs();
    for (int i = 0; i < kFrames; ++i) ConsoleInfoPanel::Fill();
    const double fillMs = (CpuMs() - start) / kFrames;

    // The same boxes with fixed texts: a title, two cost labels, the red amount with its
    // shortfall and a plain one, the requirements line with four names.
    struct Fixed {
        int32_t m_Box;
        const char16_t* m_Text;
        int m_bRed;
        int m_bNewLine;
    } fixed[] = {{0, u"Barracks", 0, 1},         {1, u"Rice:", 0, 1},     {1, u"Water:", 0, 1},
                 {2, u"120 (-120)", 1, 1},        {2, u"50", 0, 1},        {3, u"Requires:", 0, 1},
                 {3, u"Hut,", 0, 0},              {3, u"Well,", 0, 0},     {3, u"Farm,", 0, 0},
                 {3, u"Keep", 1, 0}};
    start = CpuMs();
    for (int i = 0; i < kFrames; ++i) {
        ConsoleInfoPanel::LayoutInput in;
        for (int32_t b = 0; b < 4; ++b) {
            boxes[b]->Clear();
            for (const Fixed& f : fixed) {
                if (f.m_Box != b || (b == 3 && !pTree)) continue;
                if (!f.m_bRed) {
                    boxes[b]->AddText(K_String(f.m_Text), uint32_t(f.m_bNewLine));
                    continue;
                }
                UiText text;
                text.SetFont(boxes[b]->m_FontSet);
                text.SetHeight(boxes[b]->m_TextHeight);
                text.SetBaseColor(ConsoleInfoPanel::kRed);
                text.SetHorizontalAlign(boxes[b]->m_HorizontalAlign);
                text.SetVerticalAlign(UiText::kRightOrBottom);
                text.SetText(K_String(f.m_Text));
                boxes[b]->AddParagraph(text, uint32_t(f.m_bNewLine));
            }
            const int empty = b == 3 && !pTree;
            boxes[b]->SetState(empty ? ScreenTooltip::kHidden : ScreenTooltip::kShown);
            in.m_TextHeight[b] = empty ? 0.0f : boxes[b]->GetTextHeight();
            in.m_Margin[b] = boxes[b]->m_MarginY;
            in.m_X[b] = s.m_PanelBox[b][0];
        }
        in.m_LabelWidth = boxes[1]->GetTextWidth();
        in.m_CostGap = boxes[1]->m_MarginX;
        in.m_LineHeight = boxes[0]->m_TextHeight;
        in.m_Bottom = s.m_PanelBox[0][1] + s.m_PanelBox[0][3];
        ConsoleInfoPanel::LayoutResult out;
        ConsoleInfoPanel::Layout(in, out);
        for (int32_t b = 0; b < 4; ++b) {
            boxes[b]->SetPosition(out.m_X[b], out.m_Top[b]);
            boxes[b]->SetSize(boxes[b]->m_Width, out.m_Height[b]);
        }
    }
    const double fixedMs = (CpuMs() - start) / kFrames;
    const double ratio = fixedMs > 0 ? fillMs / fixedMs : 0.0;
    std::printf("  %-22s %12s\n", "case", "frame ms");
    std::printf("  %-22s %12.5f\n", "Fill (kind 2)", fillMs);
    std::printf("  %-22s %12.5f\n", "fixed texts laid out", fixedMs);
    std::printf("  ratio %.3f; aim: under 1.5: %s\n", ratio, ratio < 1.5 ? "met" : "missed");
    Console::SetInfoKind(0, nullptr);
}

// The saved-games folder a test names.
class SavesFolder : public InGameMenuSeams {
public:
    K_String m_Folder;
    void GetSavedGamesFolder(K_String& out) override { out = m_Folder; }
};

struct Listing {
    uint32_t m_Files = 0;
    uint64_t m_Latest = 0;
};

void ListOne(const char16_t* path, void* user, int) {
    Listing& listing = *static_cast<Listing*>(user);
    ++listing.m_Files;
    const uint64_t time = K_GetFileTime(path);
    if (time > listing.m_Latest) listing.m_Latest = time;
}

void LoadScreen() {
    constexpr int kSaves = 1000, kShows = 3;
    std::printf("\nThe in-game load screen's list step over %d saves (%d shows)\n", kSaves, kShows);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ConsoleBench." + std::to_string(std::clock()));
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < kSaves; ++i) {
        const std::filesystem::path file = folder / ("Save " + std::to_string(i) + (i % 3 ? ".km1" : ".KM1"));
        std::ofstream(file, std::ios::binary) << "saved game";
        std::filesystem::last_write_time(file, now - std::chrono::seconds((i * 7919) % 100000));
    }
    std::string engine = folder.string();
    for (char& c : engine)
        if (c == '/') c = '\\';
    SavesFolder seams;
    seams.m_Folder.SetNarrow(engine.c_str());
    SetInGameMenuSeams(&seams);
    if (!ConsoleSubScreen::GetScreen(LoadGameScreen::GetFrame())) LoadGameScreen::Setup(Console::GetState().m_Type);
    if (!ConsoleSubScreen::GetScreen(LoadGameScreen::GetFrame())) {
        std::printf("  (the console type has no load screen)\n");
    } else {
        double start = CpuMs();
        for (int i = 0; i < kShows; ++i) LoadGameScreen::FillLists();
        const double showMs = (CpuMs() - start) / kShows;
        Listing listing;
        const std::u16string wide(engine.begin(), engine.end());
        start = CpuMs();
        for (int i = 0; i < kShows; ++i) {
            listing = Listing();
            K_ForEachFileIn(u"*.km1", wide.c_str(), ListOne, &listing, K_FOREACH_FILES | K_FOREACH_ABSOLUTE);
        }
        const double listMs = (CpuMs() - start) / kShows;
        const double ratio = listMs > 0 ? showMs / listMs : 0.0;
        std::printf("  %-30s %12s\n", "case", "ms");
        std::printf("  %-30s %12.4f\n", "FillLists", showMs);
        std::printf("  %-30s %12.4f  (%u files)\n", "listing with file times", listMs, listing.m_Files);
        std::printf("  ratio %.3f; aim: under 3: %s\n", ratio, ratio < 3.0 ? "met" : "missed");
    }
    SetInGameMenuSeams(nullptr);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("ConsoleBench", argc > 1 ? argv[1] : nullptr)) return 1;
    if (!game.ApplySetup()) return !game.Fail("the set-up does not apply");
    DisplayModeSettings settings; // 800 x 600 on the null back end
    if (Rasterizer::Init(0, &settings, nullptr) < 0) return !game.Fail("no rasterizer");
    // The console's layouts come from the interface archive, its controls from the UI engine.
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(u"interface\\Interface.V2E", 1, 0);
    if (!pInterface) return !game.Fail("the interface archive does not open");
    // The console's texts, in English.
    K_ArchiveNode* pTexts = K_ArchiveRegistry::Open(u"interface\\Interface_Text.V2E", 1, 0);
    if (!pTexts) return !game.Fail("the interface text archive does not open");
    K_SetTextTableLanguage(u'E');
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    gGameSetup.m_GameType = 1; // every side with its starting town
    if (StartGame() != 1) return !game.Fail("the skirmish did not start");
    if (InitInput(nullptr, GetGameWindow(), 50) != 1) return !game.Fail("no input");
    for (int i = 0; i < 10; ++i) Pass(game);
    if (!Console::GetScreen()) return !game.Fail("the console was not built");
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    gInterfaceMouse.Start();

    struct Row {
        const char* m_Name;
        double m_Ms;
        int32_t m_Page;
    } rows[3] = {{"nothing changed", 0, 0}, {"90 units", 0, 0}, {"training building", 0, 0}};
    uint32_t time = 100000;
    Console::Update(time += 16); // the page settles before the unchanged frames
    rows[0].m_Ms = TimeFrames(time);
    rows[0].m_Page = Console::GetState().m_Page;

    // 90 soldiers of the local player around its first unit, all selected.
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirst = gUnitManager.GetFirstPlayerUnit(local, cursor);
    if (!pFirst) return !game.Fail("the local player has no unit");
    const K_Vector3 home = pFirst->m_Position;
    K_Quaternion facing;
    facing.SetIdentity();
    for (uint32_t i = 0; i < kSelected; ++i) {
        const K_Vector3 at(home.x + float(i % 10) - 4.5f, home.y + float(i / 10) - 4.5f, home.z);
        Unit* p = gUnitManager.CreateUnit(pFirst->m_Type, local, at, facing, -1);
        if (!p) return !game.Fail("the units could not be made");
        gSelectionManager.SelectUnit(p);
    }
    if (gSelectionManager.GetSelectionCount() != kSelected) return !game.Fail("the units are not selected");
    rows[1].m_Ms = TimeFrames(time);
    rows[1].m_Page = Console::GetState().m_Page;
    gSelectionManager.DeselectAllUnits();

    // The local player's first building that trains its peasants, with a peasant inside.
    Unit* pPeasant = nullptr;
    cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p && !pPeasant;
         p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (p->IsPeasant() && !p->IsDeadOrDying()) pPeasant = p;
    Building* pTrainer = nullptr;
    for (auto* p = gBuildingManager.GetActiveList().GetHeadNode(); p && !pTrainer; p = p->m_pNext)
        if (p->m_Data->GetOwner() == local && pPeasant && p->m_Data->GetTrainingResult(pPeasant->m_Type) >= 0)
            pTrainer = p->m_Data;
    if (pTrainer) {
        pTrainer->AcceptUnitForTraining(pPeasant);
        gSelectionManager.SelectBuilding(uint32_t(pTrainer->GetHandle()));
        for (int i = 0; i < 5; ++i) Pass(game);
        rows[2].m_Ms = TimeFrames(time);
        rows[2].m_Page = Console::GetState().m_Page;
    }

    std::printf("\nConsole::Update and Console::UpdateTooltips a frame on the demo level (%d frames a case)\n", kFrames);
    std::printf("  %-18s %5s %12s %10s %10s\n", "case", "page", "frame ms", "ratio", "% of turn");
    int missed = 0;
    for (const Row& r : rows) {
        if (r.m_Ms <= 0 && &r == &rows[2]) {
            std::printf("  %-18s (the local player has no building that trains its peasants)\n", r.m_Name);
            continue;
        }
        const double share = r.m_Ms / 100.0 * 100.0;
        missed = missed || share >= 0.5;
        std::printf("  %-18s %5d %12.5f %10.3f %9.4f%%\n", r.m_Name, r.m_Page, r.m_Ms,
                    rows[0].m_Ms > 0 ? r.m_Ms / rows[0].m_Ms : 0.0, share);
    }
    std::printf("  aim: under 0.5 %% of the turn a frame: %s\n", missed ? "missed" : "met");
    gSelectionManager.DeselectBuilding(1);
    for (int i = 0; i < 3; ++i) Pass(game);
    InfoPanel(game);
    LoadScreen();
    gSelectionManager.DeselectBuilding(1);
    gInterfaceMouse.Reset();
    ShutdownInput();
    EndGame();
    SetScreenControlTypes(pPreviousTypes);
    K_ReleaseAllTextTables();
    K_ArchiveRegistry::Release(pTexts);
    K_ArchiveRegistry::Release(pInterface);
    ClearFontSets();
    Rasterizer::Shutdown();
    game.Stop();
    return 0;
}
