// The front end's seams: the set that does nothing and the installed one.
#include "frontend/FrontEndSeams.h"

#include "frontend/DirectIpScreen.h"
#include "frontend/FileTransferScreen.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/LobbyPage.h"
#include "frontend/MainMenu.h"
#include "frontend/OnlineLobby.h"
#include "frontend/OnlineNameMenu.h"
#include "frontend/ProfileScreen.h"
#include "frontend/StagingPage.h"
#include "K_Network/NetAddress.h"
#include "interface/Interface2D.h"
#include "k_standard/K_String.h"
#include "screens/ScreenModel.h"

namespace frontendseams_internal {
namespace {

// A plain base object, so its virtual defaults are what callers get until a set is installed.
// sInstalled starts on it and is never null, which lets GetFrontEndSeams dereference it unchecked.
FrontEndSeams sNone;
// Kept outside the class: sets that do not override the flag's pair share it, and it survives a
// change of set.
int sOnlineFlag = 0;
FrontEndSeams* sInstalled = &sNone;

} // namespace
} // namespace frontendseams_internal

using namespace frontendseams_internal;

ScreenHandle FrontEndSeams::LoadLayout(int32_t index) {
    return gInterface2D.LoadScreen(index);
}

void FrontEndSeams::AnimateMainMenu(uint32_t tick, int32_t entry, int enter) {
    MainMenu::AnimateSelection(tick, entry, enter);
}

// The bone's rest place (beside its parent: the menu model's entry bones hang off its root), so
// that the entries stand the same whatever pose the model shows when the menu is built.
int FrontEndSeams::GetModelBonePosition(ScreenControl* model, const char* bone, K_Vector3* pPosition) {
    K_String name;
    // A null bone name is looked up as an empty one.
    name.SetNarrow(bone ? bone : "");
    const int index = FindModelBone(model, name);
    const auto* control = dynamic_cast<const ScreenModel*>(model);
    if (!pPosition || index < 0 || !control) return 0;
    // Scaled axis by axis: a rest place of (1, 2, 0) at scale (2, 2, 2) gives (2, 4, 0). On a 0
    // return the output is left untouched.
    const K_Vector3 rest = control->m_Element.m_Model.GetBoneRestPosition(index);
    *pPosition = K_Vector3(rest.x * control->m_Scale.x, rest.y * control->m_Scale.y, rest.z * control->m_Scale.z);
    return 1;
}

void FrontEndSeams::GetLocalAddressText(K_String& out) {
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes one argument.
    if (!::GetLocalAddressText(kNetTransportUDP, 0, out)) out.Clear();
}

void FrontEndSeams::BuildPlayerProfileScreen() {
    ProfileScreen::SetUp();
}

int FrontEndSeams::ShowPlayerProfileScreen(const K_Color& titleColour) {
    // The colour is set before the push, so the screen has it when it appears.
    ProfileScreen::SetTitleColour(titleColour);
    return ProfileScreen::GetScreen() ? gInterface2D.PushScreen(ProfileScreen::GetScreen()) : 0;
}

void FrontEndSeams::BuildNetworkScreens() {
    DirectIpScreen::Build();
    OnlineNameMenu::Build();
}

int FrontEndSeams::ShowNetworkScreen(int32_t way) {
    // Ways 2 and 3 set the session mode before looking for their screen, so the mode stays changed
    // even when no screen exists and 0 is returned. An unknown way changes nothing.
    switch (way) {
    case 1: return OnlineLobby::ShowLobbyPage(0);
    case 2:
        SetSessionMode(4);
        return DirectIpScreen::GetScreen() ? gInterface2D.PushScreen(DirectIpScreen::GetScreen()) : 0;
    case 3:
        SetSessionMode(5);
        return OnlineNameMenu::GetScreen() ? gInterface2D.PushScreen(OnlineNameMenu::GetScreen()) : 0;
    case 4: {
        // The transfer screen is shown for the staging page's screen, so without that page or its
        // screen the answer is 0.
        StagingPage* staging = OnlineLobby::GetStagingPage();
        return staging && staging->GetScreen() ? FileTransferScreen::Show(staging->GetScreen()) : 0;
    }
    case 5: return OnlineLobby::ShowLobbyPage(1);
    default:
        return 0;
    }
}

int FrontEndSeams::HasNetworkScreen(int32_t way) {
    // A built direct-IP screen answers 1 even where HasNetworkScreens says 0; unbuilt, way 2 falls
    // back to the general answer like the others.
    if (way == 2 && DirectIpScreen::GetScreen()) return 1;
    return HasNetworkScreens();
}

int FrontEndSeams::ShowStagingPage(int32_t mode) {
    // The mode has to be selected first, since ShowStagingPage takes no argument to tell it which
    // page is meant.
    OnlineLobby::SelectSetupMode(mode);
    return OnlineLobby::ShowStagingPage();
}

// A join starts not ready (the page a lobby joins from comes before the staging page is chosen).
void FrontEndSeams::SetStagingReady(int ready) {
    // Without a join page the flag is dropped, not remembered for later.
    if (StagingPage* page = OnlineLobby::GetJoinStagingPage()) page->SetReady(ready);
}

void FrontEndSeams::ApplyHostSettings() {
    if (GameSettingsPage* page = OnlineLobby::GetGameSettingsPage()) page->LoadHostDefaults();
}

void FrontEndSeams::SetOnlineFlag(int on) {
    sOnlineFlag = on ? 1 : 0;
}

int FrontEndSeams::GetOnlineFlag() {
    return sOnlineFlag;
}

// Ownership stays with the caller: nothing here deletes a set, so it must outlive its
// installation. The returned pointer lets a caller put the earlier set back.
FrontEndSeams* SetFrontEndSeams(FrontEndSeams* seams) {
    FrontEndSeams* previous = sInstalled;
    sInstalled = seams ? seams : &sNone;
    return previous;
}

FrontEndSeams& GetFrontEndSeams() {
    return *sInstalled;
}
