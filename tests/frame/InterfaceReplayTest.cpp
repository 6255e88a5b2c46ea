// The interface changes the game only through the commands it writes: a skirmish driven through
// the mouse interface (a drag selecting the army, right-click moves, the camera turned to the
// army, zoomed by the wheel and scrolled by a key, a chat line sent) records every command where
// it was written; the same skirmish with the interface left alone and those commands leaving in
// the same net turn packets gives the same sync value and the same draws of every game stream on
// every turn, with the frames 20 ms apart as recorded, 10 or 60 ms apart, and with no frames
// drawn at all; without those commands the game plays apart. A command leaves in the packet
// after the last one sent when it was written, so the replay writes each while the session's
// last sent net turn is the recorded one (at the same real time, the packet a command leaves in
// depends on when the frames pass the network).
#include "InterfaceReplayFixture.h"

#include "interface/ChatCommands.h"

#include "platform/Input.h"
#include "render/GameCamera.h"
#include "session/SessionGlobals.h"
#include "units/SelectionManager.h"

#include <vector>

namespace interface_replay_test {

TEST_F(InterfaceReplay, TheMouseInterfacesGameReplaysWithoutItTurnForTurn) {
    constexpr uint32_t kTurns = 40;
    StartSkirmish();
    PlayTo(2);
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<Unit*> army;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature()) army.push_back(p);
    ASSERT_FALSE(army.empty());
    K_Vector3 centre;
    for (Unit* p : army) centre = centre + p->m_Position * (1.0f / float(army.size()));
    gGameCamera.SetTarget(centre.x, centre.y);
    gGameCamera.ForceViewChanged();
    for (int i = 0; i < 3; ++i) Step(20);
    gInterfaceMouse.Start();

    // A drag around the army's pixels, then a right click beside it.
    int32_t x1 = 0, middle = 0;
    DragSelect(army, &x1, &middle);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), uint32_t(army.size()));
    platform::ScriptMouseMotion(x1 + 60, middle);
    Step(20);
    platform::ScriptMouseButton(2, 1, 1, x1 + 60, middle);
    platform::ScriptMouseButton(2, 0, 1, x1 + 60, middle);
    Act();
    ASSERT_EQ(m_Written.size(), 2u);

    // The camera zoomed by the wheel and scrolled by the right arrow key, then a second move.
    PlayTo(12);
    platform::ScriptMouseWheel(1.0f);
    Step(20);
    platform::ScriptKey(79, 1); // right arrow
    for (int i = 0; i < 10; ++i) Step(20);
    platform::ScriptKey(79, 0);
    Step(20);
    platform::ScriptMouseMotion(400, 200);
    Step(20);
    platform::ScriptMouseButton(2, 1, 1, 400, 200);
    platform::ScriptMouseButton(2, 0, 1, 400, 200);
    Act();
    ASSERT_EQ(m_Written.size(), 3u);
    // A chat line as the chat box sends it when Enter is pressed: it leaves by the chat
    // senders, never as a turn's command.
    PlayTo(16);
    K_String line;
    line.SetNarrow("gg");
    ChatCommands::SendChatLine(line);
    Act();
    Step(20);
    EXPECT_EQ(m_Chat.m_Lines, std::vector<std::string>{"gg"});
    ASSERT_EQ(m_Written.size(), 3u) << "chat wrote a command";
    PlayTo(kTurns);
    const std::vector<TurnRecord> driven(m_Turns.begin(), m_Turns.begin() + kTurns);
    const std::vector<Written> written = m_Written;

    // The game again with the interface left alone: the commands in the same packets, with
    // frames as recorded, closer, further apart and none drawn (the rasterizer down); and once
    // without them, which must play apart.
    struct Variant {
        const char* name;
        uint32_t frameMs;
        int commands, drawn;
    };
    const Variant variants[] = {{"frames 20 ms apart", 20, 1, 1}, {"frames 10 ms apart", 10, 1, 1},
                                {"frames 60 ms apart", 60, 1, 1}, {"no frames drawn", 20, 1, 0},
                                {"no commands", 20, 0, 0}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        EndGame();
        Console::Reset();
        if (!v.drawn && Rasterizer::IsReady()) {
            TerrainRender::Shutdown();
            ResetRasterizerForTest();
        }
        m_Turns.clear();
        m_Draws.clear();
        m_Pass = 0;
        StartSkirmish();
        size_t next = 0;
        for (uint32_t pass = 0; pass < 40000 && m_Turns.size() < kTurns; ++pass) {
            while (v.commands && next < written.size() && written[next].m_SentNetTurn == gGameSession.GetSentNetTurn())
                WriteAgain(written[next++].m_Bytes);
            Step(v.frameMs);
        }
        ASSERT_GE(m_Turns.size(), kTurns);
        EXPECT_EQ(Rasterizer::IsReady(), v.drawn != 0);
        const std::vector<TurnRecord> replayed(m_Turns.begin(), m_Turns.begin() + kTurns);
        if (!v.commands) {
            EXPECT_NE(replayed, driven) << "the interface's commands changed nothing";
            continue;
        }
        EXPECT_EQ(next, written.size());
        for (uint32_t turn = 0; turn < kTurns; ++turn) {
            EXPECT_EQ(replayed[turn].m_Sync, driven[turn].m_Sync) << "turn " << turn + 1;
            EXPECT_EQ(replayed[turn].m_Draws, driven[turn].m_Draws) << "turn " << turn + 1;
        }
    }
}

} // namespace interface_replay_test
