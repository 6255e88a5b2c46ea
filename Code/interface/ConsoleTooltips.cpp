// The console's texts and its status line: names through the console's tooltip text table, and
// the one line above the card for game-wide messages (the watched players, defeat, countdowns,
// the followed unit, the time limit).
#include "interface/Console.h"

#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "database/DatLoader.h"
#include "world/GameGlobals.h"
#include "effects/DebugShapes.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/KeyMap.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "k_standard/K_TextTable.h"
#include "render/GameCamera.h"
#include "render/MiniMap.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenTooltip.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace console_tooltips {

// Loaded at a console set-up and kept across games.
K_TextTableHandle s_TooltipTable = nullptr;
K_TextTableHandle s_FrontEndTable = nullptr;

K_TextTableHandle LoadTable(const char16_t* name) {
    K_String path;
    path.SetToProgramDirectory();
    path += name;
    return K_LoadTextTable(path);
}

// Every failure (null handle, released table, unknown id) leaves out empty and gives 0, so a
// caller may use out without testing the result, as SetTooltipLabel does.
int GetTableText(K_TextTableHandle handle, uint32_t id, K_String& out) {
    K_TextTable* pTable = handle ? K_GetTextTable(handle) : nullptr;
    if (pTable && pTable->GetText(out, id)) return 1;
    out.Clear();
    return 0;
}

} // namespace console_tooltips

