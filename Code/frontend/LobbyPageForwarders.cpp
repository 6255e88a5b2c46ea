// The two lobby page objects, the active one, and the forwarders that hand each screen event
// to the active page's virtual operation.
#include "frontend/FrontEndSeams.h"
#include "frontend/InternetLobbyPage.h"
#include "frontend/LobbyPage.h"
#include "interface/Interface2D.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <memory>

namespace lobbyforwarders_internal {
namespace {

// The two pages are owned here; sActive only borrows one of them, so it has to be cleared or
// pointed elsewhere before its owner is replaced or reset.
std::unique_ptr<LanLobbyPage> sLan;
std::unique_ptr<InternetLobbyPage> sInternet;
LobbyPage* sActive = nullptr;

void OnUpdate(uint32_t time, K_Screen* screen) {
    if (sActive) sActive->Update(time, screen);
}
void OnShow(K_Screen* screen) {
    if (sActive) sActive->OnShow(screen);
}
void OnHide(K_Screen* screen) {
    if (sActive) sActive->OnHide(screen);
}
void OnClick(ScreenControl* control, K_Screen* screen) {
    if (sActive) sActive->OnControlClicked(control, screen);
}
void OnEscape(K_Screen* screen) {
    if (sActive) sActive->OnCancel(screen);
}
// Combo boxes report their choice through the same event as lists.
void OnSelection(ScreenControl* control, K_Screen* screen) {
    // The null test is needed here because the control's type is read below; the other forwarders
    // hand the control on unread and leave a null to the page.
    if (!sActive || !control) return;
    if (control->GetType() == 5)
        sActive->OnComboChanged(control, screen);
    else
        sActive->OnListSelectionChanged(control, screen);
}
// This ends in the same handler as a combo box's selection change, so OnComboChanged can be
// reached from either event.
void OnDropDownClosed(ScreenControl* control, K_Screen* screen) {
    if (sActive) sActive->OnComboChanged(control, screen);
}
void OnDoubleClick(ScreenControl* control, K_Screen* screen) {
    if (sActive) sActive->OnListActivated(control, screen);
}
void OnEditChanged(ScreenControl* control, K_Screen* screen) {
    if (sActive) sActive->OnEditChanged(control, screen);
}
void OnEnter(K_Screen* screen) {
    if (sActive) sActive->OnEditCommitted(screen);
}

} // namespace
} // namespace lobbyforwarders_internal

using namespace lobbyforwarders_internal;

namespace OnlineLobby {

// A page whose layout did not load is set up again at the next call.
void SetUpLobbyPages() {
    if (!sLan || !sLan->GetScreen()) {
        // This must come before the assignment, which destroys the old page and would leave
        // sActive dangling. Afterwards no page is active until SelectLobbyPage runs again.
        if (sActive == sLan.get()) sActive = nullptr;
        sLan = std::make_unique<LanLobbyPage>();
        // The result is not looked at: a layout that failed shows as a null GetScreen() at the
        // next call.
        sLan->SetUpControls();
    }
    if (!sInternet || !sInternet->GetScreen()) {
        if (sActive == sInternet.get()) sActive = nullptr;
        sInternet = std::make_unique<InternetLobbyPage>();
        sInternet->SetUpControls();
    }
}

void ReleaseLobbyPages() {
    sActive = nullptr;
    sLan.reset();
    sInternet.reset();
}

LanLobbyPage* GetLanLobbyPage() {
    return sLan.get();
}

LobbyPage* GetInternetPage() {
    return sInternet.get();
}

void SelectLobbyPage(int32_t index) {
    // The casts give both branches the common base type. An index of 2, or a page not built yet,
    // gives null, and the forwarders then drop their events.
    sActive = index == 0 ? static_cast<LobbyPage*>(sLan.get())
                         : index == 1 ? static_cast<LobbyPage*>(sInternet.get()) : nullptr;
}

LobbyPage* GetActivePage() {
    return sActive;
}

int ShowLobbyPage(int32_t index) {
    // The page is selected before its screen is pushed because the pushed event reaches OnShow
    // through sActive. The selection also stays when 0 is returned below.
    SelectLobbyPage(index);
    if (!sActive || !sActive->GetScreen()) return 0;
    GetFrontEndSeams().SetSessionMode(sActive->GetSessionMode());
    return gInterface2D.PushScreen(sActive->GetScreen());
}

int32_t GetActivePageMode() {
    // Being selected is not enough: sActive says who receives events, IsActive() is the page's own
    // flag. A selected but inactive local-network page gives 0, an active one 3.
    return sActive && sActive->IsActive() ? sActive->GetSessionMode() : 0;
}

void ThinkActivePage() {
    if (sActive && sActive->IsActive()) sActive->Think();
}

void InstallLobbyForwarders(K_Screen* screen) {
    if (!screen) return;
    // The same functions serve both pages' screens, so sActive decides who answers, not the screen
    // that raised the event. The member written in each slot must match the signature of the
    // function stored there.
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    screen->m_Callbacks[kScreenSelectionChanged].control = OnSelection;
    screen->m_Callbacks[kScreenDropDownClosed].control = OnDropDownClosed;
    screen->m_Callbacks[kScreenListDoubleClick].control = OnDoubleClick;
    screen->m_OnEditChanged.control = OnEditChanged;
    screen->m_Callbacks[kScreenEnterDown].screen = OnEnter;
}

} // namespace OnlineLobby
