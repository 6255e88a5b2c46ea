// The front end's seams: the set that does nothing and the installed one.
#include "frontend/FrontEndSeams.h"

#include "frontend/MainMenu.h"
#include "frontend/ProfileScreen.h"
#include "interface/Interface2D.h"

namespace frontendseams_internal {
namespace {

FrontEndSeams sNone;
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

void FrontEndSeams::BuildPlayerProfileScreen() {
    ProfileScreen::SetUp();
}

int FrontEndSeams::ShowPlayerProfileScreen(const K_Color& titleColour) {
    ProfileScreen::SetTitleColour(titleColour);
    return ProfileScreen::GetScreen() ? gInterface2D.PushScreen(ProfileScreen::GetScreen()) : 0;
}

FrontEndSeams* SetFrontEndSeams(FrontEndSeams* seams) {
    FrontEndSeams* previous = sInstalled;
    sInstalled = seams ? seams : &sNone;
    return previous;
}

FrontEndSeams& GetFrontEndSeams() {
    return *sInstalled;
}
