// Arbitrary calls into the campaign overmap as the script members make them (through the
// frame's presentation answers), mixed with clicks and hovered frames on both map kinds:
// whatever the ids, owners, types and colours, nothing reads outside the province and colour
// tables, owners stay 0..4, and a pick is always a province of the map shown. Each call is
// two bytes: the member, then its argument read as a signed byte (so ids run past 0..46).
#include "../screens/ScreenTestControls.h"

#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "formats/LayoutWriter.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "interface/Overmap.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"
#include "world/GameGlobals.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

using namespace screen_test;

class LabelTypes : public TestTypes {
public:
    // Type 2 is the type WriteLayout gives the tooltip label, so that one is a real ScreenLabel.
    // Other types fall back to the test controls.
    ScreenControl* Create(int32_t type) override {
        if (type == 2) return new ScreenLabel();
        return TestTypes::Create(type);
    }
    void FinishLoad(ScreenControl&, const ScreenLoadContext&) override {}
};

class Layouts : public ConsoleSeams {
public:
    // A screen without a written layout yields null, so the overmap also meets a map that fails to
    // load.
    ScreenHandle LoadLayout(int32_t id) override {
        auto found = m_Paths.find(id);
        return found == m_Paths.end() ? nullptr : ::LoadScreen(found->second);
    }
    std::map<int32_t, K_String> m_Paths;
};

// Provinces 0-17 map to controls 666-683, 36 and 37 to 720 and 721, 38 to 710, and 39 upwards to
// 722 onwards, so 46 gives 729. Provinces 18-35 have no control and give -1.
int32_t ControlOf(int32_t i) {
    if (i < 18) return 666 + i;
    if (i == 36) return 720;
    if (i == 37) return 721;
    if (i == 38) return 710;
    if (i >= 39) return 722 + i - 39;
    return -1;
}

LabelTypes sTypes;
Layouts sLayouts;

void WriteLayout(const std::string& folder, int32_t screen, int wide) {
    LayoutFile file;
    file.m_Version = 1;
    auto add = [&](int32_t type, uint32_t id) {
        const std::string name = "c" + std::to_string(id);
        // The position is derived from the id, 0.666 for control 666, so neighbouring ids do not
        // share a place.
        file.m_Lists[ListOf(type)].push_back(Record(ListOf(type), {name.c_str(), 0.001f * float(id), 0, 0.001f, 0.01f, id}));
    };
    add(2, Overmap::kTooltipLabel);
    add(1, 400);
    // A layout with wide 0 holds the controls of provinces 0-17, and any other value those from 36
    // up. The ControlOf test drops the ones between.
    for (int32_t i = 0; i < Overmap::kProvinceCount; ++i)
        if (ControlOf(i) >= 0 && (i < 18) != (wide != 0)) add(11, uint32_t(ControlOf(i)));
    const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
    const std::string path = folder + "/S" + std::to_string(screen) + ".ksr";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // LoadLayout finds the file through this entry.
    sLayouts.m_Paths[screen].SetNarrow(path.c_str());
}

// Once: rows for every province but one (one more names no clan), and one layout per map kind.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char folder[] = "/tmp/overmapfuzzXXXXXX";
    if (!mkdtemp(folder)) std::abort();
    interface2d_globals::BuildInterface2D();
    overmap_globals::BuildOvermap();
    game_globals::BuildDatLoader();
    SetScreenControlTypes(&sTypes);
    SetConsoleSeams(&sLayouts);
    std::vector<Data_Provinces> rows;
    // Province 20 gets no row and province 19 gets owner 9, which CheckTables would reject if it
    // ever came back from GetProvinceOwner. The others cycle through owners 0 to 4.
    for (int32_t i = 0; i < Overmap::kProvinceCount; ++i)
        if (i != 20) rows.push_back({i, K_String(), K_String(), i == 19 ? 9 : i % 5, ControlOf(i)});
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Provinces, rows);
    const std::string dat = std::string(folder) + "/Kaidomar.Dat";
    if (!writer.WriteFile(dat)) std::abort();
    K_String datPath;
    datPath.SetNarrow(dat.c_str());
    if (gDatLoader.Load(datPath) != 1) std::abort();
    WriteLayout(folder, 84, 0);
    WriteLayout(folder, 140, 1);
    WriteLayout(folder, 139, 1);
}

