// The end-of-game screens' seam and its defaults.
#include "interface/EndGameSeams.h"

#include "buildings/GameSetup.h"
#include "k_standard/K_Time.h"

EndGameSeams::~EndGameSeams() = default;

void EndGameSeams::ResetGameSetup() {
    gGameSetup.Reset();
}

uint32_t EndGameSeams::GetTick() {
    return K_GetTickCount();
}

namespace {
EndGameSeams sDefaultEndGameSeams;
// Starts on the default, so GetEndGameSeams has an object to return before any is installed.
EndGameSeams* spEndGameSeams = &sDefaultEndGameSeams;
} // namespace

// Only the pointer is kept: an installed object must outlive its use here.
void SetEndGameSeams(EndGameSeams* pSeams) {
    spEndGameSeams = pSeams ? pSeams : &sDefaultEndGameSeams;
}

EndGameSeams& GetEndGameSeams() {
    return *spEndGameSeams;
}
