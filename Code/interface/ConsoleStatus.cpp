// The console's per-frame status displays: rice and water with their limits, the yin and yang
// pips, the alert shortcut; and the mouse cursor with the edge scrolling and the camera-turn mark.
#include "interface/Console.h"

#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "interface/ConsoleInfoPanel.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "k_standard/K_String.h"
#include "screens/ScreenLabel.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"

#include <cstdint>
#include <cstdio>

namespace console_status {

// The label shows two numbers joined by a backslash, rewritten only when one changed.
void WritePair(int32_t id, int32_t* pRemembered, uint32_t first, uint32_t second) {
    // Since an unchanged pair returns here, a label that is replaced keeps its own text until one
    // of the numbers differs from the remembered pair.
    if (pRemembered[0] == int32_t(first) && pRemembered[1] == int32_t(second)) return;
    pRemembered[0] = int32_t(first);
    pRemembered[1] = int32_t(second);
    auto* pLabel = dynamic_cast<ScreenLabel*>(Console::GetControl(id));
    if (!pLabel) return;
    // Two ten-digit numbers, the backslash and the terminator take 22 characters, so 32 is enough.
    char text[32];
    std::snprintf(text, sizeof(text), "%u\\%u", first, second);
    K_String value;
    value.SetNarrow(text);
    pLabel->SetText(value);
}

// The ten pips have consecutive ids. A count of 3 from 710 shows 710 to 712 and hides 713 to 719.
void ShowPips(int32_t first, uint32_t count) {
    if (count > 10) count = 10;
    for (uint32_t i = 0; i < 10; ++i) {
        if (i < count) Console::Show(first + int32_t(i));
        else Console::Hide(first + int32_t(i));
    }
}

// A targeting mode's cursor: the mouse's own where it has something to act on, else the mode's
// cursor dimmed.
void ModeCursor(int32_t hover, int32_t acting, int32_t own) {
    if (hover == acting) {
        gInterface2D.SetCursor(acting);
        return;
    }
    gInterface2D.SetCursor(own);
    gCursorAvailable = 0;
}

// The unit-command mode's cursor: the unit's gear cursor, dimmed where the gear cannot be used
// on what lies under the pointer; the information panel describes the unit and that target. A
// unit gone, dead or without gear ends the mode.
void UnitCommandCursor(InterfaceMouse& mouse) {
    // Runs on each cursor update while the mode is on, so a unit lost in the meantime ends the
    // mode here without a click.
    Interface2D& ui = gInterface2D;
    Unit* pUnit = GetUnitByHandle(ui.m_UnitCommandHandle, 0);
    if (!pUnit || pUnit->IsDead() || !pUnit->GetRiziruGear(1)) {
        ui.SetUnitCommandMode(0, 0xFFFF);
        return;
    }
    K_Vector3 point;
    const int ground = mouse.GetGroundPoint(mouse.m_PointerX, mouse.m_PointerY, &point);
    // A portrait under the pointer wins over a unit in the world behind it.
    Unit* pTarget = GetInterfaceSeams().GetPortraitUnitAt(mouse.m_PointerX, mouse.m_PointerY);
    if (!pTarget) pTarget = mouse.GetUnitAtPointer(mouse.m_PointerX, mouse.m_PointerY, 1);
    // The target may be null, and the point is null when the pointer meets no ground; the check
    // has to accept both.
    int valid = ui.IsUnitCommandTargetValid(pTarget, ground ? &point : nullptr);
    // 0xFFFF stands for no target. The panel is set before the ground test below, so it can still
    // name a target while the cursor is dimmed for the point.
    Console::SetInfoKindPair(5, pUnit, valid && pTarget ? pTarget->GetHandle() : uint16_t(0xFFFF));
    ui.RestoreUnitCommandCursor();
    // This kind goes on foot to its point: the point must be ground it can reach and stand on.
    if (valid) valid = mouse.IsGearPointAllowed(pUnit, mouse.m_PointerX, mouse.m_PointerY);
    if (!valid) gCursorAvailable = 0;
}

} // namespace console_status