// Asks two ids beyond each end as well: those must answer -1, while real provinces must have an
// owner from 0 to 4. The pick counts only once a selection is made, and must then be a province
// that has a control.
void CheckTables() {
    for (int32_t i = -2; i < Overmap::kProvinceCount + 2; ++i) {
        const int32_t owner = gOvermap.GetProvinceOwner(i);
        const bool valid = i >= 0 && i < Overmap::kProvinceCount;
        if (valid ? (owner < 0 || owner > 4) : owner != -1) std::abort();
    }
    const int32_t pick = gOvermap.GetSelection();
    if (gOvermap.IsSelectionMade() && !(pick >= 0 && pick <= 17) && !(pick >= 36 && pick <= 46)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Caps an input at 2048 calls.
    if (size > 4096) return 0;
    SetUpOnce();
    for (size_t i = 0; i + 1 < size; i += 2) {
        const int32_t arg = int8_t(data[i + 1]);
        float value = 0.0f;
        // The four bytes start at this call's own member byte and run on into the next call. Near
        // the end fewer are left, at least two, and the rest of the float stays zero.
        std::memcpy(&value, data + i, sizeof value < size - i ? sizeof value : size - i);
        K_Color colour(0.5f, 0.5f, 0.5f, 1.0f);
        colour.g = value; // anything a script can write, not finite included
        switch (data[i] % 16) {
        case 0: gOvermap.Enter(arg); break;
        case 1: gOvermap.Exit(); break;
        // The low four bits chose the member, so the high four serve as a signed owner from -8 to
        // 7: 0x52 gives 5 and 0xF2 gives -1, both outside the valid range.
        case 2: gOvermap.SetProvinceOwner(arg, int8_t(data[i]) >> 4); break;
        // Odd arguments pass 1000 as the tooltip, even ones pass the argument itself.
        case 3: gOvermap.SetProvinceTooltip(arg, arg & 1 ? 1000 : arg); break;
        // Bit 0x10 plays no part in choosing the member, so here and below it picks between two
        // paired calls.
        case 4: (data[i] & 0x10) ? gOvermap.EnableProvince(arg) : gOvermap.DisableProvince(arg); break;
        case 5: gOvermap.SetAllProvincesEnabled(arg & 1); break;
        case 6: (data[i] & 0x10) ? gOvermap.HighlightProvince(arg) : gOvermap.UnhighlightProvince(arg); break;
        case 7: gOvermap.UpdateProvinces(); break;
        case 8: (data[i] & 0x10) ? gOvermap.SetClanColor(arg, colour) : gOvermap.SetClanHighlightColor(arg, colour); break;
        case 9: (data[i] & 0x10) ? gOvermap.SetHighlightColorMain(colour) : gOvermap.SetHighlightColorBorder(colour); break;
        case 10: {
            K_Color out;
            gOvermap.GetClanColor(arg, out);
            gOvermap.GetClanHighlightColor(arg, out);
            break;
        }
        case 11: gOvermap.StartSelection(); break;
        case 12:
        case 13: {
            // A click or a hovered frame over a control id near the provinces' ids.
            K_Screen* screen = gOvermap.GetScreen();
            // The argument reaches ids 538 to 793, which covers every province control. If the
            // shown map lacks that id, a second try looks in 710 to 741: argument 10 finds 676 on
            // the first map kind, and 720 on the other.
            ScreenControl* control = screen ? screen->FindControl(uint32_t(666 + arg)) : nullptr;
            if (!control && screen) control = screen->FindControl(uint32_t(710 + (arg & 31)));
            // A click goes through even with a null control or no screen at all. A hover needs a
            // screen to store the control in before OnFrame runs.
            if (data[i] % 16 == 12) {
                gOvermap.OnControlClicked(control);
            } else if (screen) {
                screen->m_pHovered = control;
                gOvermap.OnFrame();
            }
            break;
        }
        default: gOvermap.GetProvinceTooltip(arg), gOvermap.IsProvinceEnabled(arg); break;
        }
        // Checked after each call, so an abort points at the call that broke the tables.
        CheckTables();
    }
    // The overmap outlives the input, so the map is left here even if the bytes never did so.
    // After an Exit among the calls this is a repeated one, which must also hold.
    gOvermap.Exit();
    return 0;
}
