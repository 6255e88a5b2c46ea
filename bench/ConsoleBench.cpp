// The command console on the demo level, headless.
// - Its frame step: Console::Update and Console::UpdateTooltips with 90 units of the local
//   player selected and with one of its training buildings selected (a peasant inside, its meter
//   moving), beside a frame in which nothing is selected and nothing changed, in the same run.
//   The summary reports each case's time a frame, its ratio to the unchanged frame, and its share
//   of the 100 ms game turn (the aim: under 0.5 % a frame).
// - The information panel: ConsoleInfoPanel::Fill of a build button (info kind 2: a building with
//   four requirements, some owned and some not, and a rice shortfall that changes every frame),
//   its boxes checked against the texts they must hold, against writing the same lines into the
//   same boxes and stacking them alone (the aim: a ratio under 1.5). The demo data has no
//   tech-tree rows: the benchmark plays on a copy of the game folder (links to the original)
//   whose data file adds an empty row for every building type.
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
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "database/DatLoader.h"
#include "formats/DatSource.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"

#include <cstdint>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <stdlib.h>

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

// One line of a filled box: its text, whether it starts a line, and its colour when it is not
// the box's own.
struct BoxLine {
    K_String m_Text;
    int m_bNewLine = 1;
    int m_bColoured = 0;
    K_Color m_Color;
};
using BoxLines = std::vector<BoxLine>;

BoxLines LinesOf(const ScreenTooltip& box) {
    BoxLines lines;
    for (const UiTextLine& paragraph : box.m_Paragraphs) {
        BoxLine line;
        line.m_Text = paragraph.m_Text.GetText();
        line.m_bNewLine = int(paragraph.m_Flag);
        const K_Color& c = paragraph.m_Text.m_BaseColor;
        const K_Color& own = box.m_TextColor;
        line.m_bColoured = c.r != own.r || c.g != own.g || c.b != own.b || c.a != own.a;
        line.m_Color = c;
        lines.push_back(line);
    }
    return lines;
}

