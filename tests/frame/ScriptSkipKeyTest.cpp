// The skip key in a scripted scene, answered by the running game's interface: ESCAPE, with the
// script's skipping allowed, runs the parked event call to its end at once, calls the script's
// Skip once and clears the cinematic texts; SPACE, or ESCAPE while the script forbids skipping,
// leaves the scene running.
#include "frame/InterfaceWiring.h"
#include "interface/InputCommandMaps.h"
#include "interface/InterfaceSeams.h"
#include "interface/MessageList.h"
#include "k_standard/K_String.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> sLog;

// A scene: two waits for an overmap choice, which no one makes here.
void SceneEntry(RiziruScriptInterface*, BSEvent, uint32_t, uint32_t) {
    sLog.push_back("scene");
    for (int i = 0; i < 2; ++i) {
        auto* pWait = new ScriptEvent;
        pWait->Set(BSE_OVERMAP_SELECTION, nullptr, 0);
        if (!gScriptThreadPool.WaitForEvent(pWait)) {
            delete pWait;
            return;
        }
        sLog.push_back("resumed");
    }
    sLog.push_back("scene done");
}

void SkipEntry(RiziruScriptInterface*) { sLog.push_back("skip"); }

class ScriptSkipKey : public ::testing::Test {
protected:
    void SetUp() override {
        sLog.clear();
        gScriptThreadPool.Init();
        gRiziruScriptManager.Init();
        m_Script.SetSkipFunction(&SkipEntry);
        SetUpMessageLists(nullptr);
        SetInterfaceSeams(&GetGameInterfaceSeams());
    }
    void TearDown() override {
        SetInterfaceSeams(nullptr);
        gScriptThreadPool.EndWaitingScripts(&m_Script);
        gRiziruScriptManager.SetUserSkipAllowed(1);
        gRiziruScriptManager.Release();
        gScriptThreadPool.Shutdown();
        for (MessageList* pList : {&gCinematicTitle, &gCinematicText, &gCinematicTextBox}) pList->Reset();
    }
    void StartScene() {
        gScriptThreadPool.CallEvent(&SceneEntry, &m_Script, BSE_SCRIPT_GLOBAL, 0, 0);
        gCinematicTitle.AddMessage(K_String("Act one"));
        gCinematicText.AddMessage(K_String("Dawn"));
        gCinematicTextBox.AddMessage(K_String("Dawn"));
    }
    static std::vector<uint32_t> TextCounts() {
        return {gCinematicTitle.GetLineCount(), gCinematicText.GetLineCount(),
                gCinematicTextBox.GetLineCount()};
    }

    RiziruScriptInterface m_Script;
};

TEST_F(ScriptSkipKey, EscapeEndsTheSceneAndRunsItsSkipOnce) {
    StartScene();
    ASSERT_EQ(GetInterfaceSeams().IsScriptCallRunning(), 1);
    gScriptThreadPool.ResumeWaitingScripts(); // a turn: nobody chose, the scene waits on
    EXPECT_EQ(sLog, (std::vector<std::string>{"scene"}));

    InputCommandMaps::OnSkipKey(0x01, 1, 0, nullptr);
    EXPECT_EQ(sLog, (std::vector<std::string>{"scene", "resumed", "resumed", "scene done", "skip"}));
    EXPECT_EQ(gScriptThreadPool.IsEventScriptWaiting(), 0);
    EXPECT_EQ(gRiziruScriptManager.GetSkipState(), 0);
    EXPECT_EQ(TextCounts(), (std::vector<uint32_t>{0, 0, 0}));

    // With no scene running the key skips nothing.
    InputCommandMaps::OnSkipKey(0x01, 1, 0, nullptr);
    EXPECT_EQ(sLog.size(), 5u);
}

// Keys that leave the scene as it is: (key, skipping allowed).
TEST_F(ScriptSkipKey, SpaceOrAForbiddenSkipLeavesTheSceneRunning) {
    struct Case {
        uint32_t key;
        int allowed;
    };
    for (const Case& c : {Case{0x39, 1}, Case{0x39, 0}, Case{0x01, 0}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " allowed " << c.allowed);
        sLog.clear();
        StartScene();
        gRiziruScriptManager.SetUserSkipAllowed(c.allowed);
        EXPECT_EQ(GetInterfaceSeams().IsSkipAllowed(), c.allowed);
        InputCommandMaps::OnSkipKey(c.key, 1, 0, nullptr);
        EXPECT_EQ(sLog, (std::vector<std::string>{"scene"}));
        EXPECT_EQ(gScriptThreadPool.IsEventScriptWaiting(), 1);
        EXPECT_EQ(gRiziruScriptManager.GetSkipState(), 0);
        EXPECT_EQ(TextCounts(), (std::vector<uint32_t>{1, 1, 1}));
        gScriptThreadPool.EndWaitingScripts(&m_Script);
        for (MessageList* pList : {&gCinematicTitle, &gCinematicText, &gCinematicTextBox}) pList->Clear();
    }
}

} // namespace
