// The loading screen's layout, meter and frames.
#include "frontend/LoadingScreen.h"

#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/ResourceNameTables.h"
#include "frontend/FrontEndSeams.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenLayer.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenMeter.h"

namespace LoadingScreen {
namespace {

// Shared state is one layout handle and one private layer: Load fills both and Reset empties both,
// and Load starts with Reset, so it can be called again for another layout. SetProgress and
// SetTexts resolve the handle at each call and do nothing when no screen is there. Drawing happens
// inside SetProgress, so texts given to SetTexts appear with the next progress report.
enum : uint32_t { kMeter = 351, kLabel = 1, kFirstText = 873, kSecondText = 874 };

ScreenHandle sScreen = nullptr;
ScreenLayer sLayer;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void SetLabelText(K_Screen* screen, uint32_t control, uint32_t id) {
    auto* label = dynamic_cast<ScreenLabel*>(screen->FindControl(control));
    K_TextTable* table = K_GetTextTable(screen->m_TextTable);
    if (!label || !table) return;
    K_String text;
    table->GetText(text, id);
    label->SetText(text);
}

} // namespace

int Load(const K_String& name) {
    Reset();
    K_String path;
    path.SetToProgramDirectory();
    // A name without a leading backslash gets one, so "Interface\a.ksr" and "\Interface\a.ksr"
    // lead to the same path. IsEmpty is tested first so that the first character is read only when
    // there is one.
    if (name.IsEmpty() || name.GetWide()[0] != u'\\') path += "\\";
    path += name;
    // The layout's pictures load as the front end's: texture category 0, TGA files as named
    // (not their DDS forms); the game's settings are back afterwards whatever happened.
    const int category = SetTextureCategory(0);
    const int dds = K_TextureMgr::SetDdsExtension(0);
    sScreen = ::LoadScreen(path);
    K_TextureMgr::SetDdsExtension(dds);
    SetTextureCategory(category);
    K_Screen* screen = Screen();
    if (!screen) {
        sScreen = nullptr;
        return 0;
    }
    sLayer.PushScreen(sScreen);
    screen->ShowAllControls();
    if (auto* label = dynamic_cast<ScreenLabel*>(screen->FindControl(kLabel))) label->SetTextColor(K_Color(0u));
    return 1;
}

void SetProgress(float fraction) {
    K_Screen* screen = Screen();
    if (!screen) return;
    if (auto* meter = dynamic_cast<ScreenMeter*>(screen->FindControl(kMeter))) meter->SetFraction(fraction);
    FrontEndSeams& seams = GetFrontEndSeams();
    seams.PumpMessages();
    // Messages are pumped before this test, so they are dispatched even when no frame can be
    // drawn. The Clear slot is checked because the table may not be filled in yet.
    if (!seams.CanDraw() || !RasterizerFuncTable.Clear) return;
    static const K_Color kBlack(0.0f, 0.0f, 0.0f, 1.0f);
    RasterizerSlots& table = RasterizerFuncTable;
    table.Clear(3, &kBlack);
    table.BeginScene();
    sLayer.Render(seams.GetFrameTime());
    table.EndScene();
    table.Present();
}

void SetTexts(uint32_t first, uint32_t second) {
    K_Screen* screen = Screen();
    if (!screen) return;
    SetLabelText(screen, kFirstText, first);
    SetLabelText(screen, kSecondText, second);
}

void Reset() {
    // The layer lets go of the screen before the handle is released, so it never holds a released
    // one.
    sLayer.Clear();
    if (sScreen) ::ReleaseScreen(sScreen);
    sScreen = nullptr;
}

int IsLoaded() {
    return Screen() ? 1 : 0;
}

} // namespace LoadingScreen
