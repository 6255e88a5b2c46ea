// The replay fixture: a demo skirmish whose interface-written commands are recorded where they
// were written (the frame pass), and written again through the command writers in a game with
// the interface left alone; each turn's sync value and the draws of every game stream compared.
// Shared by the mouse interface's and the console's replay tests.
#pragma once
#include "SkirmishFixture.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "interface/ChatCommands.h"
#include "interface/Console.h"
#include "interface/InterfaceMouse.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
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

// Commands the interface wrote: after how many frame passes, and while which net turn was the
// last one sent (the commands leave in the packet after it, whenever the frames fall).
struct Written {
    uint32_t m_Pass;
    int m_SentNetTurn;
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
        if (used > before)
            m_Written.push_back({m_Pass, gGameSession.GetSentNetTurn(), std::vector<uint8_t>(p + before, p + used)});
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
            case 14: gNetCommands.WriteStopCommand(); break;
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

    // A drag box round the units' pixels (12 pixels wider each way), the mouse left at its far
    // corner; what the interface wrote is recorded.
    void DragSelect(const std::vector<Unit*>& units, int32_t* pRight, int32_t* pMiddleY) {
        int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        for (Unit* p : units) {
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
        *pRight = x1;
        *pMiddleY = (y0 + y1) / 2;
    }

    uint32_t m_Pass = 0;
    ChatRecorder m_Chat;
    std::vector<TurnRecord> m_Turns;
    std::vector<std::vector<uint32_t>> m_Draws;
    std::vector<Written> m_Written;
};

} // namespace interface_replay_test
