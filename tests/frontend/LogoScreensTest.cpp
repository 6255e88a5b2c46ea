// The logo screens over recording seams and an injected clock that moves 20 ms per frame: the
// envelopes, the order of logos, sounds and skips, deactivation, missing layouts.
#include "FrontEndFixture.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/LogoScreens.h"
#include "screens/ScreenTestControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace logo_screens_test {
namespace {

using namespace screen_test;
using frontend_test::ProgramFolder;

// Shared by the seams, which move it, and by FrontEndScreen, which reads it through TestTick.
uint32_t sTick = 0;
uint32_t TestTick() {
    return sTick;
}

// Calls whose order matters go as text into the one list m_Calls. Alpha values, which come every
// frame, are kept apart so that they don't swamp it.
class Seams : public LogoScreens::LogoSeams {
public:
    ScreenHandle LoadLayout(int32_t record) override {
        // Logged before the lookup, so a missing layout still leaves its "load" entry, which the
        // skip cases rely on.
        m_Calls.push_back("load " + std::to_string(record));
        auto found = m_Layouts.find(record);
        return found == m_Layouts.end() ? nullptr : LoadScreen(found->second);
    }
    void ReleaseLayout(ScreenHandle screen) override {
        m_Calls.push_back("release");
        // The base still does the release; only the log entry is added.
        LogoSeams::ReleaseLayout(screen);
    }
    void BeginLogos() override { m_Calls.push_back("begin"); }
    void EndLogos() override { m_Calls.push_back("end"); }
    void PumpMessages() override {
        // One pump counts as one frame, and this is the only place where time moves during a run.
        // With a step of 0 the frame count still grows while the clock stands.
        sTick += m_TickStep;
        ++m_Frames;
        // 0 turns this off. Otherwise the program is inactive from that frame on and never becomes
        // active again: frame 302 at 20 ms is 6040 ms into the run.
        if (m_DeactivateAtFrame && m_Frames >= m_DeactivateAtFrame) m_Active = 0;
    }
    int IsActive() override { return m_Active; }
    // The key counts as held from the chosen frame onwards, not pressed for one frame; 0 means it
    // is never down.
    int IsSkipKeyDown() override { return m_SkipAtFrame && m_Frames >= m_SkipAtFrame; }
    void PlaySoundEvent(int32_t event) override { m_Calls.push_back("sound " + std::to_string(event)); }
    void StopSoundEffects(float) override { m_Calls.push_back("stop sounds"); }
    int StartAnimation(K_Screen*, uint32_t tick) override {
        m_Start = tick;
        return 1;
    }
    float GetAnimationProgress(K_Screen*, uint32_t tick) override {
        const float p = float(tick - m_Start) / 1000.0f;
        return p > 1.0f ? 1.0f : p;
    }
    int GetPartCount(K_Screen*) override { return m_Parts; }
    void SetPartVisible(K_Screen*, int part, int visible) override {
        m_Calls.push_back("part " + std::to_string(part) + (visible ? " shown" : " hidden"));
    }
    void SetPartAlpha(K_Screen*, int part, float alpha) override {
        // The set tells which parts were ever touched, the map only the last alpha of each, which
        // is enough to check that they were restored.
        m_PartsSet.insert(part);
        m_LastPartAlpha[part] = alpha;
    }
    void SetModelAlpha(K_Screen*, float alpha) override { m_ModelAlpha.push_back(alpha); }
    int LoadPartnerLogo() override {
        m_Calls.push_back("partner");
        return m_Partner;
    }
    void DrawPartnerLogo(float alpha, float) override { m_PartnerAlpha.push_back(alpha); }

    std::map<int32_t, K_String> m_Layouts;
    std::vector<std::string> m_Calls;
    int m_Active = 1, m_Frames = 0, m_SkipAtFrame = 0, m_DeactivateAtFrame = 0, m_Parts = 8, m_Partner = 1;
    uint32_t m_Start = 0, m_TickStep = 20;
    std::set<int> m_PartsSet;
    std::map<int, float> m_LastPartAlpha;
    std::vector<float> m_ModelAlpha, m_PartnerAlpha;
};

class LogoScreensTest : public ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        LogoScreens::SetLogoSeams(&m_Seams);
        FrontEndScreen::SetTickSource(TestTick);
        // Starting away from 0 means a logo comes out right only if it measures time from its own
        // start.
        sTick = 5000;
        // The four layout records in the order in which Run loads them. Each gets one control over
        // the full area with the close id.
        for (int32_t record : {29, 2, 113, 1}) {
            LayoutFile file;
            file.m_Version = 1;
            file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Cover", 0.0f, 0, 1.0f, 1.0f, LogoScreens::kCloseControl}));
            const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
            const std::string name = "Interface/Logo" + std::to_string(record) + ".ksr";
            m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
            m_Seams.m_Layouts[record].SetWide(m_Dir.Engine(name).c_str());
        }
    }
    void TearDown() override {
        // The clock and seams are taken out before m_Seams goes away with the fixture, and the
        // control types are put back only after ShutdownUi.
        FrontEndScreen::SetTickSource(nullptr);
        LogoScreens::SetLogoSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        ProgramFolder::TearDown();
    }
    // Keeps loads, sounds and the partner call in order. The match is at the start of the text
    // only, so "stop sounds" is left out although it contains "sound".
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (const std::string& call : m_Seams.m_Calls)
            if (call.rfind("sound", 0) == 0 || call.rfind("load", 0) == 0 || call == "partner") out.push_back(call);
        return out;
    }

    TestTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    Seams m_Seams;
};

