// A scripted game of about 300 units of two players, run again under other local state: the
// unit checksum of every turn and the logged unit and order records must not change.
#include "UnitTestWorld.h"
#include "units/UnitSyncImage.h"

#include <random>
#include <sstream>

namespace unit_determinism_test {

using namespace unit_test_world;

// What differs between peers or runs without being simulation state.
struct LocalState {
    const char* name;
    int framesPerTurn; // -1: a random number of frames (0..4) per turn
    int inView;        // 0 none, 1 all, 2 random
    int localSelection;
    int localPlayer;
    int sound; // 1: the presentation plays (records) sounds and speech; 0: sound is off
};

struct GameRecord {
    std::vector<uint32_t> checksums; // one per turn
    // (turn, kind, bytes) of every record the sync dumps wrote
    struct Record {
        int turn;
        uint32_t kind;
        std::vector<uint8_t> bytes;
    };
    std::vector<Record> records;
};

class LocalPlayerSeam : public TestPlayers {
public:
    int GetLocalPlayer() override { return m_Local; }
    int m_Local = 0;
};

// Sound on: the stops and the speech of the units are heard (counted here).
class HeardUnitSounds : public UnitPresentation {
public:
    void StopSounds(Unit*) override { ++m_Calls; }
    int m_Calls = 0;
};
class HeardSpeech : public CombatPresentation {
public:
    void PlaySpeech(Unit*, int32_t) override { ++m_Calls; }
    void PlayHit(Unit*, int32_t, const K_Vector3&) override { ++m_Calls; }
    int m_Calls = 0;
};

class UnitDeterminism : public UnitWorld {
protected:
    GameRecord Play(const LocalState& local) {
        gUnitManager.Reset();
        gOrderManager.ReleaseAll();
        SeedRandomStreams(2026);
        m_Now = 0;
        gGameTimer.Start(0, GameTimer::kTurnStep);
        Log::Clear();
        Log::SetRecording(1);
        m_LocalPlayers.m_Local = local.localPlayer;
        gWorldSeams.m_pPlayers = &m_LocalPlayers;
        UnitPresentation* pQuietUnits = gUnitSeams.m_pPresentation;
        CombatPresentation* pQuietCombat = gCombatSeams.m_pPresentation;
        if (local.sound) {
            gUnitSeams.m_pPresentation = &m_UnitSounds;
            gCombatSeams.m_pPresentation = &m_Speech;
        }

        std::mt19937 script(42);        // the scripted commands: the same in every run
        std::mt19937 localRandom(1234); // local noise: frames, views, selections
        const int32_t kTypes[] = {1, 30, 85, 5, 24, 81, 82, 55};
        auto make = [&](int player) {
            Unit* pUnit = Create(kTypes[script() % 8], player, 5.0f + float(script() % 90),
                                 5.0f + float(script() % 90));
            if (!pUnit) return;
            pUnit->FaceDirection(K_Vector3(float(int(script() % 21) - 10), float(int(script() % 21) - 10), 0.0f), 0);
            if (script() % 2) pUnit->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
        };
        for (int i = 0; i < 300; ++i) make(i % 2);

        GameRecord record;
        for (int turn = 1; turn <= 90; ++turn) {
            // Local state between turns.
            int frames = local.framesPerTurn >= 0 ? local.framesPerTurn : int(localRandom() % 5);
            for (int f = 1; f <= frames; ++f) {
                const uint32_t frameTime = gGameTimer.GetGameTime() + uint32_t(f * 100 / (frames + 1));
                for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
                    p->m_Data->m_Model.UpdateDisplay(frameTime);
                    p->m_Data->m_Displacement.TakeForDrawing(frameTime);
                }
            }
            for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
                Unit* u = p->m_Data;
                u->m_InView = local.inView == 2 ? int(localRandom() % 2) : local.inView;
                if (local.localSelection) u->m_Selected = int(localRandom() % 2);
            }