namespace Console {

using namespace console_tooltips;

// A table that could not be read at an earlier set-up (its archive not yet open, another
// language), or that was released since, is read again: else every name on the cards would stay
// empty for the rest of the process.
void LoadTooltipTable() {
    if (!K_GetTextTable(s_TooltipTable)) s_TooltipTable = LoadTable(u"\\Interface\\Text\\EMFL_Console_ToolTips");
    if (!K_GetTextTable(s_FrontEndTable)) s_FrontEndTable = LoadTable(u"\\Interface\\Text\\EMFL_Front_End");
}

int GetTooltipText(int32_t tooltipId, K_String& out) {
    const Data_ConsoleToolTips* pRow = gDatLoader.FindConsoleToolTipsRecord(tooltipId);
    // A negative m_Text stands for no text. It is caught before the cast below, where -1 would
    // turn into the id 4294967295.
    if (!pRow || pRow->m_Text < 0) {
        out.Clear();
        return 0;
    }
    return GetTableText(s_TooltipTable, uint32_t(pRow->m_Text), out);
}

void SetTooltipLabel(int32_t id, int32_t tooltipId) {
    // The cast gives null both for a missing control and for one that is not a label; either way
    // nothing is touched. A tooltip without text blanks the label rather than leaving the old
    // words.
    auto* pLabel = dynamic_cast<ScreenLabel*>(GetControl(id));
    if (!pLabel) return;
    K_String text;
    GetTooltipText(tooltipId, text);
    pLabel->SetText(text);
}

void FormatClock(uint32_t milliseconds, K_String& out) {
    // Fractions of a second are dropped and minutes do not roll over into hours: 61999 ms gives
    // "1:01 " and 3600000 ms gives "60:00 ". The trailing space parts the clock from the words
    // StatusLineText appends. The largest input gives "71582:47 ", well inside the buffer.
    const uint32_t seconds = milliseconds / 1000;
    char text[24];
    std::snprintf(text, sizeof(text), "%u:%02u ", seconds / 60, seconds % 60);
    out.SetNarrow(text);
}

// The cases are tried in order and the first match wins. A result of 0 means there is nothing to
// show, with out left empty.
int StatusLineText(const StatusInputs& in, K_String& out) {
    out.Clear();
    // A watching observer gets the names, each followed by a space. This must come before the
    // plain out-of-game case, which would otherwise take observers too. The result is 1 even when
    // all the names are empty.
    if (in.m_bOutOfGame && in.m_bObserver) {
        for (const K_String& name : in.m_Watched) {
            if (name.IsEmpty()) continue;
            out += name;
            out += u" ";
        }
        return 1;
    }
    if (in.m_bOutOfGame) {
        out = in.m_OutOfGameText;
        return 1;
    }
    // Although the countdown is tested first, a followed unit wins over it, because this case
    // requires that nothing is followed. Mode 2 passes over both this case and the next one.
    if (in.m_TimeLimitMode != 2 && !in.m_bFollowing && in.m_bCountdown) {
        FormatClock(in.m_Countdown, out);
        out += in.m_CountdownText;
        return 1;
    }
    if (in.m_TimeLimitMode != 2 && in.m_bFollowing) {
        out = in.m_FollowText;
        return 1;
    }
    // In mode 2 the clock appears only once the remaining time is down to m_Limit: with a limit of
    // 60000, 60001 shows nothing and 59999 shows "0:59 " and the text.
    if (in.m_TimeLimitMode == 2 && in.m_Remaining <= in.m_Limit) {
        // A limit already passed shows 0:00, not a negative clock.
        const int64_t remaining = in.m_Remaining < 0 ? 0 : in.m_Remaining;
        // The cap comes before narrowing to 32 bits; without it 4294967296 ms would wrap to 0 and
        // read as time run out.
        FormatClock(remaining > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(remaining), out);
        out += in.m_TimeLimitText;
        return 1;
    }
    return 0;
}

void UpdateTooltips(uint32_t time) {
    State& s = GetState();
    StatusInputs in;
    // The seam fills the inputs first, since the tests below read them. The follow flag and the
    // texts looked up further down then overwrite whatever it put in those fields.
    GetConsoleSeams().FillStatus(in);
    // The information panel while a hovered control's hint describes something.
    if (s.m_InfoKind && !in.m_bGameOver && s.m_pPanelBoxes[0])
        GetConsoleSeams().FillInfoPanel(s.m_InfoKind, nullptr, s.m_InfoBuilding);

    auto* pLine = dynamic_cast<ScreenTooltip*>(s.m_pStatusLine);
    if (!pLine) return;
    K_String text;
    // Stays 0 when the game is over or the console is inactive, so both lead to the hiding branch
    // below.
    int shown = 0;
    if (!in.m_bGameOver && gInterface2D.m_bConsoleActive) {
        in.m_bFollowing = gGameCamera.IsFollowing();
        GetTooltipText(423, in.m_OutOfGameText);
        GetTooltipText(94, in.m_TimeLimitText);
        // The follow text is built only while a unit is followed. The key name is asked for on
        // each update, so a changed binding shows up without a new set-up.
        if (in.m_bFollowing) {
            GetTableText(s_FrontEndTable, 270, in.m_FollowText);
            K_String key;
            gKeyMap.GetBindingText(key, 21);
            in.m_FollowText += u" ";
            in.m_FollowText += key;
        }
        shown = StatusLineText(in, text);
    }
    if (!shown) {
        // Clears and hides once; later updates with nothing to show find the line hidden and empty
        // and leave it alone.
        if (pLine->m_State != ScreenTooltip::kHidden || !pLine->m_Paragraphs.empty()) {
            pLine->Clear();
            pLine->SetState(ScreenTooltip::kHidden);
        }
        return;
    }
    // The text is laid out again only when it changed.
    if (pLine->m_Paragraphs.size() != 1 || !(pLine->m_Paragraphs[0].m_Text.GetText() == text)) {
        pLine->Clear();
        pLine->AddText(text, 1);
    }
    // Start is called only from the hidden state, so a line already showing takes a new text
    // without being started again. Step then runs on every update that has a text.
    if (pLine->m_State == ScreenTooltip::kHidden) pLine->Start();
    pLine->Step(time);
}

// Gives left, top, right and bottom in the units of the map control's own position, fractions of
// the display that DrawCameraFrame scales to pixels. A result of 0 leaves rect unwritten.
int CameraFrameRect(float worldX, float worldY, float rect[4]) {
    ScreenControl* pMap = GetControl(161);
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    // Two opposite corners of a world square of side kCameraFrameSize around the point are
    // projected; the results are used as fractions of the map area.
    if (!pMap || !gMiniMap.WorldToScreen(worldX - kCameraFrameSize * 0.5f, worldY - kCameraFrameSize * 0.5f, u0, v0) ||
        !gMiniMap.WorldToScreen(worldX + kCameraFrameSize * 0.5f, worldY + kCameraFrameSize * 0.5f, u1, v1))
        return 0;
    // A NaN would fail each comparison below and so slip through the limits into the drawn lines.
    if (!std::isfinite(u0) || !std::isfinite(v0) || !std::isfinite(u1) || !std::isfinite(v1)) return 0;
    // The absolute difference is needed because the second corner may project left of or above the
    // first. The size is limited before the position, so that the right-hand limit can never lie
    // left of the map's own edge.
    float width = std::fabs(u1 - u0) * pMap->m_Width, height = std::fabs(v1 - v0) * pMap->m_Height;
    if (width > pMap->m_Width) width = pMap->m_Width;
    if (height > pMap->m_Height) height = pMap->m_Height;
    float left = pMap->m_X + (u0 + u1) * 0.5f * pMap->m_Width - width * 0.5f;
    float top = pMap->m_Y + (v0 + v1) * 0.5f * pMap->m_Height - height * 0.5f;
    // At the border the frame is moved inwards, not cropped. With the map at 0.8, width 0.2, u0
    // 0.9 and u1 1.1, the frame is 0.04 wide and centred on 1.0; left 0.98 is pulled back to 0.96,
    // so the right edge lands on 1.0.
    if (left > pMap->m_X + pMap->m_Width - width) left = pMap->m_X + pMap->m_Width - width;
    if (left < pMap->m_X) left = pMap->m_X;
    if (top > pMap->m_Y + pMap->m_Height - height) top = pMap->m_Y + pMap->m_Height - height;
    if (top < pMap->m_Y) top = pMap->m_Y;
    rect[0] = left;
    rect[1] = top;
    rect[2] = left + width;
    rect[3] = top + height;
    return 1;
}

void DrawMinimap() {
    ScreenControl* pMap = GetControl(161);
    if (!pMap || !gMiniMap.IsReady()) return;
    gMiniMap.Refresh(0);
    K_Material* pMaterial = MaterialCache::GetMaterial(gMiniMap.GetMaterial());
    if (!pMaterial) return;
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    // Corners 0..3: top left, top right, bottom left, bottom right of the map area.
    K_Vector2 uv[4];
    // The texture corners come from the minimap one by one, so the quad follows whatever
    // orientation it reports.
    for (int i = 0; i < 4; ++i) gMiniMap.GetCornerUV(i, uv[i].x, uv[i].y);
    const K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
    ScreenQuad::DrawQuadUV(pMap->m_X * float(width), pMap->m_Y * float(height),
                           pMap->m_Width * float(width), pMap->m_Height * float(height), uv[0], uv[1],
                           uv[2], uv[3], pMaterial, 0, &white, 0.0001f);
}

void DrawCameraFrame() {
    float rect[4];
    if (!CameraFrameRect(gGameCamera.GetTargetX(), gGameCamera.GetTargetY(), rect)) return;
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    // Fractions become pixels here: 0.75 on a display 1280 wide is 960.
    const float l = rect[0] * float(width), t = rect[1] * float(height);
    const float r = rect[2] * float(width), b = rect[3] * float(height);
    const K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
    DrawDebug2DLine(l, t, r, t, white, 0);
    DrawDebug2DLine(r, t, r, b, white, 0);
    DrawDebug2DLine(r, b, l, b, white, 0);
    DrawDebug2DLine(l, b, l, t, white, 0);
}

const K_Color kSelectionBoxColor(0.25f, 1.0f, 0.25f, 1.0f);

// The rectangle is already in pointer pixels, so unlike the camera frame it is not scaled by the
// display size. Without a left drag the result is 0 and rect is unwritten.
int SelectionBoxRect(float rect[4]) {
    const InterfaceMouse& mouse = gInterfaceMouse;
    if (!mouse.IsLeftDragging()) return 0;
    const float x0 = float(mouse.m_DragStart[0]), y0 = float(mouse.m_DragStart[1]);
    const float x1 = float(mouse.m_PointerX), y1 = float(mouse.m_PointerY);
    // Sorting each axis on its own allows a drag in any direction: from (300, 200) to (100, 250)
    // gives 100, 200, 300, 250.
    rect[0] = x0 < x1 ? x0 : x1;
    rect[1] = y0 < y1 ? y0 : y1;
    rect[2] = x0 < x1 ? x1 : x0;
    rect[3] = y0 < y1 ? y1 : y0;
    return 1;
}

void DrawSelectionBox() {
    float r[4];
    if (!SelectionBoxRect(r)) return;
    DrawDebug2DLine(r[0], r[1], r[2], r[1], kSelectionBoxColor, 0);
    DrawDebug2DLine(r[2], r[1], r[2], r[3], kSelectionBoxColor, 0);
    DrawDebug2DLine(r[2], r[3], r[0], r[3], kSelectionBoxColor, 0);
    DrawDebug2DLine(r[0], r[3], r[0], r[1], kSelectionBoxColor, 0);
}

} // namespace Console