TEST(LogoEnvelopes, Logo3PartsOverProgress) {
    // Each column of the rows below belongs to one of these progress values, chosen at the corners
    // and middles of the ramps. Part 0 rises from 0.03 to 0.08, so 0.055 gives 0.5, and falls from
    // 0.56 to 0.72, so 0.64 gives 0.5. Part 3 rises from 0.56 to 0.78, which gives 0.08 / 0.22 at
    // 0.64.
    const float ps[] = {0.0f, 0.03f, 0.055f, 0.08f, 0.56f, 0.64f, 0.72f, 0.78f, 0.95f, 1.0f};
    struct Row {
        int part;
        float alpha[10];
    } rows[] = {
        {0, {0, 0, 0.5f, 1, 1, 0.5f, 0, 0, 0, 0}},
        {1, {0, 0, 0.5f, 1, 1, 1, 1, 1, 1, 0}},
        {2, {0, 0, 0.5f, 1, 1, 1, 1, 1, 1, 0}},
        {6, {0, 0, 0.5f, 1, 1, 1, 1, 1, 1, 0}},
        {3, {0, 0, 0, 0, 0, 0.08f / 0.22f, 0.16f / 0.22f, 1, 1, 0}},
        {4, {0, 1, 1, 1, 1, 0.5f, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(LogoScreens::Logo3PartAlpha(row.part, ps[i]), row.alpha[i], 1e-4f) << row.part << " at " << ps[i];
    // Pairs of milliseconds and percent. The fade takes 500 ms, so 499 leaves 0.2 percent, which
    // is why the tolerance is 0.3; later times must stay at 0 and not go negative.
    const uint32_t fades[][2] = {{0, 100}, {250, 50}, {499, 0}, {500, 0}, {900, 0}};
    for (const auto& f : fades) EXPECT_NEAR(LogoScreens::Logo4FadeAlpha(f[0]) * 100.0f, float(f[1]), 0.3f) << f[0];
    // Milliseconds, then alpha and grey in percent. Grey comes up first and goes last: at 150 and
    // 7150 it is at 50 while alpha is 0.
    const uint32_t partner[][3] = {{0, 0, 0}, {150, 0, 50}, {1000, 0, 100}, {2000, 50, 100}, {4000, 100, 100},
                                   {6000, 50, 100}, {7000, 0, 100}, {7150, 0, 50}, {7300, 0, 0}};
    for (const auto& c : partner) {
        EXPECT_NEAR(LogoScreens::PartnerLogoAlpha(c[0]) * 100.0f, float(c[1]), 0.01f) << c[0];
        EXPECT_NEAR(LogoScreens::PartnerLogoGrey(c[0]) * 100.0f, float(c[2]), 0.01f) << c[0];
    }
}

TEST_F(LogoScreensTest, AllFourRunInOrderWithTheirSounds) {
    EXPECT_EQ(LogoScreens::Run(0, 0, u'E'), 4);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"load 29", "sound 364", "load 2", "sound 363", "load 113",
                                                   "sound 365", "load 1", "sound 362"}));
    int releases = 0, stops = 0;
    for (const std::string& call : m_Seams.m_Calls) {
        // Adds the comparison itself, 1 for a match and 0 otherwise.
        releases += call == "release";
        stops += call == "stop sounds";
    }
    EXPECT_EQ(releases, 4);
    EXPECT_EQ(stops, 4);
    EXPECT_EQ(m_Seams.m_Calls.front(), "begin");
    EXPECT_EQ(m_Seams.m_Calls.back(), "end");
    // Logo 2 hides part 7; logo 3 fades parts 0..4 and 6, and ends with the envelopes at p = 1;
    // logo 4 fades the model to 0 and every part but 26 and 27 (the model has 8), then gives
    // the model and its parts their alpha back (their materials are shared with other models).
    EXPECT_NE(std::find(m_Seams.m_Calls.begin(), m_Seams.m_Calls.end(), "part 7 hidden"), m_Seams.m_Calls.end());
    // Logo 3 accounts for 0 to 4 and 6; parts 5 and 7 are in the set only because logo 4 goes
    // through all 8 parts.
    EXPECT_EQ(m_Seams.m_PartsSet, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Has to be an ASSERT: with fewer than two entries the size() - 2 below would wrap round to a
    // huge index.
    ASSERT_GE(m_Seams.m_ModelAlpha.size(), 2u);
    EXPECT_FLOAT_EQ(m_Seams.m_ModelAlpha.front(), 1.0f);
    // The last entry is the restored alpha, so the end of the fade is the one before it.
    EXPECT_LT(m_Seams.m_ModelAlpha[m_Seams.m_ModelAlpha.size() - 2], 0.05f);
    EXPECT_FLOAT_EQ(m_Seams.m_ModelAlpha.back(), 1.0f);
    for (const auto& [part, alpha] : m_Seams.m_LastPartAlpha) EXPECT_FLOAT_EQ(alpha, 1.0f) << part;
}

TEST_F(LogoScreensTest, SkipsDeactivationAndMissingLayouts) {
    // The expected count takes in logos that ended by themselves, and one without a layout counts
    // too: with 2 and 113 missing, Run still returns 4, though those two play no sound. A logo
    // that is cut short does not count, so a key at frame 10 gives 0, and losing the program in
    // the second logo gives 1.
    struct Case {
        const char* name;
        int skipSplash, online, skipAt, deactivateAt, partner;
        char16_t language;
        std::vector<int32_t> missing;
        int shown;
        std::vector<std::string> loads;
    } cases[] = {
        {"skipsplash", 1, 0, 0, 0, 1, u'E', {}, 0, {}},
        {"online launch", 0, 1, 0, 0, 1, u'E', {}, 0, {}},
        {"space in the first", 0, 0, 10, 0, 1, u'E', {}, 0, {"load 29"}},
        {"switched away in the second", 0, 0, 0, 302, 1, u'E', {}, 1, {"load 29", "sound 364", "load 2", "sound 363"}},
        {"a missing layout", 0, 0, 0, 0, 1, u'E', {2, 113}, 4, {"load 29", "sound 364", "load 2", "load 113", "load 1", "sound 362"}},
        {"partner logo for K", 0, 0, 0, 0, 1, u'K', {2, 113, 1}, 4, {"load 29", "sound 364", "partner", "load 2", "load 113", "load 1"}},
        {"no partner texture", 0, 0, 0, 0, 0, u'K', {2, 113, 1}, 4, {"load 29", "sound 364", "partner", "load 2", "load 113", "load 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, because the frame count and the active flag carry over within one
        // object. The layouts are copied, so erasing some leaves the fixture's own map whole.
        Seams seams;
        seams.m_Layouts = m_Seams.m_Layouts;
        for (int32_t record : c.missing) seams.m_Layouts.erase(record);
        seams.m_SkipAtFrame = c.skipAt;
        seams.m_DeactivateAtFrame = c.deactivateAt;
        seams.m_Partner = c.partner;
        LogoScreens::SetLogoSeams(&seams);
        EXPECT_EQ(LogoScreens::Run(c.skipSplash, c.online, c.language), c.shown);
        std::vector<std::string> loads;
        for (const std::string& call : seams.m_Calls)
            if (call.rfind("sound", 0) == 0 || call.rfind("load", 0) == 0 || call == "partner") loads.push_back(call);
        EXPECT_EQ(loads, c.loads);
        // Without a texture the "partner" call is still logged, but the drawn alphas are not
        // checked.
        if (c.partner && c.language == u'K') {
            // 7300 ms at 20 ms a frame, then the last clear.
            EXPECT_GE(seams.m_PartnerAlpha.size(), 365u);
            EXPECT_FLOAT_EQ(seams.m_PartnerAlpha.back(), 0.0f);
        }
        // The local seams end with this turn of the loop, so the fixture's are installed again
        // before that. The checks above are EXPECTs, which don't leave the loop early.
        LogoScreens::SetLogoSeams(&m_Seams);
    }
}

// A clock that never moves (a test holding it, a stuck timer) still lets start-up go on: every
// logo, the partner logo too, ends after a bounded number of frames as if its time had run out.
TEST_F(LogoScreensTest, AHeldClockEndsEveryLogo) {
    // Only the frame count moves now. Progress stays at 0, and unlike in the run with a moving
    // clock, sound 365 of logo 3 is not expected.
    m_Seams.m_TickStep = 0;
    EXPECT_EQ(LogoScreens::Run(0, 0, u'K'), 4);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"load 29", "sound 364", "partner", "load 2", "sound 363",
                                                   "load 113", "load 1", "sound 362"}));
    // Logo 1's three timed stretches, the partner logo, logos 2 and 3, logo 4 and its fade.
    EXPECT_GT(m_Seams.m_Frames, 8 * 10000);
    // Eight waits of 10000 frames each make 80000; the margin of 100 leaves room for the few
    // frames around them but not for a ninth wait.
    EXPECT_LT(m_Seams.m_Frames, 8 * 10000 + 100);
    EXPECT_EQ(m_Seams.m_Calls.back(), "end");
}

} // namespace
} // namespace logo_screens_test