            // The script's commands of this turn.
            std::vector<Unit*> active;
            for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
                active.push_back(p->m_Data);
            for (int c = 0; c < 6 && !active.empty(); ++c) {
                Unit* u = active[script() % active.size()];
                UnitOrder order{};
                order.m_Mode = 1;
                switch (script() % 9) {
                case 0: order.m_Type = UnitOrders_Stop; order.m_Mode = 2; u->SetOrder(&order); break;
                case 1: order.m_Type = UnitOrders_Guard; order.m_Mode = 3; u->QueueOrder(&order); break;
                case 2: order.m_Type = UnitOrders_Animate; u->PushOrder(&order, 0); break;
                case 3: u->PopOrder(); break;
                case 4: u->ClearOrders(); break;
                case 5: u->ChangeType(kTypes[script() % 3], -1); break;
                case 6: gUnitManager.SetUnitPlayer(u, int32_t(script() % 2)); break;
                case 7: gUnitManager.FreeUnit(u); active.clear(); break;
                case 8: make(int(script() % 2)); break;
                }
            }
            Turn();
            record.checksums.push_back(gUnitManager.ComputeSyncValue(0));
            if (turn % 3 == 0) {
                const uint32_t before = Log::GetRecordCount();
                gUnitManager.ComputeSyncValue(1);
                for (uint32_t i = before; i < Log::GetRecordCount(); ++i) {
                    uint32_t kind, length;
                    const uint8_t* p = Log::GetRecord(i, &kind, &length);
                    record.records.push_back({turn, kind, std::vector<uint8_t>(p, p + length)});
                }
            }
        }
        Log::SetRecording(0);
        gWorldSeams.m_pPlayers = &m_Players;
        gUnitSeams.m_pPresentation = pQuietUnits;
        gCombatSeams.m_pPresentation = pQuietCombat;
        return record;
    }

    // Empty when equal; else the first difference by turn, unit handle and record word.
    static std::string FirstDifference(const GameRecord& a, const GameRecord& b) {
        std::ostringstream out;
        uint32_t handle = 0;
        for (size_t i = 0; i < a.records.size() && i < b.records.size(); ++i) {
            const auto& ra = a.records[i];
            const auto& rb = b.records[i];
            if (ra.kind == 0 && ra.bytes.size() >= 2) handle = ra.bytes[0] | ra.bytes[1] << 8;
            if (ra.turn != rb.turn || ra.kind != rb.kind || ra.bytes.size() != rb.bytes.size()) {
                out << "turn " << ra.turn << " unit " << handle << ": record " << i << " differs in kind or size";
                return out.str();
            }
            for (size_t w = 0; w < ra.bytes.size() / 4; ++w) {
                if (std::memcmp(&ra.bytes[4 * w], &rb.bytes[4 * w], 4) != 0) {
                    out << "turn " << ra.turn << " unit " << handle << ": "
                        << (ra.kind == 0 ? "image" : "order") << " word " << w + 1;
                    return out.str();
                }
            }
        }
        if (a.records.size() != b.records.size()) return "record counts differ";
        for (size_t t = 0; t < a.checksums.size() && t < b.checksums.size(); ++t)
            if (a.checksums[t] != b.checksums[t]) {
                out << "turn " << t + 1 << ": unit checksum differs";
                return out.str();
            }
        return a.checksums.size() == b.checksums.size() ? "" : "turn counts differ";
    }

    LocalPlayerSeam m_LocalPlayers;
    HeardUnitSounds m_UnitSounds;
    HeardSpeech m_Speech;
};

TEST_F(UnitDeterminism, LocalStateNeverReachesTheSimulation) {
    const LocalState kPlain = {"plain", 0, 0, 0, 0, 1};
    const GameRecord reference = Play(kPlain);
    ASSERT_EQ(reference.checksums.size(), 90u);
    EXPECT_GT(m_UnitSounds.m_Calls, 0); // with sound on, the freed units' sounds were stopped
    size_t images = 0;
    for (const auto& r : reference.records) images += r.kind == 0 ? 1 : 0;
    EXPECT_GT(images, 30u * 250u);
    const LocalState kOthers[] = {
        {"again", 0, 0, 0, 0, 1},
        {"one frame a turn, all in view", 1, 1, 0, 0, 1},
        {"random frames, random views, a local selection", -1, 2, 1, 0, 1},
        {"four frames, another local player", 4, 0, 1, 1, 1},
        {"sound off", 0, 0, 0, 0, 0},
    };
    for (const LocalState& local : kOthers) {
        SCOPED_TRACE(local.name);
        EXPECT_EQ(FirstDifference(reference, Play(local)), "");
    }
}

// The comparison names where a run went apart.
TEST(UnitDeterminismReport, NamesTurnUnitAndWord) {
    GameRecord a;
    a.checksums = {1, 2};
    a.records.push_back({3, 0, std::vector<uint8_t>(1108, 0)});
    a.records[0].bytes[0] = 0x05;
    a.records[0].bytes[1] = 0x40;
    a.records.push_back({3, 4, std::vector<uint8_t>(76, 0)});
    GameRecord b = a;
    b.records[0].bytes[4 * 25] = 1; // word 26
    struct Probe : UnitDeterminism {
        static std::string Diff(const GameRecord& x, const GameRecord& y) { return FirstDifference(x, y); }
    };
    EXPECT_EQ(Probe::Diff(a, b), "turn 3 unit 16389: image word 26");
    b = a;
    b.records[1].bytes[8] = 1;
    EXPECT_EQ(Probe::Diff(a, b), "turn 3 unit 16389: order word 3");
    b = a;
    b.checksums[1] = 7;
    EXPECT_EQ(Probe::Diff(a, b), "turn 2: unit checksum differs");
}

} // namespace unit_determinism_test
