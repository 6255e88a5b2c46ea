// Arbitrary bytes as the command areas of turn packets executed in the live demo skirmish
// (FuzzGame.h), whose soldiers carry gear and whose two watchtowers have their power full, while
// the game's turns run: the executors act on the real units, buildings, selections, gear and
// towers.
//
// The input is a run of packets: a byte with the sender (bits 0-1, players 0..3) and the game
// turns to play after the packet (bits 2-5), a length byte, and that many bytes of command area.
// In the area, a two-byte little-endian value 0xFEnn stands for the nn-th live id of the
// game (modulo their count): the two watchtowers, then the units carrying gear, then every other
// unit and building in list order, so that inputs can name them whatever ids the game hands
// out. Each input plays at most 40 turns; a game serves several inputs (FuzzGame.h).
//
// Nothing may crash or leak; a refused area reports why, and afterwards every unit in a
// replicated selection is live.
#include "FuzzGame.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "k_standard/K_Refusal.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "units/PlayerSelections.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kTurnsPerInput = 40;

std::vector<uint32_t> LiveIds() {
    std::vector<uint32_t> ids = fuzz_game::Towers();
    const std::vector<uint32_t> gear = fuzz_game::GearUnits();
    ids.insert(ids.end(), gear.begin(), gear.end());
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        if (std::find(gear.begin(), gear.end(), uint32_t(n->m_Data->GetHandle())) == gear.end())
            ids.push_back(uint32_t(n->m_Data->GetHandle()));
    for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const uint32_t id = uint32_t(n->m_Data->GetHandle());
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

void CheckSelections() {
    PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
    for (int player = 0; player < int(kSelectionPlayerCount); ++player) {
        K_List<Unit*>::Node* pCursor = nullptr;
        for (Unit* p = selections.GetFirstSelectedUnit(player, pCursor); p;
             p = selections.GetNextSelectedUnit(player, pCursor))
            if (GetUnitByHandle(p->GetHandle(), 0) != p) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_game::BeginInput();
    const std::vector<uint32_t> ids = LiveIds();
    std::vector<uint8_t> area;
    uint32_t turns = 0;
    size_t at = 0;
    while (at + 2 <= size && turns < kTurnsPerInput && fuzz_game::IsGameRunning()) {
        const int sender = data[at] & 3;
        const uint32_t after = (data[at] >> 2) & 15;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        at += 2;
        area.assign(data + at, data + at + length);
        at += length;
        for (size_t i = 0; i + 1 < area.size(); ++i)
            if (area[i + 1] == 0xFE) {
                const uint32_t id = ids[area[i] % ids.size()];
                area[i] = uint8_t(id);
                area[i + 1] = uint8_t(id >> 8);
                ++i;
            }
        gNetCommands.SetSender(sender);
        K_ClearLastRefusal();
        if (!gNetCommands.ExecuteCommandArea(area.data(), uint32_t(area.size()), "fuzz",
                                             int64_t(at - length)) &&
            K_GetLastRefusal().empty())
            std::abort();
        gNetCommands.SetSender(-1);
        CheckSelections();
        if (after) {
            fuzz_game::PlayTurns(after);
            turns += after;
            CheckSelections();
        }
    }
    return 0;
}