namespace Console {

using namespace console_status;

// Without a local player both displays show zeros. m_Shown holds the rice pair at 0 and 1 and the
// water pair at 2 and 3.
void UpdateResourceDisplays() {
    State& s = GetState();
    const Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId());
    const uint32_t rice = pPlayer ? pPlayer->GetRice() : 0, riceLimit = pPlayer ? pPlayer->GetRiceLimit() : 0;
    const uint32_t water = pPlayer ? pPlayer->GetWater() : 0, waterLimit = pPlayer ? pPlayer->GetWaterLimit() : 0;
    WritePair(170, &s.m_Shown[0], rice, riceLimit);
    WritePair(173, &s.m_Shown[2], water, waterLimit);
}

void UpdatePointDisplays() {
    State& s = GetState();
    const Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId());
    uint32_t yin = pPlayer ? pPlayer->GetYin() : 0, yang = pPlayer ? pPlayer->GetYang() : 0;
    // Limited before the comparison, so a change from 12 to 11 does not touch the pips.
    if (yin > 10) yin = 10;
    if (yang > 10) yang = 10;
    if (s.m_Pips[0] != int32_t(yin)) ShowPips(710, yin);
    if (s.m_Pips[1] != int32_t(yang)) ShowPips(720, yang);
    s.m_Pips[0] = int32_t(yin);
    s.m_Pips[1] = int32_t(yang);
}

void UpdateShortcutButtons() {
    if (gInterface2D.GetLayer(0).IsHidden()) return;
    int alert = 0;
    // One active alert marker is enough to offer the alert button.
    for (const Marker& marker : GetState().m_Alerts) alert |= marker.m_bInUse;
    // The peasant-hut button stands beside them while the player has a hut to go to.
    const int shown[4][2] = {{46, alert},
                             {47, PeekNextBuilding() != nullptr},
                             {48, PeekNextPeasant() != nullptr},
                             {78, gBuildingManager.GetNextPeasantHut(gPlayerManager.GetLocalPlayerId()) != nullptr}};
    for (const auto& button : shown) {
        if (button[1]) Show(button[0]);
        else Hide(button[0]);
    }
}

// Scrolling needs the pointer on the outermost pixel; the fractions only decide how far a corner
// reaches along an edge. At 1024 by 768 the limits are 99 and 667 down, 99 and 923 across, so (0,
// 50) gives 41, (0, 400) gives 38 and (0, 700) gives 36. Away from the border the result is 0.
int32_t EdgeScrollCursor(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t top = int32_t(float(height) * 0.1302f), bottom = int32_t(float(height) * 0.8697f);
    const int32_t left = int32_t(float(width) * 0.0976f), right = int32_t(float(width) * 0.9023f);
    if (x <= 0) return y < top ? 41 : y > bottom ? 36 : 38;
    if (x >= width - 1) return y < top ? 42 : y > bottom ? 37 : 39;
    if (y <= 0) return x < left ? 41 : x > right ? 42 : 40;
    if (y >= height - 1) return x < left ? 36 : x > right ? 37 : 35;
    return 0;
}

// A corner cursor sets two directions: 41 scrolls up and left, 37 down and right. The numbers must
// agree with those EdgeScrollCursor returns.
void EdgeScrollDirections(int32_t cursor, int* pUp, int* pDown, int* pLeft, int* pRight) {
    *pUp = cursor == 40 || cursor == 41 || cursor == 42;
    *pDown = cursor == 35 || cursor == 36 || cursor == 37;
    *pLeft = cursor == 36 || cursor == 38 || cursor == 41;
    *pRight = cursor == 37 || cursor == 39 || cursor == 42;
}

