#pragma once
// The logo screens start-up shows before the loading screen: four logos (screens records 29, 2,
// 113 and 1), each a layout with a model whose animation runs the logo, and for the language
// letter "K" a partner logo after the first. Escape or Space skips: a skipped logo ends at once
// and no further logo shows; so does a window that is not active. A logo whose layout does not
// load, or whose model does not start, ends at once and start-up goes on. What is drawn and heard
// goes through one plain list of calls the frame answers; each does nothing until then, and
// tests install their own. Frames run on the front end's tick (FrontEndScreen::GetTick).
// Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

class K_Screen;

namespace LogoScreens {

// The frame's side:
//   set-up      the logo projection and light around the logos
//   window      pending messages, whether the application is active and running
//   drawing     one frame of a screen (clear to black, draw at the tick, present), the logo
//               render states (alpha test and its reference, depth writes) and their restore
//   input       whether Escape or Space is down
//   sound       a sound event, stopping every sound effect with a fade
//   model       the screen's model: its animation (start, stop, progress 0..1), parts (count,
//               visible, alpha) and the whole model's alpha
//   partner     the partner logo's texture and material: load, one frame (quad alpha, grey
//               clear level), release
class LogoSeams {
public:
    virtual ~LogoSeams() = default;
    // Around all the logos: the logo projection and a white light, then their removal.
    virtual void BeginLogos() {}
    virtual void EndLogos() {}
    virtual ScreenHandle LoadLayout(int32_t record);
    virtual void ReleaseLayout(ScreenHandle screen);
    virtual void PumpMessages();
    virtual int IsActive();
    // The defaults: the logo's layer drawn between a clear to black and a present, the input
    // library's key states, the sound event table and the sound effects, and the first model
    // control's model (its first animation on the given tick, its progress 0..1).
    virtual void DrawFrame(K_Screen* screen, uint32_t tick);
    virtual void SetRenderStates(int alphaTest, float reference, int depthWrites) {
        (void)alphaTest, (void)reference, (void)depthWrites;
    }
    virtual void RestoreRenderStates() {}
    virtual int IsSkipKeyDown();
    virtual void PlaySoundEvent(int32_t event);
    virtual void StopSoundEffects(float fadeSeconds);
    // 0 when the screen has no model to animate.
    virtual int StartAnimation(K_Screen* screen, uint32_t tick);
    virtual void StopAnimation(K_Screen* screen);
    virtual float GetAnimationProgress(K_Screen* screen, uint32_t tick);
    virtual int GetPartCount(K_Screen* screen) { (void)screen; return 0; }
    virtual void SetPartVisible(K_Screen* screen, int part, int visible) { (void)screen, (void)part, (void)visible; }
    virtual void SetPartAlpha(K_Screen* screen, int part, float alpha) { (void)screen, (void)part, (void)alpha; }
    virtual void SetModelAlpha(K_Screen* screen, float alpha);
    virtual int LoadPartnerLogo() { return 0; }
    virtual void DrawPartnerLogo(float alpha, float grey) { (void)alpha, (void)grey; }
    virtual void ReleasePartnerLogo() {}
};
// Installs a set (null: the one that does nothing but load layouts through the front end's
// seams) and returns the previous one.
LogoSeams* SetLogoSeams(LogoSeams* seams);
LogoSeams& GetLogoSeams();

constexpr uint32_t kCloseControl = 872; // logo 1's fading cover

// Logo 3's alpha of model part 0..6 at animation progress p (part 5 is not faded: 1).
float Logo3PartAlpha(int part, float p);
// Logo 4's closing fade: the alpha after elapsed ms of its last 500.
float Logo4FadeAlpha(uint32_t elapsed);
// The partner logo at elapsed ms: its quad's alpha and the grey level the screen is cleared to.
float PartnerLogoAlpha(uint32_t elapsed);
float PartnerLogoGrey(uint32_t elapsed);

// Pumps the messages and, while active, draws one frame: 1 when the logos end (not active, or
// Escape or Space down), else 0.
int DrawLogoFrame(K_Screen* screen);
// Each 1 when it ran to its end (or could not run), 0 when skipped.
int ShowLogoScreen1(int skippable);
int ShowLogoScreen2(int skippable);
int ShowLogoScreen3(int skippable);
int ShowLogoScreen4(int skippable);
int ShowPartnerLogo();
// Start-up's step: nothing with "skipsplash" or an online launch; else logos 1 to 4 (the
// partner logo after 1 for language 'K'), each followed by stopping the sound effects over 1 s,
// until one is skipped. How many logos ended without a skip (one that could not run counts).
int Run(int skipSplash, int onlineLaunch, char16_t language);

} // namespace LogoScreens
