// The console's minimap: camera jumps and drags, orders and signals at a minimap point, the
// markers the game places over the map with their time-outs, and the recent alert positions.
#include "interface/Console.h"

#include "K_Input/K_Input.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "render/GameCamera.h"
#include "render/MiniMap.h"
#include "screens/K_Screen.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cmath>
#include <cstdint>

namespace console_minimap {

// These spans are in the units of the time handed to UpdateMinimapMarkers, which compares them
// with each marker's start. Object markers use kAlertTime too.
constexpr uint32_t kPingTime = 2000;
constexpr uint32_t kAlertTime = 4000;
constexpr uint32_t kSignalTime = 10000;

int32_t MinimapLocalPlayer() {
    return gPlayerManager.GetLocalPlayerId();
}

int LayerHidden() {
    return gInterface2D.GetLayer(0).IsHidden() != 0;
}

int MinimapPaused() {
    return gGameTimer.IsPaused() != 0;
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// The minimap fraction of a point inside the minimap control; 0 outside it.
int MinimapFraction(float x, float y, float* pFx, float* pFy) {
    // The outputs are written only when 1 is returned. A map at x 0.8 with width 0.2 turns x 0.85
    // into the fraction 0.25. The size test keeps the divisions below from dividing by zero.
    ScreenControl* pMap = Console::GetControl(161);
    if (!pMap || pMap->m_Width <= 0.0f || pMap->m_Height <= 0.0f) return 0;
    if (x < pMap->m_X || x > pMap->m_X + pMap->m_Width || y < pMap->m_Y || y > pMap->m_Y + pMap->m_Height)
        return 0;
    *pFx = Clamp01((x - pMap->m_X) / pMap->m_Width);
    *pFy = Clamp01((y - pMap->m_Y) / pMap->m_Height);
    return 1;
}

void MoveCamera(float x, float y) {
    // Following ends before the target is set, so a jump on the map takes over from a followed
    // unit.
    gGameCamera.StopFollowing();
    gGameCamera.SetTarget(x, y);
}

// Callers place the control first; this only starts and shows it. Each marker started here,
// signals and pings included, also enters the recent positions that JumpToRecentAlert walks, while
// an event merged into an existing marker adds no entry.
void StartMarker(Console::Marker& marker, const K_Vector3& at, uint32_t start) {
    marker.m_Position = at;
    marker.m_Start = start;
    marker.m_bInUse = 1;
    if (ScreenControl* pControl = Console::GetControl(marker.m_Id)) pControl->StartAnimations(int(start));
    Console::Show(marker.m_Id, 0);
    Console::SetLastAlertPosition(at);
}

// Clearing m_bInUse makes the slot available again. The building list is not touched here, so a
// building alert may be freed only once its list is empty, as both of its callers check.
void FreeMarker(Console::Marker& marker) {
    marker.m_bInUse = 0;
    marker.m_Start = 0;
    Console::Hide(marker.m_Id);
}

float Distance2D(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Each signal kind has one marker, so a new signal moves it and restarts its time. Without a
// control or a world point nothing is shown and no sound is played.
void PlaceSignal(Console::Marker& marker, float fx, float fy, int fight) {
    fx = Clamp01(fx);
    fy = Clamp01(fy);
    float wx = 0.0f, wy = 0.0f;
    if (!Console::GetControl(marker.m_Id) || !gMiniMap.ScreenToWorld(fx, fy, wx, wy)) return;
    Console::PlaceMarker(marker.m_Id, wx, wy);
    // The display time starts at the next update.
    StartMarker(marker, K_Vector3(wx, wy, 0.0f), 0);
    GetInterfaceSeams().PlayClanSound(MinimapLocalPlayer(), fight ? 15 : 14);
}

// A signal at the point when the armed target mode's button is the one pressed; the mode is
// disarmed either way. 1 when a signal mode was armed.
int SignalAt(float fx, float fy, int32_t button) {
    // Any other armed mode returns 0 and stays armed, so the caller treats the press as an
    // ordinary click.
    Interface2D& ui = gInterface2D;
    if (!ui.m_bTargetModeArmed || (ui.m_TargetMode != 0 && ui.m_TargetMode != 1)) return 0;
    const int32_t mode = ui.m_TargetMode;
    // OnLeftDown passes 0 and OnRightDown passes 2. A press with the other button places nothing
    // but still disarms the mode and uses up the click.
    if (gInterfaceMouse.m_PlacementButton == button) {
        if (mode == 0) Console::PlaceLookHere(fx, fy, 1);
        else Console::PlaceFightHere(fx, fy, 1);
    }
    ui.SetTargetMode(mode, 0);
    return 1;
}

Unit* FirstSelected() {
    K_List<Unit*>::Node* cursor = nullptr;
    return gSelectionManager.GetFirstLocalSelected(cursor);
}

} // namespace console_minimap

namespace Console {

using namespace console_minimap;

// Centres the marker on the world point and keeps it wholly inside the map. With the map at x 0.8,
// width 0.2, and a marker 0.02 wide, u 0.5 gives left 0.89, while u 0 gives 0.79, which is moved
// to 0.8.
int PlaceMarker(int32_t markerId, float worldX, float worldY) {
    ScreenControl* pMap = GetControl(161);
    ScreenControl* pMarker = GetControl(markerId);
    float u = 0.0f, v = 0.0f;
    if (!pMap || !pMarker || !gMiniMap.WorldToScreen(worldX, worldY, u, v)) return 0;
    // NaN fails every comparison and would pass through the limits below unchanged.
    if (!std::isfinite(u) || !std::isfinite(v)) return 0;
    float left = pMap->m_X + u * pMap->m_Width - pMarker->m_Width * 0.5f;
    float top = pMap->m_Y + v * pMap->m_Height - pMarker->m_Height * 0.5f;
    const float right = pMap->m_X + pMap->m_Width - pMarker->m_Width;
    const float bottom = pMap->m_Y + pMap->m_Height - pMarker->m_Height;
    // The near edge is applied last, so a marker wider than the map lines up with the map's left
    // edge.
    if (left > right) left = right;
    if (left < pMap->m_X) left = pMap->m_X;
    if (top > bottom) top = bottom;
    if (top < pMap->m_Y) top = pMap->m_Y;
    pMarker->SetPosition(left, top);
    return 1;
}

// Returns 1 when the press is used up. An armed signal is handled first and starts no drag, so
// placing it leaves the camera where it is.
int OnLeftDown(float x, float y, uint32_t) {
    State& s = GetState();
    if (!s.m_Screen || LayerHidden() || MinimapPaused()) return 0;
    float fx = 0.0f, fy = 0.0f;
    if (!s.m_bMinimapInputEnabled || !MinimapFraction(x, y, &fx, &fy)) return 0;
    if (SignalAt(fx, fy, 0)) return 1;
    float wx = 0.0f, wy = 0.0f;
    if (gMiniMap.ScreenToWorld(fx, fy, wx, wy)) MoveCamera(wx, wy);
    s.m_bMinimapDrag = 1;
    return 1;
}

// Reports whether a drag was running, so a release that ends none is left to others. There is no
// pause test, so a drag can also end while the game is paused.
int OnLeftUp(float, float, uint32_t) {
    State& s = GetState();
    const int was = s.m_bMinimapDrag;
    s.m_bMinimapDrag = 0;
    return was;
}

int OnMouseMove(float x, float y, uint32_t) {
    State& s = GetState();
    ScreenControl* pMap = GetControl(161);
    if (!s.m_bMinimapDrag || !pMap || pMap->m_Width <= 0.0f || pMap->m_Height <= 0.0f) return 0;
    // Clamped rather than rejected outside the map: a drag that leaves the control keeps the
    // camera at the nearest edge of the map.
    const float fx = Clamp01((x - pMap->m_X) / pMap->m_Width);
    const float fy = Clamp01((y - pMap->m_Y) / pMap->m_Height);
    float wx = 0.0f, wy = 0.0f;
    if (gMiniMap.ScreenToWorld(fx, fy, wx, wy)) MoveCamera(wx, wy);
    return 1;
}

// The click goes to the first taker: an armed signal, then the unit-command mode, then a move
// order for the selection.
int OnRightDown(float x, float y, uint32_t modifiers) {
    State& s = GetState();
    if (!s.m_Screen || MinimapPaused()) return 0;
    float fx = 0.0f, fy = 0.0f;
    if (!s.m_bMinimapInputEnabled || !MinimapFraction(x, y, &fx, &fy)) return 0;
    if (SignalAt(fx, fy, 2)) return 1;
    float wx = 0.0f, wy = 0.0f;
    // The press was on the minimap, so it counts as handled even when it has no world point.
    if (!gMiniMap.ScreenToWorld(fx, fy, wx, wy)) return 1;
    if (gInterface2D.CheckUnitCommandMode()) {
        // The unit is looked up again by its handle because it may be gone since the mode began.
        // The mode ends below whether or not the order was written.
        Unit* pUnit = GetUnitByHandle(gInterface2D.m_UnitCommandHandle, 0);
        if (pUnit && pUnit->m_Player == MinimapLocalPlayer() && pUnit->CanToggleRiziruGear())
            gNetCommands.WriteUseRiziruGear(pUnit, nullptr, 3, nullptr, nullptr, wx, wy);
        gInterface2D.SetUnitCommandMode(0, 0xFFFF);
        return 1;
    }
    Unit* pFirst = FirstSelected();
    // Only the speech depends on the first selected unit being the local player's; the move
    // command is written either way.
    if (pFirst && pFirst->m_Player == MinimapLocalPlayer()) GetInterfaceSeams().PlayUnitSpeech(pFirst, 27);
    gNetCommands.WriteMoveCommand(uint16_t(modifiers), wx, wy);
    return 1;
}

// Works like a single right click without the signal and unit-command cases, and with another
// speech line.
int OnRightDoubleClick(float x, float y, uint32_t modifiers) {
    State& s = GetState();
    if (!s.m_Screen || MinimapPaused()) return 0;
    float fx = 0.0f, fy = 0.0f, wx = 0.0f, wy = 0.0f;
    if (!s.m_bMinimapInputEnabled || !MinimapFraction(x, y, &fx, &fy)) return 0;
    if (!gMiniMap.ScreenToWorld(fx, fy, wx, wy)) return 1;
    Unit* pFirst = FirstSelected();
    if (pFirst && pFirst->m_Player == MinimapLocalPlayer()) GetInterfaceSeams().PlayUnitSpeech(pFirst, 24);
    // The bits 0x30 are added to the caller's modifiers, which sets this order apart from the one
    // OnRightDown writes.
    gNetCommands.WriteMoveCommand(uint16_t(modifiers | 0x30), wx, wy);
    return 1;
}

void PlaceLookHere(float fx, float fy, int send) {
    // Clamp01 returns NaN unchanged, so such values are dropped before they can reach the network
    // command or the marker.
    if (!std::isfinite(fx) || !std::isfinite(fy)) return;
    // A nonzero send also writes the network command; with 0 the marker is only shown locally.
    if (send) gNetCommands.WriteLookHereSignal(Clamp01(fx), Clamp01(fy));
    PlaceSignal(GetState().m_LookHere, fx, fy, 0);
}

void PlaceFightHere(float fx, float fy, int send) {
    if (!std::isfinite(fx) || !std::isfinite(fy)) return;
    if (send) gNetCommands.WriteFightHereSignal(Clamp01(fx), Clamp01(fy));
    PlaceSignal(GetState().m_FightHere, fx, fy, 1);
}

// Takes the first free slot that has a control. Pings are not merged, and one that finds no free
// slot is dropped.
void AddMinimapPing(float worldX, float worldY) {
    State& s = GetState();
    if (LayerHidden()) return;
    for (Marker& ping : s.m_Pings) {
        if (ping.m_bInUse || !GetControl(ping.m_Id)) continue;
        // The slot is claimed only after the placement succeeds, so a failure leaves it free.
        if (!PlaceMarker(ping.m_Id, worldX, worldY)) return;
        StartMarker(ping, K_Vector3(worldX, worldY, 0.0f), s.m_Now);
        return;
    }
}

void AddMinimapAlert(const K_Vector3& position) {
    State& s = GetState();
    if (LayerHidden()) return;
    // This comes before the merge test, so an alert out of view asks for the sound even when it
    // only renews an existing marker.
    if (!gGameCamera.IsPointInView(position)) GetInterfaceSeams().PlayClanSound(MinimapLocalPlayer(), 18);
    for (Marker& alert : s.m_Alerts)
        if (alert.m_bInUse && Distance2D(alert.m_Position, position) <= kAlertMergeDistance) {
            // Only the time is renewed; the marker keeps its first position. One started at 1000
            // and renewed at 3000 lasts until 7000 instead of 5000.
            alert.m_Start = s.m_Now;
            return;
        }
    for (Marker& alert : s.m_Alerts) {
        if (alert.m_bInUse || !GetControl(alert.m_Id)) continue;
        if (!PlaceMarker(alert.m_Id, position.x, position.y)) return;
        StartMarker(alert, position, s.m_Now);
        return;
    }
}

// These markers stand for groups of nearby buildings and have no time-out. One stays until
// RemoveMinimapMarker or the update has emptied its list.
void AddBuildingAlert(Building* pBuilding) {
    State& s = GetState();
    if (!pBuilding || LayerHidden()) return;
    K_Vector3 at;
    pBuilding->GetPosition(at);
    if (!gGameCamera.IsPointInView(at)) GetInterfaceSeams().PlayClanSound(pBuilding->GetOwner(), 16);
    // Handles are kept rather than pointers, so the update can look a building up after it is
    // gone.
    const uint32_t handle = pBuilding->GetHandle();
    for (Marker& alert : s.m_BuildingAlerts)
        if (alert.m_Buildings.GetCount() && Distance2D(alert.m_Position, at) <= kMarkerMergeDistance) {
            // A building already in the group is not added twice, so one removal is enough to take
            // it out.
            for (auto* node = alert.m_Buildings.GetHeadNode(); node; node = node->m_pNext)
                if (node->m_Data == handle) return;
            alert.m_Buildings.AddTail(handle);
            return;
        }
    for (Marker& alert : s.m_BuildingAlerts) {
        // A slot is free here when its building list is empty, not by m_bInUse.
        if (alert.m_Buildings.GetCount() || !GetControl(alert.m_Id)) continue;
        if (!PlaceMarker(alert.m_Id, at.x, at.y)) return;
        alert.m_Buildings.AddTail(handle);
        StartMarker(alert, at, s.m_Now);
        return;
    }
}

void AddObjectMarker(const K_Vector3& position) {
    State& s = GetState();
    if (LayerHidden()) return;
    // Unlike an alert, a repeat near an existing object marker does not renew its time.
    for (Marker& marker : s.m_ObjectMarkers)
        if (marker.m_bInUse && Distance2D(marker.m_Position, position) <= kMarkerMergeDistance) return;
    for (Marker& marker : s.m_ObjectMarkers) {
        if (marker.m_bInUse || !GetControl(marker.m_Id)) continue;
        if (!PlaceMarker(marker.m_Id, position.x, position.y)) return;
        StartMarker(marker, position, s.m_Now);
        return;
    }
}

void RemoveMinimapMarker(Building* pBuilding) {
    if (!pBuilding) return;
    const uint32_t handle = pBuilding->GetHandle();
    for (Marker& alert : GetState().m_BuildingAlerts) {
        for (auto* node = alert.m_Buildings.GetHeadNode(); node; node = node->m_pNext) {
            if (node->m_Data != handle) continue;
            alert.m_Buildings.Remove(node);
            // The marker goes with its last building; while others remain in the group it stays.
            if (!alert.m_Buildings.GetCount()) FreeMarker(alert);
            // The removed node must not be used to step on, so the inner loop ends here and the
            // search goes on with the next marker.
            break;
        }
    }
}

// The newest position goes to the head and the list is cut to five. Resetting the cycle makes the
// next jump go to this newest one.
void SetLastAlertPosition(const K_Vector3& position) {
    State& s = GetState();
    s.m_AlertPositions.AddHead(position);
    while (s.m_AlertPositions.GetCount() > 5) s.m_AlertPositions.Remove(s.m_AlertPositions.GetTailNode());
    s.m_AlertCycle = 0;
}

// Repeated calls go from newest to oldest and then start over: with three positions the cycle runs
// 0, 1, 2 and then back to 0.
void JumpToRecentAlert() {
    State& s = GetState();
    const int32_t count = int32_t(s.m_AlertPositions.GetCount());
    if (s.m_AlertCycle >= count) s.m_AlertCycle = 0;
    if (!count) return;
    auto* node = s.m_AlertPositions.GetHeadNode();
    for (int32_t i = 0; node && i < s.m_AlertCycle; ++i) node = node->m_pNext;
    if (!node) return;
    MoveCamera(node->m_Data.x, node->m_Data.y);
    ++s.m_AlertCycle;
}

// Searches the alert slots in a ring, beginning after the last one visited. From slot 1 it tries 2
// to the end, then 0 and 1, so a single active alert is found again each time.
void JumpToNextAlert() {
    State& s = GetState();
    int32_t start = s.m_NextAlert + 1;
    const int wrapped = start >= kMarkerCount;
    if (wrapped) start = 0;
    int32_t found = -1;
    for (int32_t i = start; i < kMarkerCount && found < 0; ++i)
        if (s.m_Alerts[i].m_bInUse) found = i;
    for (int32_t i = 0; !wrapped && i < start && found < 0; ++i)
        if (s.m_Alerts[i].m_bInUse) found = i;
    s.m_NextAlert = start;
    if (found < 0) return;
    s.m_NextAlert = found;
    MoveCamera(s.m_Alerts[found].m_Position.x, s.m_Alerts[found].m_Position.y);
}

void UpdateMinimapMarkers(uint32_t time) {
    State& s = GetState();
    // Stored before the early return, so markers and sub-screens still get the current time while
    // the layer is hidden or the game paused.
    s.m_Now = time;
    if (LayerHidden() || MinimapPaused()) return;
    // The unsigned subtraction gives the right age even when the clock has wrapped past its
    // largest value.
    for (Marker& ping : s.m_Pings)
        if (ping.m_bInUse && time - ping.m_Start >= kPingTime) FreeMarker(ping);
    for (Marker& alert : s.m_Alerts)
        if (alert.m_bInUse && time - alert.m_Start >= kAlertTime) FreeMarker(alert);
    for (Marker& marker : s.m_ObjectMarkers)
        if (marker.m_bInUse && time - marker.m_Start >= kAlertTime) FreeMarker(marker);
    for (Marker& alert : s.m_BuildingAlerts) {
        for (auto* node = alert.m_Buildings.GetHeadNode(); node;) {
            // Read before the node may be removed, since the removed node cannot lead to the next.
            auto* next = node->m_pNext;
            Building* pBuilding = gBuildingManager.GetBuildingByHandle(node->m_Data, 0);
            if (!pBuilding || pBuilding->IsDestroyed()) alert.m_Buildings.Remove(node);
            node = next;
        }
        if (alert.m_bInUse && !alert.m_Buildings.GetCount()) FreeMarker(alert);
    }
    for (Marker* pSignal : {&s.m_LookHere, &s.m_FightHere}) {
        if (!pSignal->m_bInUse) continue;
        // A start of 0 means the signal has not been timed yet, so a clock reading of 0 is stored
        // as 1. A signal first seen at 500 is freed at 10500.
        if (!pSignal->m_Start) pSignal->m_Start = time ? time : 1;
        else if (time - pSignal->m_Start >= kSignalTime) FreeMarker(*pSignal);
    }
}

} // namespace Console
