// The main menu: its build, the intro timeline, entry flights, hover, cursor and ambient effects.
#include "frontend/MainMenu.h"

#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/MultiplayerMenu.h"
#include "frontend/OptionsScreen.h"
#include "frontend/QuitScreen.h"
#include "frontend/SinglePlayerMenu.h"
#include "interface/Interface2D.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Vector.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"
#include "world/GameGlobals.h"

#include <cmath>

namespace MainMenu {
namespace {

// kLayout is the layout to load; the other values are ids of controls inside it.
enum : uint32_t {
    kLayout = 133,
    kModel = 444,
    kCompanionA = 430,
    kCompanionB = 431,
    kIntroPieceA = 428,
    kIntroPieceB = 369,
    kIntroEffect = 388,
    kShownAtBuild = 372,
    kCursorEffect = 399,
};
constexpr int kEntryCount = 5;
// Entries in the order of the hover walk: single player, load game, options, exit, multiplayer.
const uint32_t kEntries[kEntryCount] = {425, 423, 426, 427, 424};
// Parallel to kEntries, like kGlows, kBones, sBones and sHover: one index means the same entry in
// each, so they must be reordered together. Index 2 is options: entry 426, label 364, glow 396,
// bone_options.
const uint32_t kLabels[kEntryCount] = {363, 359, 364, 365, 362};
const uint32_t kGlows[kEntryCount] = {394, 390, 396, 398, 392};
const char* const kBones[kEntryCount] = {"bone_newgame", "bone_loadgame", "bone_options",
                                         "bone_exit", "bone_multiplayer"};
const uint32_t kDecorations[] = {97, 96, 7, 8, 9, 10, 11, 12};
const uint32_t kAmbient[9] = {381, 373, 374, 375, 376, 377, 378, 379, 380};
constexpr float kPi = 3.14159265358979f;
// Equal to the height of kGroupRest, so the entries keep their bone offsets relative to the model
// once it has risen.
constexpr float kRestHeight = 29.3f;
const K_Vector3 kFrontSpot(-5.5f, 29.3f, 3.9f);
const K_Vector3 kGroupRest(0.0f, 29.3f, 0.0f);
const K_Vector3 kGroupBack(0.0f, 29.3f, -12.0f);
constexpr int kClickSound = 12;

ScreenHandle sScreen = nullptr;
// Offsets read from the model's bones in Build; RestSpot and FarSpot derive the entries' places
// from them.
K_Vector3 sBones[kEntryCount];
// Starts at 1 so that the first Build plays the intro; ShowAtRest clears it. OnUpdate looks at
// this flag first and at sSelecting and sReturning only when it is 0.
int32_t sIntro = 1;
int32_t sSelecting = 0;
int32_t sReturning = 0;
uint32_t sIntroStart = 0;
uint32_t sNextIntroRow = 0;
uint32_t sSelectionStart = 0;
int32_t sTurnedBack = 0; // the 250 ms turn of a selection or return has run
// The control id of the chosen entry, not its index; 0 means none.
int32_t sSelected = 0;
int32_t sHover[kEntryCount] = {};
// Entering an entry in HoverAt turns the sparks off and leaving one turns them on;
// SetEntriesEnabled turns them on again as well.
int32_t sAmbientEnabled = 1;
uint32_t sAmbientTime = 0;
int32_t sAmbientStarted = 0;
int32_t sLastMouseX = -1, sLastMouseY = -1;
int32_t sCursorRunning = 0;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

ScreenControlHandle Handle(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? screen->FindControlHandle(id) : nullptr;
}

ScreenControl* Control(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? screen->FindControl(id) : nullptr;
}

// +1 and -1 give the same facing, reached from opposite sides. A turn from 0 to 1 followed by one
// from -1 to 0 therefore makes one full turn without a jump, which the intro table relies on.
K_Quaternion Turn(float half) { // 0, +1 or -1 half turns about the vertical axis
    return K_Quaternion(0.0f, 1.0f, 0.0f, half * kPi);
}

void Sound(int event) {
    SoundEventTable::PlayEvent(event, 1.0f, 0.0f);
}

// Gives -1 for an id that is not an entry, 0 included; callers must test for it before indexing.
int EntryIndex(int32_t entry) {
    for (int i = 0; i < kEntryCount; ++i)
        if (int32_t(kEntries[i]) == entry) return i;
    return -1;
}

K_Vector3 RestSpot(int i) {
    return K_Vector3(sBones[i].x, sBones[i].y + kRestHeight, sBones[i].z);
}

// Pushes an entry outwards by tripling x and z while the height stays. A bone at (2, 1, -1) rests
// at (2, 30.3, -1) and flies to (6, 30.3, -3).
K_Vector3 FarSpot(int i) {
    return K_Vector3(3.0f * sBones[i].x, sBones[i].y + kRestHeight, 3.0f * sBones[i].z);
}

// With 0 or an unknown id no entry matches, so all five get their far spot.
K_Vector3 Target(int i, int32_t chosen) {
    return int32_t(kEntries[i]) == chosen ? kFrontSpot : FarSpot(i);
}

void Show(uint32_t id) {
    if (K_Screen* screen = Screen()) screen->ShowControl(Handle(id));
}

void Hide(uint32_t id) {
    if (K_Screen* screen = Screen()) screen->HideControl(Handle(id));
}

// Passing the same point twice with 0 seconds is how this file places a control without a flight.
void Move(uint32_t id, const K_Vector3& from, const K_Vector3& to, float seconds) {
    if (K_Screen* screen = Screen()) screen->MoveControl(Handle(id), from, to, seconds);
}

void Rotate(uint32_t id, float fromHalf, float toHalf, float seconds) {
    if (K_Screen* screen = Screen()) screen->RotateControl(Handle(id), Turn(fromHalf), Turn(toHalf), seconds);
}

void SetEntriesEnabled(int on) {
    K_Screen* screen = Screen();
    if (!screen) return;
    // Label and entry are switched together because a click on either one selects.
    for (int i = 0; i < kEntryCount; ++i)
        for (uint32_t id : {kEntries[i], kLabels[i]}) {
            if (on)
                screen->EnableControl(Handle(id));
            else
                screen->DisableControl(Handle(id));
        }
    // Done for both values of on: the hover flags are cleared elsewhere without HoverAt's leaving
    // branch, which would otherwise be what turns the sparks back on.
    sAmbientEnabled = 1;
}

void ShowLabels() {
    K_Screen* screen = Screen();
    if (!screen) return;
    for (uint32_t id : kLabels) {
        screen->ShowControl(Handle(id));
        screen->FadeControl(Handle(id), 0.0f, 1.0f, 0.4f);
    }
    for (uint32_t id : kDecorations) {
        screen->ShowControl(Handle(id));
        screen->FadeControl(Handle(id), 0.0f, 1.0f, 0.4f);
    }
}

void HideLabels() {
    for (uint32_t id : kLabels) Hide(id);
    for (uint32_t id : kDecorations) Hide(id);
}

void FadeOutLabels() {
    K_Screen* screen = Screen();
    if (!screen) return;
    // The labels go in 0.1 s and the decorations in 0.4 s, both within the 0.5 s flight. They are
    // only faded here, not hidden.
    for (uint32_t id : kLabels) screen->FadeControl(Handle(id), 1.0f, 0.0f, 0.1f);
    for (uint32_t id : kDecorations) screen->FadeControl(Handle(id), 1.0f, 0.0f, 0.4f);
}

// Leaves sHover alone. A caller that wants HoverAt to start a glow again has to clear the flags
// too, since HoverAt acts only on a change.
void StopGlows() {
    K_Screen* screen = Screen();
    if (!screen) return;
    for (uint32_t id : kGlows) screen->StopEffectControl(Handle(id));
}

// An entry comes in: from the model to its rest spot, growing, fading in and turning.
void ComeIn(uint32_t entry) {
    K_Screen* screen = Screen();
    const int i = EntryIndex(int32_t(entry));
    ScreenControl* model = Control(kModel);
    if (!screen || i < 0 || !model) return;
    Show(entry);
    K_Vector3 from;
    // Sampled when the row runs: the model is still rising at that time, so each entry starts from
    // wherever the model has got to.
    model->GetWorldPosition(&from);
    Move(entry, from, RestSpot(i), 1.2f);
    screen->ScaleControl(Handle(entry), K_Vector3(0.3f, 0.3f, 0.3f), K_Vector3(1.0f, 1.0f, 1.0f), 1.2f);
    screen->FadeControl(Handle(entry), 0.3f, 1.0f, 1.2f);
    // Half a turn only. The table holds a row 600 ms later for each entry that turns it from -1 to
    // 0 and completes the circle.
    Rotate(entry, 0.0f, 1.0f, 0.6f);
    Sound(428);
}

void IntroStart() {
    K_Screen* screen = Screen();
    if (!screen) return;
    for (uint32_t id : {kIntroPieceA, kIntroPieceB, kCompanionA, kCompanionB, kModel}) Hide(id);
    // Everything that appears later is hidden first, so the intro also starts cleanly on a layout
    // that was already shown at rest.
    for (uint32_t id : kEntries) Hide(id);
    SetEntriesEnabled(0);
    Show(kIntroPieceA);
    Show(kIntroPieceB);
    // Both pieces slide 9 units inwards in 0.5 s and so arrive when the 500 ms row swaps them for
    // the model.
    Move(kIntroPieceA, K_Vector3(-9.58998f, 21.0f, 0.066678f), K_Vector3(-0.589984f, 21.0f, 0.066678f), 0.5f);
    Move(kIntroPieceB, K_Vector3(9.35854f, 21.0f, 0.042755f), K_Vector3(0.358538f, 21.0f, 0.042755f), 0.5f);
    Rotate(kIntroPieceA, -1.0f, 0.0f, 0.5f);
    Rotate(kIntroPieceB, -1.0f, 0.0f, 0.5f);
    Sound(434);
}

void IntroAssemble() {
    K_Screen* screen = Screen();
    if (!screen) return;
    Hide(kIntroPieceA);
    Hide(kIntroPieceB);
    const K_Vector3 low(0.0f, 21.0f, 0.0f);
    for (uint32_t id : {kModel, kCompanionA}) {
        // The model and its companion take over at the height where the two pieces met, so the
        // swap happens in place.
        Show(id);
        Move(id, low, low, 0.0f);
    }
    screen->FadeControl(Handle(kCompanionA), 0.0f, 1.0f, 0.1f);
    Move(kIntroEffect, K_Vector3(0.0f, 20.0f, 0.0f), K_Vector3(0.0f, 20.0f, 0.0f), 0.0f);
    screen->StartEffectControl(Handle(kIntroEffect));
    Show(kIntroEffect);
    for (uint32_t id = 400; id <= 410; ++id) {
        screen->StartEffectControl(Handle(id));
        Show(id);
    }
    Sound(435);
}

void IntroThirdPiece() {
    K_Screen* screen = Screen();
    if (!screen) return;
    Show(kCompanionB);
    Move(kCompanionB, K_Vector3(0.0f, 21.0f, 0.0f), K_Vector3(0.0f, 21.0f, 0.0f), 0.0f);
    // The 1.1 scale is kept from here on; ShowAtRest sets the same value so that a skipped intro
    // ends in the same picture.
    screen->ScaleControl(Handle(kCompanionB), K_Vector3(1.0f, 1.0f, 1.0f), K_Vector3(1.1f, 1.1f, 1.1f), 0.05f);
    Sound(436);
}

void IntroRise() {
    const K_Vector3 low(0.0f, 21.0f, 0.0f);
    Rotate(kModel, 0.0f, 1.0f, 0.4f);
    // The rise takes 2.4 s from 1750 ms and ends at 4150 ms, exactly when the last row calls
    // ShowAtRest. A changed duration needs that row's offset changed with it.
    Move(kModel, low, kGroupRest, 2.4f);
    for (uint32_t id : {kCompanionA, kCompanionB}) {
        Rotate(id, 0.0f, -1.0f, 1.2f);
        Move(id, low, kGroupRest, 2.4f);
    }
    Sound(437);
}

// One step of the intro: the offset counts milliseconds from the tick given to StartIntro.
struct IntroRow {
    uint32_t offset;
    void (*action)();
};
// In time order; rows of one time run in table order.
const IntroRow kIntroRows[] = {
    {0, IntroStart},
    {500, IntroAssemble},
    {1300, IntroThirdPiece},
    {1750, IntroRise},
    {2150, [] { Rotate(kModel, -1.0f, 0.0f, 0.4f); }},
    {2150, [] { ComeIn(425); }},
    {2350, [] { ComeIn(423); }},
    {2550, [] { Rotate(kModel, 0.0f, 1.0f, 0.4f); }},
    {2550, [] { ComeIn(426); }},
    {2750, [] { ComeIn(427); }},
    {2750, [] { Rotate(425, -1.0f, 0.0f, 0.6f); }},
    {2950, [] { Rotate(kModel, -1.0f, 0.0f, 0.4f); }},
    {2950, [] { ComeIn(424); }},
    {2950, [] { Rotate(423, -1.0f, 0.0f, 0.6f); }},
    {2950, [] {
         // The first half turns began at 1750 ms and took 1.2 s, so they end now at -1. Starting
         // from +1, the same facing, carries the turn on in the same direction.
         Rotate(kCompanionA, 1.0f, 0.0f, 1.2f);
         Rotate(kCompanionB, 1.0f, 0.0f, 1.2f);
     }},
    {3150, [] { Rotate(426, -1.0f, 0.0f, 0.6f); }},
    {3350, [] { Rotate(kModel, 0.0f, 1.0f, 0.4f); }},
    {3350, [] { Rotate(427, -1.0f, 0.0f, 0.6f); }},
    {3550, [] { Rotate(424, -1.0f, 0.0f, 0.6f); }},
    {3750, [] { Rotate(kModel, -1.0f, 0.0f, 0.4f); }},
    {4150, ShowAtRest},
};
constexpr uint32_t kIntroRowCount = sizeof(kIntroRows) / sizeof(kIntroRows[0]);

// Every row due by now runs once, in order; the elapsed time is taken modulo 2^32.
void IntroStep(uint32_t tick) {
    // A start at 4294967000 and a tick of 204 give 500, so a wrapped tick still runs the rows at 0
    // and 500.
    const uint32_t elapsed = tick - sIntroStart;
    // A long frame catches up by running several rows in one call. The flag is tested each round
    // because the last row, ShowAtRest, ends the intro.
    while (sIntro && sNextIntroRow < kIntroRowCount && kIntroRows[sNextIntroRow].offset <= elapsed) {
        const IntroRow& row = kIntroRows[sNextIntroRow];
        // An entry cannot come in without the model: the step stops for this update.
        if (row.offset >= 2150 && !Control(kModel)) return;
        // Advanced only after the model check, so a row held back there is tried again at the next
        // update instead of being lost.
        ++sNextIntroRow;
        row.action();
    }
}

// The chosen entry ends its flight at the front spot, which lies across the top left corner of
// the view: left there it stands half cut off over the corner of the screen it opened. It goes
// out of view once that screen is up and is shown again when the menu comes back.
void HideChosenEntry(int32_t entry) {
    if (EntryIndex(entry) >= 0) Hide(uint32_t(entry));
}

void TurnBack() {
    for (uint32_t id : kEntries) Rotate(id, 0.0f, 0.0f, 0.25f);
    for (uint32_t id : {kModel, kCompanionA, kCompanionB}) Rotate(id, 0.0f, 0.0f, 0.3f);
}

void PushSelectedScreen(uint32_t tick) {
    // With sSelected 0, as SlideOptionsAside leaves it, nothing is pushed and only the clean-up at
    // the end has an effect.
    ScreenHandle next = nullptr;
    if (sSelected == 425) next = SinglePlayerMenu::GetScreen();
    if (sSelected == 427) next = QuitScreen::GetScreen();
    if (sSelected == 426) next = FrontEnd::OptionsScreen::GetScreen();
    if (sSelected == 424) next = MultiplayerMenu::GetScreen();
    if (sSelected == 423) next = FrontEnd::LoadGameScreen::GetScreen();
    // A screen whose layout did not load: without a screen
    // to show the menu comes back at once rather than standing away with nothing over it.
    if (sSelected && !gInterface2D.PushScreen(next)) {
        // Starts the flight back and returns before the entry is hidden, because it must be
        // visible on its way home.
        AnimateSelection(tick, sSelected, 0);
        return;
    }
    HideChosenEntry(sSelected);
    // The menu stays drawn under the screen it opened, and the particles of its glows and
    // sparks are drawn over every screen: what they left in the air goes with the menu.
    if (K_Screen* screen = Screen()) screen->ClearAllEffects();
    // The effects were just cleared, so the flag must follow; otherwise CursorStep would take the
    // trail as running and not start it at the next movement.
    sCursorRunning = 0;
}

void CursorStep() {
    int32_t x = 0, y = 0, width = 0, height = 0;
    // The size test also guards the divisions below against a window of zero width or height.
    if (!GetFrontEndSeams().GetMouse(&x, &y, &width, &height) || width <= 0 || height <= 0) return;
    const float fx = float(x) / float(width), fy = float(y) / float(height);
    // Maps the pointer onto a plane at height 10, with z falling as the pointer moves down. The
    // middle of the window (0.5, 0.5) gives x 0.07 and z -0.1; the left edge gives x -2.095.
    const K_Vector3 at(4.33f * fx - 2.165f + 0.07f, 10.0f, 1.625f - 3.25f * fy - 0.1f);
    Move(kCursorEffect, at, at, 0.0f);
    K_Screen* screen = Screen();
    // The last position starts at -1, -1, so a first reading inside the window counts as movement
    // and starts the trail. One update without movement stops it.
    if (x != sLastMouseX || y != sLastMouseY) {
        if (!sCursorRunning && screen) screen->StartEffectControl(Handle(kCursorEffect));
        sCursorRunning = 1;
    } else if (sCursorRunning) {
        if (screen) screen->StopEffectControl(Handle(kCursorEffect));
        sCursorRunning = 0;
    }
    sLastMouseX = x;
    sLastMouseY = y;
}

void AmbientStep(uint32_t tick) {
    if (!sAmbientEnabled) return;
    // The first call only starts the timer, and so does a tick that went backwards. The signed
    // difference keeps a wrap of the counter from being mistaken for that.
    if (!sAmbientStarted || int32_t(tick - sAmbientTime) < 0) {
        sAmbientStarted = 1;
        sAmbientTime = tick;
        return;
    }
    if (tick - sAmbientTime <= 500) return;
    // One roll in ten starts a spark. The timer restarts after a failed roll too, so the next
    // chance comes more than 500 ms later.
    if (gRand.NextFloat(0.0f, 1.0f) < 0.1f) {
        const uint32_t id = kAmbient[gRand.NextInRange(0, 8)];
        const float y = gRand.NextFloat(35.0f, 55.0f);
        // Maps the height to 0..1, and the centre of the scatter moves with it. At y 45, s is 0.5,
        // so x lies in -3.25..7.75 and z in -2.5..5.5.
        const float s = (y - 35.0f) / 20.0f;
        const float r1 = gRand.NextFloat(-1.0f, 1.0f);
        const float r2 = gRand.NextFloat(-1.0f, 1.0f);
        const K_Vector3 at(4.5f * s + 5.5f * r1, y, 3.0f * s + 4.0f * r2);
        Move(id, at, at, 0.0f);
        if (K_Screen* screen = Screen()) screen->StartEffectControl(Handle(id));
    }
    sAmbientTime = tick;
}

void HoverAt(float x, float y) {
    K_Screen* screen = Screen();
    // During a flight the entries are on the move, so hovering waits until OnUpdate has ended it.
    if (!screen || sSelecting || sReturning) return;
    for (int i = 0; i < kEntryCount; ++i) {
        ScreenControl* entry = Control(kEntries[i]);
        ScreenControl* label = Control(kLabels[i]);
        const bool over = (entry && entry->HitTest(x, y)) || (label && label->HitTest(x, y));
        // Only changes act: without the flag the glow effect would be started again at every mouse
        // movement over the entry.
        if (over && !sHover[i]) {
            screen->StartEffectControl(Handle(kGlows[i]));
            if (label) label->ShowHoverLook();
            sHover[i] = 1;
            sAmbientEnabled = 0;
        } else if (!over && sHover[i]) {
            screen->StopEffectControl(Handle(kGlows[i]));
            if (label) label->HideHoverLook();
            sHover[i] = 0;
            sAmbientEnabled = 1;
        }
    }
}

void OnHide(K_Screen* screen) {
    if (screen) Leave();
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    // The other screens are built even when this layout did not load; PushSelectedScreen later
    // asks them for their handles.
    SinglePlayerMenu::Build();
    QuitScreen::Build();
    FrontEnd::OptionsScreen::Build();
    MultiplayerMenu::Build();
    FrontEnd::LoadGameScreen::Build();
    GetFrontEndSeams().BuildPlayerProfileScreen();
    sAmbientEnabled = 1;
    sAmbientStarted = 0;
    // The flags outlive a layout, so they are reset here; a rebuilt menu would otherwise begin in
    // the middle of an old hover or flight.
    for (int32_t& hover : sHover) hover = 0;
    sSelected = 0;
    sSelecting = sReturning = 0;
    K_Screen* screen = Screen();
    if (!screen) return;
    ScreenControl* model = screen->FindControl(kModel);
    // Without the model there are no bones to place the entries by, so nothing is shown and no
    // callback is installed.
    if (!model) return;
    for (int i = 0; i < kEntryCount; ++i) {
        // Reset first so that no offset from an earlier build remains if the lookup writes
        // nothing.
        sBones[i] = K_Vector3();
        GetFrontEndSeams().GetModelBonePosition(model, kBones[i], &sBones[i]);
    }
    Show(kShownAtBuild);
    if (sIntro)
        StartIntro(FrontEndScreen::GetTick());
    else
        ShowAtRest();
    for (uint32_t id : kLabels) FrontEndScreen::FitLabelToText(dynamic_cast<ScreenLabel*>(Control(id)));
    Show(kCursorEffect);
    FrontEndScreen::SetControlDepths(screen);
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenMouseMove].pointer = OnMouseMove;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    screen->m_Effects.Update(FrontEndScreen::GetTick());
}

ScreenHandle GetScreen() {
    // The handle is returned only while it still resolves to a screen; a layout that failed to
    // load gives null.
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

// Puts every part at its final place outright, so it is correct from any point of the intro: as
// its last row, on Escape, or from Build when no intro plays.
void ShowAtRest() {
    sIntro = 0;
    K_Screen* screen = Screen();
    if (!screen) return;
    Hide(kIntroPieceA);
    Hide(kIntroPieceB);
    for (uint32_t id : {kModel, kCompanionA, kCompanionB}) Show(id);
    SetEntriesEnabled(1);
    ShowLabels();
    // Flights still under way are stopped before the placing below, or they could go on moving the
    // controls. The label fades just started are not touched, since those controls are not in
    // these lists.
    for (uint32_t id : {kModel, kCompanionA, kCompanionB}) screen->StopControlAnimations(Handle(id));
    for (uint32_t id : kEntries) screen->StopControlAnimations(Handle(id));
    for (uint32_t id : kEntries) Show(id);
    for (uint32_t id : kGlows) Show(id);
    for (uint32_t id : kAmbient) Show(id);
    for (uint32_t id : {kModel, kCompanionA, kCompanionB}) {
        Move(id, kGroupRest, kGroupRest, 0.0f);
        Rotate(id, 0.0f, 0.0f, 0.0f);
    }
    screen->ScaleControl(Handle(kCompanionB), K_Vector3(1.1f, 1.1f, 1.1f), K_Vector3(1.1f, 1.1f, 1.1f), 0.0f);
    for (int i = 0; i < kEntryCount; ++i) {
        Move(kEntries[i], RestSpot(i), RestSpot(i), 0.0f);
        Rotate(kEntries[i], 0.0f, 0.0f, 0.0f);
        screen->ScaleControl(Handle(kEntries[i]), K_Vector3(1.0f, 1.0f, 1.0f), K_Vector3(1.0f, 1.0f, 1.0f), 0.0f);
        // In effect sets full opacity at once, for an entry whose fade in ComeIn was cut short.
        screen->FadeControl(Handle(kEntries[i]), 0.99f, 1.0f, 0.001f);
    }
}

// Only arms the timeline; the rows themselves run from OnUpdate through IntroStep, the first of
// them at the next update.
void StartIntro(uint32_t tick) {
    sIntro = 1;
    sIntroStart = tick;
    sNextIntroRow = 0;
}

// Starts the flight out (enter 1) or the same flight reversed (enter 0) and returns at once.
// OnUpdate completes it 500 ms after the given tick, so the 0.5 s moves here and that limit belong
// together.
void AnimateSelection(uint32_t tick, int32_t entry, int enter) {
    K_Screen* screen = Screen();
    if (!screen) return;
    for (int i = 0; i < kEntryCount; ++i) {
        const K_Vector3 target = Target(i, entry);
        // The chosen entry was hidden when its screen opened and has to be visible again for the
        // flight back.
        Show(kEntries[i]);
        if (enter) {
            Move(kEntries[i], RestSpot(i), target, 0.5f);
            Rotate(kEntries[i], 0.0f, 1.0f, 0.25f);
        } else {
            Move(kEntries[i], target, RestSpot(i), 0.5f);
            Rotate(kEntries[i], 0.0f, -1.0f, 0.25f);
        }
    }
    if (enter) {
        sSelecting = 1;
        Sound(432);
        FadeOutLabels();
        // The chosen entry flies out of view: its glow goes out rather than trail after it over
        // the next screen.
        StopGlows();
        for (int32_t& hover : sHover) hover = 0;
    } else {
        sReturning = 1;
        // The labels stay away during the return; OnUpdate fades them in when the entries have
        // arrived.
        HideLabels();
        Sound(433);
    }
    for (uint32_t id : {kModel, kCompanionA, kCompanionB}) {
        Move(id, enter ? kGroupRest : kGroupBack, enter ? kGroupBack : kGroupRest, 0.5f);
        Rotate(id, 0.0f, enter ? 1.0f : -1.0f, 0.25f);
    }
    sSelected = entry;
    sSelectionStart = tick;
    sTurnedBack = 0;
    // Blocks a second choice during the flight; OnUpdate enables the entries again at its end.
    SetEntriesEnabled(0);
}

// Puts the menu at once where the flight out would end, with no timer and no screen pushed.
// sSelected is not changed.
void SelectEntry(int32_t entry) {
    K_Screen* screen = Screen();
    if (!screen) return;
    for (int i = 0; i < kEntryCount; ++i) {
        screen->StopControlAnimations(Handle(kEntries[i]));
        const K_Vector3 spot = Target(i, entry);
        Move(kEntries[i], spot, spot, 0.0f);
    }
    HideChosenEntry(entry);
    StopGlows();
    sSelecting = 0;
    HideLabels();
    for (uint32_t id : {kModel, kCompanionA, kCompanionB}) Move(id, kGroupBack, kGroupBack, 0.0f);
    SetEntriesEnabled(0);
}

void SlideOptionsAside(uint32_t tick) {
    Move(426, K_Vector3(-5.5f, 29.3f, 4.0f), K_Vector3(-7.15f, 29.3f, 5.2f), 0.5f);
    Rotate(426, 0.0f, 1.0f, 0.25f);
    if (K_Screen* screen = Screen()) screen->StopEffectControl(Handle(396));
    sSelected = 0;
    // Borrows the selection timer: with sSelected 0, OnUpdate runs the 500 ms and then pushes no
    // screen.
    sSelecting = 1;
    sSelectionStart = tick;
    sTurnedBack = 0;
}

void HideEntryLabels() {
    HideLabels();
}

void Leave() {
    if (K_Screen* screen = Screen()) screen->StopAllEffects();
}

void SetIntro(int on) {
    // Sets the flag only. Called before Build, it decides between the intro and the menu at rest.
    sIntro = on ? 1 : 0;
}

int IsIntroRunning() {
    return sIntro;
}

int IsSelecting() {
    return sSelecting;
}

int IsReturning() {
    return sReturning;
}

int32_t GetSelectedEntry() {
    return sSelected;
}

int IsHovered(int32_t entry) {
    const int i = EntryIndex(entry);
    return i >= 0 ? sHover[i] : 0;
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    if (sIntro) {
        IntroStep(tick);
    } else if (sSelecting || sReturning) {
        // Unsigned like the intro's elapsed time, so a wrapped tick still gives the right span.
        const uint32_t elapsed = tick - sSelectionStart;
        if (elapsed < 500) {
            // The flag makes this run once per flight: with updates at 240, 260 and 280 ms it runs
            // at 260 only.
            if (elapsed >= 250 && !sTurnedBack) {
                TurnBack();
                sTurnedBack = 1;
            }
        } else if (sSelecting) {
            // The flight is closed before the push because a failed push starts the return, which
            // disables the entries and sets sReturning; enabling them afterwards would undo that.
            sSelecting = 0;
            SetEntriesEnabled(1);
            PushSelectedScreen(tick);
        } else {
            // Cleared before HoverAt below, which does nothing while a return is running; the
            // hover flags are cleared first for the same reason, so that a glow can start anew.
            sReturning = 0;
            SetEntriesEnabled(1);
            ShowLabels();
            StopGlows();
            for (int32_t& hover : sHover) hover = 0;
            // The entry under a mouse that does not move glows at once.
            int32_t x = 0, y = 0, width = 0, height = 0;
            if (GetFrontEndSeams().GetMouse(&x, &y, &width, &height) && width > 0 && height > 0)
                HoverAt(float(x) / float(width), float(y) / float(height));
        }
    }
    // The pointer's trail and the drifting sparks belong to the menu on top: under another
    // screen they would rise over that screen.
    if (gInterface2D.GetTopScreen() != screen) return;
    CursorStep();
    AmbientStep(tick);
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // Sounds for a click on any control of the screen, not just the entries.
    SoundManager::PlayClanSound(0, kClickSound, 1);
    for (int i = 0; i < kEntryCount; ++i)
        if (control->m_LayoutId == kEntries[i] || control->m_LayoutId == kLabels[i]) {
            // A click on a label counts as a click on its entry: label 364 selects 426.
            AnimateSelection(FrontEndScreen::GetTick(), int32_t(kEntries[i]), 1);
            return;
        }
}

// Only the menu on top answers the pointer: under another screen an entry's glow would start
// where the pointer crosses the entry's place, over that screen.
void OnMouseMove(float x, float y, uint32_t, K_Screen* screen) {
    if (screen && gInterface2D.GetTopScreen() == screen) HoverAt(x, y);
}

void OnEscape(K_Screen* screen) {
    // Escape only cuts the intro short; with the menu at rest it does nothing here.
    if (screen && sIntro) ShowAtRest();
}

} // namespace MainMenu
