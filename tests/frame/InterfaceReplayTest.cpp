// The interface changes the game only through the commands it writes: a skirmish driven through
// the mouse interface (a drag selecting the army, right-click moves, the camera turned to the
// army, zoomed by the wheel and scrolled by a key, a chat line sent) records every command where
// it was written; the same skirmish with the interface left alone and those commands written at
// the same game time gives the same sync value and the same draws of every game stream on every
// turn, with the frames 20 ms apart as recorded, 10 ms apart, and with no frames drawn at all;
// without those commands the game plays apart.
#include "SkirmishFixture.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "interface/ChatCommands.h"
#include "interface/Console.h"
#include "interface/InterfaceMouse.h"
#include "platform/Input.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GameCamera.h"
#include "render/TerrainRender.h"
#include "units/SelectionManager.h"
#include "world/GameGlobals.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace interface_replay_test {

using skirmish_test::Skirmish;

// One turn as the game left it: its sync value and the draws of the game's streams.
struct TurnRecord {
    uint32_t m_Sync = 0;
    std::vector<uint32_t> m_Draws;
    bool operator==(const TurnRecord& other) const {
        return m_Sync == other.m_Sync && m_Draws == other.m_Draws;
    }
};

// The chat lines that left, whatever their scope.
class ChatRecorder : public ChatSenders {
public:
    int32_t GetChatScope() override { return 1; } // everyone
    void ToAll(const K_String& text) override { Keep(text); }
    void ToAllies(const K_String& text) override { Keep(text); }
    void ToPlayer(int32_t, const K_String& text) override { Keep(text); }
    void ToPlayerByName(const K_String&, const K_String& text) override { Keep(text); }
    void Keep(const K_String& text) {
        std::string line;
        for (const char16_t* p = text.GetWide(); p && *p; ++p) line += char(*p);
        m_Lines.push_back(line);
    }
    std::vector<std::string> m_Lines;
};

// Commands the interface wrote after a number of frame passes.
struct Written {
    uint32_t m_Pass;
    std::vector<uint8_t> m_Bytes;
};

class InterfaceReplay : public Skirmish {
protected:
    void SetUp() override {
        Skirmish::SetUp();
        ResetRasterizerForTest();
        DisplayModeSettings settings; // 800 x 600
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
        ChatCommands::SetSenders(&m_Chat);
    }
    void TearDown() override {
        ChatCommands::SetSenders(nullptr);
        EndGame();
        TerrainRender::Shutdown();
        ResetRasterizerForTest();
        ShutdownInput();
        Skirmish::TearDown();
    }

    static std::vector<uint32_t> Draws() {
        std::vector<uint32_t> draws;
        for (K_Random* p : {&gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                            &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand})
            draws.push_back(p->GetDrawCount());
        return draws;
    }
    // One frame pass ms after the last; the turns it ended are recorded: the streams' draws as
    // the turn left them, its sync value once the next turn has ended too (a turn's slot in the
    // ring keeps adding until then, so a value read as soon as the turn ends depends on where
    // the frames fall).
    void Step(uint32_t ms) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
        ++m_Pass;
        const uint32_t last = gSyncChecksumRing.GetLastTurn();
        while (m_Draws.size() < last) m_Draws.push_back(Draws());
        while (m_Turns.size() + 1 < last)
            m_Turns.push_back({gSyncChecksumRing.Get(uint32_t(m_Turns.size() + 1)), m_Draws[m_Turns.size()]});
    }
    void PlayTo(uint32_t turns) {
        for (int i = 0; i < 20000 && m_Turns.size() < turns; ++i) Step(20);
    }
    // The interface takes the events waiting (outside a frame pass); what it wrote is recorded.
    void Act() {
        const uint32_t before = gNetCommands.GetUsed();
        PumpPendingMessages();
        UpdateInput();
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        ASSERT_GE(used, before) << "the buffer left early";
        if (used > before) m_Written.push_back({m_Pass, std::vector<uint8_t>(p + before, p + used)});
    }
    // The recorded commands written again through the writers, as a game without the interface
    // would: each must come out byte for byte.
    static void WriteAgain(const std::vector<uint8_t>& bytes) {
        const uint32_t before = gNetCommands.GetUsed();
        for (size_t at = 0; at + 2 <= bytes.size();) {
            const uint32_t id = uint32_t(bytes[at] | bytes[at + 1] << 8) & 0x7FFF;
            auto u16 = [&](size_t offset) { return uint16_t(bytes[at + offset] | bytes[at + offset + 1] << 8); };
            auto f32 = [&](size_t offset) {
                uint32_t bits = 0;
                for (int i = 3; i >= 0; --i) bits = bits << 8 | bytes[at + offset + size_t(i)];
                float value;
                std::memcpy(&value, &bits, 4);
                return value;
            };
            switch (id) {
            case 0: gNetCommands.WriteSelectUnit(u16(2)); break;
            case 1: gNetCommands.WriteDeselectUnit(u16(2)); break;
            case 2: gNetCommands.WriteClearUnitSelection(); break;
            case 37: gNetCommands.WriteMoveCommand(u16(2), f32(4), f32(8)); break;
            default: ADD_FAILURE() << "command " << id << " has no replay here"; return;
            }
            at += GetNetCommandSize(id);
        }
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        ASSERT_EQ(used - before, bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), p + before));
    }

    uint32_t m_Pass = 0;
    ChatRecorder m_Chat;
    std::vector<TurnRecord> m_Turns;
    std::vector<std::vector<uint32_t>> m_Draws;
    std::vector<Written> m_Written;
};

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
    int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (Unit* p : army) {
        int x = 0, y = 0;
        ASSERT_TRUE(Rasterizer::WorldToScreen(&p->m_Position, &x, &y));
        x0 = std::min(x0, int32_t(x)), x1 = std::max(x1, int32_t(x));
        y0 = std::min(y0, int32_t(y)), y1 = std::max(y1, int32_t(y));
    }
    x0 -= 12, y0 -= 12, x1 += 12, y1 += 12;
    platform::ScriptMouseMotion(x0, y0);
    platform::ScriptMouseButton(0, 1, 1, x0, y0);
    Step(20);
    platform::ScriptMouseMotion(x1, y1);
    Step(20);
    platform::ScriptMouseButton(0, 0, 1, x1, y1);
    Act();
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), uint32_t(army.size()));
    platform::ScriptMouseMotion(x1 + 60, (y0 + y1) / 2);
    Step(20);
    platform::ScriptMouseButton(2, 1, 1, x1 + 60, (y0 + y1) / 2);
    platform::ScriptMouseButton(2, 0, 1, x1 + 60, (y0 + y1) / 2);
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

    // The game again with the interface left alone: the commands at the same game time, with
    // frames as recorded, closer (one shorter frame where a command is due) and none drawn (the
    // rasterizer down); and once without them, which must play apart.
    struct Variant {
        const char* name;
        uint32_t frameMs;
        int commands, drawn;
    };
    const Variant variants[] = {{"frames 20 ms apart", 20, 1, 1}, {"frames 10 ms apart", 10, 1, 1},
                                {"no frames drawn", 20, 1, 0},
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
        uint32_t elapsed = 0;
        for (uint32_t pass = 0; pass < 40000 && m_Turns.size() < kTurns; ++pass) {
            while (v.commands && next < written.size() && written[next].m_Pass * 20 == elapsed)
                WriteAgain(written[next++].m_Bytes);
            uint32_t step = v.frameMs;
            if (v.commands && next < written.size() && written[next].m_Pass * 20 - elapsed < step)
                step = written[next].m_Pass * 20 - elapsed;
            Step(step);
            elapsed += step;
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