int SameColour(const K_Color& a, const K_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

K_String Tooltip(int32_t id) {
    K_String text;
    Console::GetTooltipText(id, text);
    return text;
}

// What the panel must show for the build button at rice `rice`: the title, the two cost labels,
// the rice cost in red with its shortfall, the water cost, and the requirements line with the
// four names, red where the player owns none. Empty when the boxes hold it; else what differs.
std::string CheckBoxes(ScreenTooltip* const boxes[4], const Data_Controls& control,
                       const Data_Buildings& building, const Data_BuildingTechTree& tree,
                       int32_t rice, int32_t water) {
    const BoxLines title = LinesOf(*boxes[0]), labels = LinesOf(*boxes[1]),
                   values = LinesOf(*boxes[2]), description = LinesOf(*boxes[3]);
    if (title.size() != 1 || !(title[0].m_Text == Tooltip(control.m_Open4))) return "the title";
    if (labels.size() != 2 || !(labels[0].m_Text == Tooltip(82)) ||
        !(labels[1].m_Text == Tooltip(101)))
        return "the cost labels";
    // An amount the player lacks reads "cost (-shortfall)" in red (the box joins the two).
    auto amount = [](int32_t cost, int32_t stock) {
        K_String text = K_String(int(cost));
        if (stock < cost) {
            K_String shortfall;
            shortfall.Format(" (-%d)", int(cost - stock));
            text += shortfall;
        }
        return text;
    };
    if (values.size() != 2 || !(values[0].m_Text == amount(building.m_RiceCost, rice)) ||
        !SameColour(values[0].m_Color, ConsoleInfoPanel::kRed))
        return "the rice cost with its shortfall";
    if (!(values[1].m_Text == amount(building.m_WaterCost, water)) ||
        !SameColour(values[1].m_Color, water < building.m_WaterCost ? ConsoleInfoPanel::kRed
                                                                    : ConsoleInfoPanel::kBlue))
        return "the water cost";
    if (description.size() != 5 || !(description[0].m_Text == Tooltip(78)))
        return "the requirements line";
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    int red = 0;
    for (int32_t i = 0; i < 4; ++i) {
        K_String name = Tooltip(gDatLoader.FindBuildingsRecord(tree.m_Prerequisite[i])->m_ToolTip);
        if (i < 3) name += u",";
        const int owned = gBuildingManager.FindBuildingOfTypeOrTransform(
                              local, tree.m_Prerequisite[i]) != nullptr;
        const BoxLine& line = description[size_t(i) + 1];
        if (!(line.m_Text == name) ||
            (owned ? line.m_bColoured : !SameColour(line.m_Color, ConsoleInfoPanel::kRed)))
            return "the requirement names";
        red += !owned;
    }
    if (!red) return "a requirement the player lacks";
    for (int32_t b = 0; b < 4; ++b)
        if (boxes[b]->m_State != ScreenTooltip::kShown) return "a box left hidden";
    return std::string();
}

// Writes the boxes with fixed lines and stacks them as the fill does.
void WriteFixed(ScreenTooltip* const boxes[4], const BoxLines (&lines)[4]) {
    const Console::State& s = Console::GetState();
    ConsoleInfoPanel::LayoutInput in;
    for (int32_t b = 0; b < 4; ++b) {
        boxes[b]->Clear();
        for (const BoxLine& line : lines[b]) {
            if (!line.m_bColoured) {
                boxes[b]->AddText(line.m_Text, uint32_t(line.m_bNewLine));
                continue;
            }
            UiText text;
            text.SetFont(boxes[b]->m_FontSet);
            text.SetHeight(boxes[b]->m_TextHeight);
            text.SetBaseColor(line.m_Color);
            text.SetHorizontalAlign(boxes[b]->m_HorizontalAlign);
            text.SetVerticalAlign(UiText::kRightOrBottom);
            text.SetText(line.m_Text);
            boxes[b]->AddParagraph(text, uint32_t(line.m_bNewLine));
        }
        boxes[b]->SetState(lines[b].empty() ? ScreenTooltip::kHidden : ScreenTooltip::kShown);
        in.m_TextHeight[b] = lines[b].empty() ? 0.0f : boxes[b]->GetTextHeight();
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
        if (out.m_Height[b] <= 0.0f) continue;
        boxes[b]->SetPosition(out.m_X[b], out.m_Top[b]);
        boxes[b]->SetSize(boxes[b]->m_Width, out.m_Height[b]);
    }
}

// The first build button of the console whose building costs rice, its tech-tree row given four
// requirements (the first four other building types, the player owning some and lacking others)
// and the local player's rice short of the cost. Each frame the rice alternates between two
// amounts under the cost, so every fill writes a changed shortfall; against writing the lines the
// fill left, with the same colours, into the same boxes and stacking them, alternating likewise.
// 0 when the boxes do not hold the expected texts.
int InfoPanel(demo_game_bench::DemoGame& game) {
    Console::State& s = Console::GetState();
    std::printf("\nConsoleInfoPanel::Fill of info kind 2 a frame (%d frames)\n", kFrames);
    ScreenTooltip* boxes[4];
    for (int i = 0; i < 4; ++i)
        if (!(boxes[i] = dynamic_cast<ScreenTooltip*>(s.m_pPanelBoxes[i]))) {
            std::printf("  (the layout has no information panel)\n");
            return 0;
        }
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    Player* pPlayer = gPlayerManager.GetPlayer(local);
    ScreenControl* pButton = nullptr;
    const Data_Controls* pControl = nullptr;
    const Data_Buildings* pBuilding = nullptr;
    Data_BuildingTechTree* pTree = nullptr;
    for (int32_t id = s.m_pLayout->m_BuildFirst; id <= s.m_pLayout->m_BuildLast && !pButton; ++id) {
        ScreenControl* p = Console::GetControl(id);
        const Data_Controls* pRow = p ? gDatLoader.FindControlsRecord(id) : nullptr;
        const Data_Buildings* pType = pRow && pRow->m_Building >= 0
                                          ? gDatLoader.FindBuildingsRecord(pRow->m_Building)
                                          : nullptr;
        const int32_t type = pRow ? pRow->m_Building : -1;
        // Unique and limited types show other lines once built or counted.
        if (!pType || pType->m_RiceCost < 2 || IsUniqueBuildingType(type) || type == 13 ||
            type == 39 || type == 53 || type == 66)
            continue;
        pTree = const_cast<Data_BuildingTechTree*>(gDatLoader.FindBuildingTechTreeRecord(pRow->m_Building));
        if (!pTree) continue;
        pButton = p;
        pControl = pRow;
        pBuilding = pType;
    }
    if (!pButton || !pPlayer) {
        std::printf(
            "  (no build button with a building that costs rice and has a tech-tree row)\n");
        return 0;
    }
    // Four other types, owned ones first so that both colours show.
    std::vector<int32_t> owned, lacking;
    for (int32_t type = 0; type < 256; ++type)
        if (type != pControl->m_Building && gDatLoader.FindBuildingsRecord(type))
            (gBuildingManager.FindBuildingOfTypeOrTransform(local, type) ? owned : lacking)
                .push_back(type);
    int32_t n = 0;
    for (size_t i = 0; i < owned.size() && n < 2; ++i) pTree->m_Prerequisite[n++] = owned[i];
    for (size_t i = 0; i < lacking.size() && n < 4; ++i) pTree->m_Prerequisite[n++] = lacking[i];
    for (size_t i = 2; i < owned.size() && n < 4; ++i) pTree->m_Prerequisite[n++] = owned[i];
    if (n < 4 || lacking.empty()) {
        std::printf("  (the data has too few building types for four requirements)\n");
        return 0;
    }
    const int32_t rice[2] = {0, pBuilding->m_RiceCost / 2};
    const int32_t water = int32_t(pPlayer->GetWater());
    pPlayer->SetRice(uint32_t(rice[0]));
    Pass(game);
    Console::SetInfoKind(2, pButton);
    // Each amount's lines, checked.
    BoxLines lines[2][4];
    for (int k = 0; k < 2; ++k) {
        pPlayer->SetRice(uint32_t(rice[k]));
        ConsoleInfoPanel::Fill();
        const std::string wrong = CheckBoxes(boxes, *pControl, *pBuilding, *pTree, rice[k], water);
        if (!wrong.empty()) {
            std::printf("  the filled boxes do not hold the expected texts: %s\n", wrong.c_str());
            for (int32_t b = 0; b < 4; ++b)
                for (const BoxLine& line : LinesOf(*boxes[b]))
                    std::printf("    box %d: \"%s\"%s%s\n", int(b),
                                line.m_Text.GetNarrow() ? line.m_Text.GetNarrow() : "",
                                line.m_bNewLine ? "" : " (same line)",
                                line.m_bColoured ? " (coloured)" : "");
            return 0;
        }
        for (int32_t b = 0; b < 4; ++b) lines[k][b] = LinesOf(*boxes[b]);
    }
    double start = CpuMs();
    for (int i = 0; i < kFrames; ++i) {
        pPlayer->SetRice(uint32_t(rice[i & 1]));
        ConsoleInfoPanel::Fill();
    }
    const double fillMs = (CpuMs() - start) / kFrames;
    start = CpuMs();
    for (int i = 0; i < kFrames; ++i) {
        pPlayer->SetRice(uint32_t(rice[i & 1]));
        WriteFixed(boxes, lines[i & 1]);
    }
    const double fixedMs = (CpuMs() - start) / kFrames;
    // The last frame's lines are the second amount's, whichever way they were written.
    for (int32_t b = 0; b < 4; ++b)
        if (LinesOf(*boxes[b]).size() != lines[(kFrames - 1) & 1][b].size()) {
            std::printf("  the fixed lines were not written\n");
            return 0;
        }
    const double ratio = fixedMs > 0 ? fillMs / fixedMs : 0.0;
    std::printf("  %-22s %12s\n", "case", "frame ms");
    std::printf("  %-22s %12.5f\n", "Fill (kind 2)", fillMs);
    std::printf("  %-22s %12.5f\n", "fixed lines laid out", fixedMs);
    std::printf(
        "  checked: title, two cost labels, rice %d and %d short by %d and %d, four requirements\n",
        int(rice[0]), int(rice[1]), int(pBuilding->m_RiceCost - rice[0]),
        int(pBuilding->m_RiceCost - rice[1]));
    std::printf("  ratio %.3f; aim: under 1.5: %s\n", ratio, ratio < 1.5 ? "met" : "missed");
    Console::SetInfoKind(0, nullptr);
    return 1;
}

// A copy of the game folder for the benchmark: a link to every entry but the data file, which is
// the original's with an empty tech-tree row (no requirements) for each building type that has
// none, so the game plays as on the original until the panel's part fills one in. The copy's
// path, or empty with the reason.
std::filesystem::path GameWithTechTree(const std::filesystem::path& original, std::string& error) {
    char pattern[] = "/tmp/ConsoleBench-game-XXXXXX";
    if (!mkdtemp(pattern)) {
        error = "no temporary folder";
        return {};
    }
    const std::filesystem::path folder(pattern);
    std::error_code failed;
    const std::filesystem::path from = std::filesystem::absolute(original, failed);
    std::filesystem::path data;
    for (const auto& entry : std::filesystem::directory_iterator(from, failed)) {
        if (entry.path().filename() == "Kaidomar.Dat") {
            data = entry.path();
            continue;
        }
        std::filesystem::create_symlink(entry.path(), folder / entry.path().filename(), failed);
        if (failed) break;
    }
    std::vector<DatSourceTable> tables;
    std::vector<std::string> warnings;
    DatWriter writer;
    if (failed || data.empty() || !DatDecompile(data.string(), tables, &error)) {
        if (error.empty())
            error = "the game folder cannot be read (build it with scripts/build-demo.sh)";
        std::filesystem::remove_all(folder, failed);
        return {};
    }
    DatSourceTable* pTree = nullptr;
    const DatSourceTable* pBuildings = nullptr;
    for (DatSourceTable& table : tables) {
        if (table.name == "Data_BuildingTechTree") pTree = &table;
        if (table.name == "Data_Buildings") pBuildings = &table;
    }
    if (pTree && pBuildings) {
        std::set<std::string> present;
        for (const auto& row : pTree->rows) present.insert(row.empty() ? std::string() : row[0]);
        for (const auto& row : pBuildings->rows)
            if (!row.empty() && present.insert(row[0]).second)
                pTree->rows.push_back({row[0], "-1", "-1", "-1", "-1"});
    }
    if (!pTree || !pBuildings || !DatCompile(tables, writer, warnings, &error) ||
        !writer.WriteFile((folder / "Kaidomar.Dat").string(), &error)) {
        if (error.empty()) error = "the data file has no building tables";
        std::filesystem::remove_all(folder, failed);
        return {};
    }
    return folder;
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
    const std::filesystem::path original = argc > 1 ? argv[1] : KAIDOMAR_DEMO_GAME_DIR;
    std::string error;
    const std::filesystem::path folder = GameWithTechTree(original, error);
    if (folder.empty()) {
        std::fprintf(stderr, "ConsoleBench: %s\n", error.c_str());
        return 1;
    }
    struct Remove {
        std::filesystem::path m_Folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored); // the links, not what they point at
        }
    } remove{folder};
    demo_game_bench::DemoGame game;
    if (!game.Start("ConsoleBench", folder.c_str())) return 1;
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
    const int filled = InfoPanel(game);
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
    return filled ? 0 : 1;
}
