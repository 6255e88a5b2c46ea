// Arbitrary bytes as a level script running in the live demo skirmish (FuzzGame.h): a script
// built into this program whose entry points read the input as calls of the script interface's
// members, any of them (the table is generated from the interface's declarations at build
// time), with arguments drawn from the input, while the game's turns run.
//
// The input is read in order by whichever entry point runs: Setup, each Event call (a few calls
// each), Skip and Abort. A call is a 16-bit word: 0xFF00 and above parks the script for that
// many tenths of a second of game time (the turns run meanwhile), anything else names a member
// (modulo the table's size) whose arguments follow. An argument is a selector byte and its
// value: raw 32-bit words and floats (NaN and infinities too), values that are special to the
// commands (players 10 and 0xFFFFFFFF, ids past 0xFFFF, 256, 40000 %), or ones that fit its
// parameter: the id of a live unit, building, object or magic object, a player, a place on the
// map, a level name or a name with separators. Each input plays at most 40 turns; a game serves
// several inputs (FuzzGame.h), the script and what it loaded being unloaded after each.
//
// Nothing may crash, leak, or break the one-runner rule of the script workers.
#include "FuzzGame.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The arguments of the calls, drawn from the input in order; past its end every draw is 0.
class ScriptCallArgs {
public:
    enum Hint { kAny, kUnit, kBuilding, kObject, kMagicObject, kPlayer, kWaypoint, kPosition,
                kSmall, kType };

    void Reset(const uint8_t* pData, size_t size) {
        m_pData = pData;
        m_Size = size;
        m_At = 0;
        m_Params.clear();
    }
    bool Empty() const { return m_At >= m_Size; }
    uint8_t Byte() { return m_At < m_Size ? m_pData[m_At++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t(Byte()) << (8 * i);
        return w;
    }

    unsigned int Uint(Hint hint) {
        static const uint32_t kSpecial[] = {0, 1, 5, 9, 10, 20, 100, 150, 256, 32767, 32768,
                                            40000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u,
                                            0xFFFFFFFFu};
        const uint8_t selector = Byte();
        switch (selector % 8) {
        case 0: return Word();
        case 1: return kSpecial[Byte() % (sizeof kSpecial / sizeof kSpecial[0])];
        case 2: return Byte();
        default: return Fitting(hint);
        }
    }
    int Int(Hint hint) { return int(Uint(hint)); }

    float Float(Hint hint) {
        static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), -1.0f, 0.0f,
                                         -0.0f, 1e30f, 1e-30f, 0.5f, 100.0f};
        const uint8_t selector = Byte();
        switch (selector % 6) {
        case 0: {
            const uint32_t bits = Word();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case 1: return kSpecial[Byte() % (sizeof kSpecial / sizeof kSpecial[0])];
        default:
            if (hint == kPosition) return float(Byte()) * 0.75f;
            return float(Byte()) / 16.0f;
        }
    }

    K_String String(Hint) {
        static const char* const kNames[] = {"", "..", "a/b", "a\\b", "Demo", "Demo.rnw",
                                             "Vovivu Intro", "Fuzz", "west_gate", "east_gate",
                                             "lake_shore", "camera_lake", "grove_alert", "1", "4",
                                             "Skirmish", "../Scripts/Fuzz", "%s%n%d"};
        K_String text;
        const uint8_t selector = Byte();
        if (selector % 3) {
            text.SetNarrow(kNames[Byte() % (sizeof kNames / sizeof kNames[0])]);
        } else {
            std::string raw;
            for (uint8_t n = Byte() % 40; n > 0; --n)
                if (const char c = char(Byte())) raw.push_back(c);
            text.SetNarrow(raw.c_str());
        }
        return text;
    }

    K_Color Color(Hint) { return K_Color(Float(kSmall), Float(kSmall), Float(kSmall), Float(kSmall)); }
    BSE_OPERATORS Operator(Hint) { return BSE_OPERATORS(int32_t(Byte() % 9) - 1); }

