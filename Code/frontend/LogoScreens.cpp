// The logo screens: their timelines, envelopes and skipping.
#include "frontend/LogoScreens.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "k_standard/K_Color.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLayer.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenModel.h"

#include <cstdint>

namespace LogoScreens {
namespace {

enum : int32_t { kLogo1 = 29, kLogo2 = 2, kLogo3 = 113, kLogo4 = 1 };
enum : int32_t { kSound1 = 364, kSound2 = 363, kSound3 = 365, kSound4 = 362 };
// A logo whose animation never reports its end still ends: start-up must go on.
constexpr uint32_t kLongestAnimation = 20000;
// Nor does a clock that stands still hold start-up: after this many frames in a row without the
// tick moving, a logo's timed frames end as if their time had run out. A running clock moves
// every millisecond, far sooner than this many frames can be drawn.
constexpr int kHeldClockFrames = 10000;

LogoSeams sNone;
LogoSeams* sSeams = &sNone;
ScreenLayer sLayer; // the logos' own layer
constexpr uint32_t kKeyEscape = 1, kKeySpace = 57;

// The first model control of the screen.
ScreenModel* ModelOf(K_Screen* screen) {
    if (!screen) return nullptr;
    for (auto* node = screen->m_TypeLists[10].GetHeadNode(); node; node = node->m_pNext)
        if (auto* model = dynamic_cast<ScreenModel*>(node->m_Data); model && model->m_Element.HasModel()) return model;
    return nullptr;
}

float Ramp(float a, float b, float p) {
    if (p <= a) return 0.0f;
    if (p >= b) return 1.0f;
    return (p - a) / (b - a);
}
float Fall(float a, float b, float p) {
    return 1.0f - Ramp(a, b, p);
}

// A shown logo: its layout, loaded and released; the render states set and restored.
class Shown {
public:
    Shown(int32_t record, int alphaTest, float reference, int depthWrites) {
        m_Handle = GetLogoSeams().LoadLayout(record);
        m_pScreen = ::GetScreen(m_Handle);
        if (!m_pScreen) return;
        // A loaded layout's controls start hidden; the logo shows them all until its end hides them.
        m_pScreen->ShowAllControls();
        sLayer.Clear();
        sLayer.PushScreen(m_Handle);
        GetLogoSeams().SetRenderStates(alphaTest, reference, depthWrites);
    }
    ~Shown() {
        if (!m_pScreen) return;
        GetLogoSeams().RestoreRenderStates();
        sLayer.Clear();
        GetLogoSeams().ReleaseLayout(m_Handle);
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    K_Screen* Screen() const { return m_pScreen; }

private:
    ScreenHandle m_Handle = nullptr;
    K_Screen* m_pScreen = nullptr;
};

uint32_t Now() {
    return FrontEndScreen::GetTick();
}

// The time since a loop began, with the count of frames the clock stood still.
class Elapsed {
public:
    Elapsed() : m_Start(Now()), m_Last(m_Start) {}
    // Reads the clock after a frame: the ms since the start.
    uint32_t Next() {
        const uint32_t now = Now();
        m_Still = now == m_Last ? m_Still + 1 : 0;
        m_Last = now;
        return now - m_Start;
    }
    int IsClockHeld() const { return m_Still >= kHeldClockFrames; }

private:
    uint32_t m_Start, m_Last;
    int m_Still = 0;
};

// Frames for ms; 0 when skipped. step(elapsed) runs before each frame and may end the run (0).
template <class Step> int Frames(K_Screen* screen, uint32_t ms, int skippable, Step step) {
    Elapsed clock;
    for (uint32_t elapsed = 0; elapsed < ms && !clock.IsClockHeld(); elapsed = clock.Next()) {
        if (!step(elapsed)) return 1;
        if (DrawLogoFrame(screen) && skippable) return 0;
    }
    return 1;
}
int Frames(K_Screen* screen, uint32_t ms, int skippable) {
    return Frames(screen, ms, skippable, [](uint32_t) { return 1; });
}

// The animation's end, the last frame after hiding.
void Finish(K_Screen* screen) {
    GetLogoSeams().StopAnimation(screen);
    screen->HideAllControls();
    DrawLogoFrame(screen);
}

} // namespace

ScreenHandle LogoSeams::LoadLayout(int32_t record) {
    return GetFrontEndSeams().LoadLayout(record);
}

void LogoSeams::ReleaseLayout(ScreenHandle screen) {
    ReleaseScreen(screen);
}

void LogoSeams::PumpMessages() {
    GetFrontEndSeams().PumpMessages();
}

int LogoSeams::IsActive() {
    return GetFrontEndSeams().CanDraw();
}

void LogoSeams::DrawFrame(K_Screen*, uint32_t tick) {
    RasterizerSlots& table = RasterizerFuncTable;
    if (!table.Clear) return;
    static const K_Color kBlack(0.0f, 0.0f, 0.0f, 1.0f);
    table.Clear(3, &kBlack);
    table.BeginScene();
    sLayer.Render(tick);
    DrawTextQuads(); // the captions' letters, queued by the layer's labels
    table.EndScene();
    table.Present();
}

int LogoSeams::IsSkipKeyDown() {
    int escape = 0, space = 0;
    uint32_t modifiers = 0; // the input library writes them too
    IsKeyPressed(kKeyEscape, &escape, &modifiers);
    IsKeyPressed(kKeySpace, &space, &modifiers);
    return escape || space;
}

void LogoSeams::PlaySoundEvent(int32_t event) {
    SoundEventTable::PlayEvent(event, -1.0f, 0.0f);
}

void LogoSeams::StopSoundEffects(float fadeSeconds) {
    SoundEffects::StopAll(fadeSeconds);
}

int LogoSeams::StartAnimation(K_Screen* screen, uint32_t tick) {
    ScreenModel* model = ModelOf(screen);
    const int animation = model ? model->m_Element.m_Model.FindFirstAnimation() : -1;
    if (animation < 0) return 0;
    // Loading the control already started the animation on its own clock: the logo's runs from
    // its start at the logo's tick.
    model->m_Element.m_Model.PlayAnimation(animation, tick, 0, 0);
    model->m_Element.m_Model.RestartAnimation(tick, 0);
    return 1;
}

void LogoSeams::StopAnimation(K_Screen* screen) {
    if (ScreenModel* model = ModelOf(screen)) model->m_Element.m_Model.ResetAnimation(0);
}

float LogoSeams::GetAnimationProgress(K_Screen* screen, uint32_t tick) {
    ScreenModel* model = ModelOf(screen);
    if (!model) return 1.0f;
    model->m_Element.m_Model.UpdateAnimation(tick, 0, 0, -1);
    return model->m_Element.m_Model.GetAnimationPosition();
}

void LogoSeams::SetModelAlpha(K_Screen* screen, float alpha) {
    if (ScreenModel* model = ModelOf(screen)) model->m_Element.m_Model.SetAlpha(0, alpha);
}

LogoSeams* SetLogoSeams(LogoSeams* seams) {
    LogoSeams* previous = sSeams == &sNone ? nullptr : sSeams;
    sSeams = seams ? seams : &sNone;
    return previous;
}

LogoSeams& GetLogoSeams() {
    return *sSeams;
}

float Logo3PartAlpha(int part, float p) {
    switch (part) {
    case 3: return p < 0.95f ? Ramp(0.56f, 0.78f, p) : Fall(0.95f, 1.0f, p);
    case 1:
    case 2:
    case 6: return p < 0.95f ? Ramp(0.03f, 0.08f, p) : Fall(0.95f, 1.0f, p);
    case 0: return p < 0.56f ? Ramp(0.03f, 0.08f, p) : Fall(0.56f, 0.72f, p);
    case 4: return p < 0.56f ? Ramp(0.0f, 0.03f, p) : Fall(0.56f, 0.72f, p);
    default: return 1.0f;
    }
}

float Logo4FadeAlpha(uint32_t elapsed) {
    return elapsed >= 500 ? 0.0f : 1.0f - float(elapsed) / 500.0f;
}

float PartnerLogoAlpha(uint32_t elapsed) {
    const float e = float(elapsed);
    return e < 5000.0f ? Ramp(1000.0f, 3000.0f, e) : Fall(5000.0f, 7000.0f, e);
}

float PartnerLogoGrey(uint32_t elapsed) {
    const float e = float(elapsed);
    return e < 7000.0f ? Ramp(0.0f, 300.0f, e) : Fall(7000.0f, 7300.0f, e);
}

int DrawLogoFrame(K_Screen* screen) {
    LogoSeams& seams = GetLogoSeams();
    seams.PumpMessages();
    if (!seams.IsActive()) return 1;
    seams.DrawFrame(screen, Now());
    return seams.IsSkipKeyDown() ? 1 : 0;
}

int ShowLogoScreen1(int skippable) {
    LogoSeams& seams = GetLogoSeams();
    Shown logo(kLogo1, 0, 0.01f, 1);
    K_Screen* screen = logo.Screen();
    if (!screen) return 1;
    ScreenControl* cover = screen->FindControl(kCloseControl);
    if (cover) screen->FadeControlObject(cover, 1.0f, 0.0f, 0.5f);
    if (!seams.StartAnimation(screen, Now())) return 1;
    if (!Frames(screen, 500, skippable)) return 0;
    seams.PlaySoundEvent(kSound1);
    if (!Frames(screen, 5000, skippable)) return 0;
    if (cover) screen->FadeControlObject(cover, 0.0f, 1.0f, 0.5f);
    if (!Frames(screen, 500, skippable)) return 0;
    Finish(screen);
    return 1;
}

int ShowLogoScreen2(int skippable) {
    LogoSeams& seams = GetLogoSeams();
    Shown logo(kLogo2, 0, 0.01f, 1);
    K_Screen* screen = logo.Screen();
    if (!screen) return 1;
    if (seams.GetPartCount(screen) > 7) seams.SetPartVisible(screen, 7, 0);
    if (!seams.StartAnimation(screen, Now())) return 1;
    seams.PlaySoundEvent(kSound2);
    if (!Frames(screen, kLongestAnimation, skippable,
                [&](uint32_t) { return seams.GetAnimationProgress(screen, Now()) < 1.0f ? 1 : 0; }))
        return 0;
    Finish(screen);
    return 1;
}

int ShowLogoScreen3(int skippable) {
    LogoSeams& seams = GetLogoSeams();
    Shown logo(kLogo3, 1, 0.05f, 0);
    K_Screen* screen = logo.Screen();
    if (!screen) return 1;
    if (!seams.StartAnimation(screen, Now())) return 1;
    int sounded = 0;
    const int parts = seams.GetPartCount(screen);
    return Frames(screen, kLongestAnimation, skippable, [&](uint32_t) {
        const float p = seams.GetAnimationProgress(screen, Now());
        for (int part : {0, 1, 2, 3, 4, 6})
            if (part < parts) seams.SetPartAlpha(screen, part, Logo3PartAlpha(part, p));
        if (!sounded && p >= 0.1f) {
            sounded = 1;
            seams.PlaySoundEvent(kSound3);
        }
        return p < 1.0f ? 1 : 0;
    });
}

int ShowLogoScreen4(int skippable) {
    LogoSeams& seams = GetLogoSeams();
    Shown logo(kLogo4, 1, 0.05f, 1);
    K_Screen* screen = logo.Screen();
    if (!screen) return 1;
    if (!seams.StartAnimation(screen, Now())) return 1;
    seams.PlaySoundEvent(kSound4);
    const int ran = Frames(screen, 5500, skippable,
                           [&](uint32_t) { return seams.GetAnimationProgress(screen, Now()) < 1.0f ? 1 : 0; });
    const int parts = seams.GetPartCount(screen);
    Frames(screen, 500, 0, [&](uint32_t elapsed) {
        const float alpha = Logo4FadeAlpha(elapsed);
        seams.SetModelAlpha(screen, alpha);
        for (int part = 0; part < parts; ++part)
            if (part != 26 && part != 27) seams.SetPartAlpha(screen, part, alpha);
        return 1;
    });
    // The alpha lives in the model's materials, which other models share by name (the main
    // menu's blocks): faded out, they would stay unseen after the logos.
    seams.SetModelAlpha(screen, 1.0f);
    for (int part = 0; part < parts; ++part)
        if (part != 26 && part != 27) seams.SetPartAlpha(screen, part, 1.0f);
    return ran;
}

int ShowPartnerLogo() {
    LogoSeams& seams = GetLogoSeams();
    if (!seams.LoadPartnerLogo()) return 1;
    int ran = 1;
    Elapsed clock;
    for (uint32_t elapsed = 0; elapsed < 7300 && !clock.IsClockHeld(); elapsed = clock.Next()) {
        seams.PumpMessages();
        if (!seams.IsActive()) {
            ran = 0;
            break;
        }
        seams.DrawPartnerLogo(PartnerLogoAlpha(elapsed), PartnerLogoGrey(elapsed));
        if (seams.IsSkipKeyDown()) {
            ran = 0;
            break;
        }
    }
    seams.ReleasePartnerLogo();
    if (seams.IsActive()) seams.DrawPartnerLogo(0.0f, 0.0f);
    return ran;
}

int Run(int skipSplash, int onlineLaunch, char16_t language) {
    if (skipSplash || onlineLaunch) return 0;
    LogoSeams& seams = GetLogoSeams();
    seams.BeginLogos();
    int shown = 0;
    int (*const logos[4])(int) = {ShowLogoScreen1, ShowLogoScreen2, ShowLogoScreen3, ShowLogoScreen4};
    for (int i = 0; i < 4; ++i) {
        int ran = logos[i](1);
        if (ran && i == 0 && (language == u'K' || language == u'k')) ran = ShowPartnerLogo();
        seams.StopSoundEffects(1.0f);
        if (!ran) break;
        ++shown;
    }
    seams.EndLogos();
    return shown;
}

} // namespace LogoScreens