// Returns 1 when it has chosen the cursor, and UpdateCursor then skips its other cases. A minimap
// drag or a busy mouse suppresses scrolling.
int UpdateEdgeScroll(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (GetState().m_bMinimapDrag || gInterfaceMouse.IsBusy()) return 0;
    InterfaceSeams& seams = GetInterfaceSeams();
    int32_t turnX = 0, turnY = 0;
    if (seams.IsCameraMouseTurning() && seams.GetCameraTurnStart(&turnX, &turnY)) {
        // The turn's mark stands centred on the pixel where the turn started, a little higher.
        gInterface2D.SetCursor(kDefaultCursor);
        // Converts pixels to screen fractions: at width 1000, a start at 500 and a mark 0.02 wide
        // give x 0.49. The size test prevents a division by zero.
        if (const ScreenControl* pMark = GetControl(kTurnMark); pMark && width > 0 && height > 0)
            Place(kTurnMark, float(turnX) / float(width) - pMark->m_Width * 0.5f,
                  float(turnY) / float(height) - pMark->m_Height * 0.5f - 0.008f);
        Show(kTurnMark);
        return 1;
    }
    Hide(kTurnMark);
    // A pointer still at 0, 0 would count as the top left corner, so nothing scrolls until the
    // mouse has reported a movement.
    if (!gInterfaceMouse.m_bPointerMoved) return 0;
    const int32_t cursor = EdgeScrollCursor(x, y, width, height);
    if (!cursor) return 0;
    gInterface2D.SetCursor(cursor);
    int up = 0, down = 0, left = 0, right = 0;
    EdgeScrollDirections(cursor, &up, &down, &left, &right);
    seams.AddEdgeScroll(up, down, left, right);
    return 1;
}

// The cases run in order of priority and the first that applies sets the cursor and returns, so
// moving one changes which cursor wins when several hold.
void UpdateCursor() {
    Interface2D& ui = gInterface2D;
    InterfaceMouse& mouse = gInterfaceMouse;
    // The panel describes what the shown cursor stands for, unless it describes a control.
    auto kindFromCursor = [] {
        const int32_t current = GetState().m_InfoKind;
        // The current kind is passed in as well, so the choice can leave the panel as it is; it is
        // refilled only when the kind changes.
        const int32_t kind = ConsoleInfoPanel::KindFromCursor(current, gInterface2D.m_Cursor);
        if (kind != current) SetInfoKind(kind, nullptr);
    };
    if (!ui.m_bConsoleActive) {
        ui.SetCursor(kDefaultCursor);
        return;
    }
    if (mouse.IsDragging()) {
        SetInfoKind(0, nullptr);
        ui.SetCursor(kDefaultCursor);
        return;
    }
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    // Tested before the targeting modes, so the map can still be scrolled while one is armed.
    if (UpdateEdgeScroll(mouse.m_PointerX, mouse.m_PointerY, width, height)) {
        kindFromCursor();
        return;
    }
    const int32_t hover = mouse.m_HoverCursor;
    if (ui.m_bTargetModeArmed && ui.m_TargetMode >= 0 && ui.m_TargetMode <= 3) {
        // The two signal modes show a fixed cursor, while modes 2 and 3 depend on what the pointer
        // is over.
        switch (ui.m_TargetMode) {
        case 0: ui.SetCursor(22); SetInfoKind(13, nullptr); break;
        case 1: ui.SetCursor(12); SetInfoKind(14, nullptr); break;
        case 2: ModeCursor(hover, kCursorRepair, 15); SetInfoKind(50, nullptr); break;
        default: ModeCursor(hover, kCursorRiceMode, 16); SetInfoKind(51, nullptr); break;
        }
        return;
    }
    if (mouse.m_bGuardPending) {
        ui.SetCursor(kCursorGuard);
        return;
    }
    // With hover cursors 1 to 8 a pending attack does not force its own cursor, and the later
    // cases decide.
    if (mouse.m_bAttackPending && !(hover >= 1 && hover <= 8)) {
        ui.SetCursor(13);
        SetInfoKind(54, nullptr);
        return;
    }
    if (ui.CheckUnitCommandMode()) {
        UnitCommandCursor(mouse);
        return;
    }
    if (hover == kCursorHeal) {
        ui.SetCursor(kCursorHeal);
        SetInfoKind(31, nullptr);
        return;
    }
    // The pointer is in pixels but the console test takes fractions of the screen, hence the size
    // check before dividing. A hidden console does not cover the world beneath it.
    if (width > 0 && height > 0 &&
        ui.IsOverConsole(float(mouse.m_PointerX) / float(width), float(mouse.m_PointerY) / float(height)) &&
        !ui.GetLayer(0).IsHidden()) {
        ui.SetCursor(kDefaultCursor);
        kindFromCursor();
        return;
    }
    // The hover value is checked against the cursor range, and anything outside it falls back to
    // the default.
    if (hover >= 0 && hover < kCursorCount) {
        ui.SetCursor(hover);
        kindFromCursor();
        return;
    }
    ui.SetCursor(kDefaultCursor);
}