    // The ten values of a loaded script, or none; they live until the call has returned.
    unsigned int* Params(Hint) {
        if (Byte() % 3 == 0) return nullptr;
        m_Params.emplace_back(new unsigned int[10]);
        for (int i = 0; i < 10; ++i) m_Params.back()[i] = Uint(kAny);
        return m_Params.back().get();
    }
    void EndCall() { m_Params.clear(); }

private:
    // A value that fits the parameter: mostly the ids of what the game holds now.
    uint32_t Fitting(Hint hint) {
        const uint8_t n = Byte();
        switch (hint) {
        case kUnit: {
            auto* node = gUnitManager.GetActiveList().GetHeadNode();
            for (uint32_t i = 0; node && i < n % 64u; ++i) node = node->m_pNext;
            return node ? uint32_t(node->m_Data->GetHandle()) : n;
        }
        case kBuilding: {
            auto* node = gBuildingManager.GetActiveList().GetHeadNode();
            for (uint32_t i = 0; node && i < n % 32u; ++i) node = node->m_pNext;
            return node ? uint32_t(node->m_Data->GetHandle()) : n;
        }
        case kObject: {
            K_List<Object*>::Node* cursor = nullptr;
            Object* p = gObjectManager.FirstObject(cursor);
            for (uint32_t i = 0; p && i < n % 64u; ++i) p = gObjectManager.NextObject(cursor);
            return p ? uint32_t(p->GetHandle()) : n;
        }
        case kMagicObject: {
            auto* node = gMagicObjectManager.GetActiveList().GetHeadNode();
            for (uint32_t i = 0; node && i < n % 16u; ++i) node = node->m_pNext;
            return node ? uint32_t(node->m_Data->GetHandle()) : n;
        }
        case kPlayer: return n % 12u;
        case kWaypoint: return n % 8u;
        case kType: return n % 140u;
        default: return n;
        }
    }

    const uint8_t* m_pData = nullptr;
    size_t m_Size = 0;
    size_t m_At = 0;
    std::vector<std::unique_ptr<unsigned int[]>> m_Params;
};

struct ScriptMemberCall {
    const char* m_Name;
    void (*m_Call)(RiziruScriptInterface& s, ScriptCallArgs& a);
};

#include "ScriptMemberCalls.inc"

ScriptCallArgs s_Args;

// Up to `count` calls from the input; parks between them when the input says so and may.
void RunCalls(RiziruScriptInterface* pInterface, uint32_t count, int mayWait) {
    for (uint32_t i = 0; i < count && !s_Args.Empty(); ++i) {
        const uint32_t word = uint32_t(s_Args.Byte()) | uint32_t(s_Args.Byte()) << 8;
        if (word >= 0xFF00) {
            if (mayWait) pInterface->WaitGameTime(float(word - 0xFF00 + 1) * 0.1f);
            continue;
        }
        kScriptMemberCalls[word % kScriptMemberCallCount].m_Call(*pInterface, s_Args);
        s_Args.EndCall();
    }
}

void FuzzSetup(RiziruScriptInterface* pInterface) {
    RunCalls(pInterface, 0xFFFFFFFFu, 1);
}
void FuzzEvent(RiziruScriptInterface* pInterface, BSEvent, uint32_t, uint32_t) {
    RunCalls(pInterface, 4, 1);
}
void FuzzSkip(RiziruScriptInterface* pInterface) {
    RunCalls(pInterface, 2, 1);
}
void FuzzAbort(RiziruScriptInterface* pInterface) {
    RunCalls(pInterface, 4, 0);
}

constexpr uint32_t kTurnsPerInput = 40;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_game::BeginInput();
    s_Args.Reset(data, size);
    // The script runs without a library: its entry points are the ones above.
    gRiziruScriptManager.SetEntrylessScripts(1);
    if (!gRiziruScriptManager.LoadScript(K_String("Fuzz"), nullptr, 0)) std::abort();
    RiziruScriptInterface* pScript = gRiziruScriptManager.GetFirstScript();
    pScript->SetSetupFunction(&FuzzSetup);
    pScript->SetEventFunction(&FuzzEvent);
    pScript->SetSkipFunction(&FuzzSkip);
    pScript->SetAbortFunction(&FuzzAbort);
    pScript->CallSetup();
    for (uint32_t turn = 0; turn < kTurnsPerInput && fuzz_game::IsGameRunning(); ++turn) {
        fuzz_game::PlayTurns(1);
        if (s_Args.Empty() && !gScriptThreadPool.GetWaitingCount()) break;
    }
    // The scripts go (their Abort calls read on); the game may serve the next input.
    gRiziruScriptManager.UnloadAll();
    gScriptThreadPool.ReleaseAll();
    gRiziruScriptManager.SetEntrylessScripts(0);
    if (gScriptThreadPool.GetRunnerFaults()) std::abort();
    s_Args.Reset(nullptr, 0);
    return 0;
}