int32_t HintKind(int32_t id) {
    const State& s = GetState();
    const ClanLayout* p = s.m_pLayout;
    // The clan layout's ranges are tested before the fixed ids, so a layout id wins where both
    // would match. Without a layout only the fixed ids count.
    if (p && id >= p->m_BuildFirst && id <= p->m_BuildLast) return 2;
    // The same buttons give kind 3 on the building page and 6 on other pages. The expansion range
    // counts only when the expansion flag is set.
    if (p && ((id >= p->m_ResearchFirst && id <= p->m_ResearchLast) ||
              (s.m_bExpansion && id >= p->m_ExpansionFirst && id <= p->m_ExpansionLast)))
        return s.m_Page == kPageBuilding ? 3 : 6;
    if (id == 6) return 12;
    if (id >= 67 && id <= 72) return 9;
    if (id == 78) return 20;
    if (id == 100) return 18;
    if (id >= 510 && id <= 512) return 10;
    if (id == 595) return 11;
    if (id >= 702 && id <= 709) return 8;
    // Covers both rows of pips that UpdatePointDisplays fills, 710 to 719 and 720 to 729.
    if (id >= 710 && id <= 729) return 15;
    if (id >= 730 && id <= 737) return 7;
    if (id == 876 || id == 878 || id == 880 || id == 882) return 4;
    return 1;
}

// UpdateCursor calls this repeatedly, so an unchanged kind, object and target returns without
// refilling. While the panel's first box is missing nothing is stored, and a later call can still
// fill it.
void SetInfoKindPair(int32_t kind, const void* pObject, uint16_t target) {
    State& s = GetState();
    if ((kind == s.m_InfoKind && pObject == s.m_pInfoObject && target == s.m_InfoUnit) || !s.m_pPanelBoxes[0])
        return;
    // Stored before the fill, because the call passes on only the kind and neither the object nor
    // the target.
    s.m_InfoKind = kind;
    s.m_pInfoObject = pObject;
    s.m_InfoUnit = target;
    GetConsoleSeams().FillInfoPanel(kind, nullptr, 0xFFFFFFFF);
}

void SetInfoKind(int32_t kind, const void* pObject) {
    State& s = GetState();
    if ((kind == s.m_InfoKind && pObject == s.m_pInfoObject) || !s.m_pPanelBoxes[0]) return;
    s.m_InfoKind = kind;
    s.m_pInfoObject = pObject;
    // Clears any target left by SetInfoKindPair, so the new subject is not paired with it.
    s.m_InfoUnit = 0xFFFF;
    GetConsoleSeams().FillInfoPanel(kind, nullptr, 0xFFFFFFFF);
}

void OnHintShown(ScreenControl* pControl) {
    // The control itself is the object, so moving between two controls of the same kind still
    // refills the panel.
    if (pControl) SetInfoKind(HintKind(int32_t(pControl->m_LayoutId)), pControl);
}

void OnHintHidden() {
    const int32_t kind = GetState().m_InfoKind;
    // Covers the kinds HintKind can return. Kinds such as 13, 14, 50, 51 and 54 belong to the
    // mouse modes in UpdateCursor and must survive a hint closing.
    if ((kind >= 1 && kind <= 12) || (kind >= 15 && kind <= 20)) SetInfoKind(0, nullptr);
}

} // namespace Console
