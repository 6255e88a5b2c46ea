// One turn of a game as the sync check sees it, unit by unit (by handle) and building by
// building, with the list orders the turn walks and each random stream's draws: a saved game
// loaded and played on is compared with the unsaved one turn by turn, and a word the load loses
// shows as the first turn, unit and image word that differ.
#pragma once

#include "buildings/BuildingManager.h"
#include "k_standard/K_List.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderSyncRecord.h"
#include "units/UnitSyncImage.h"
#include "world/GameGlobals.h"
#include "world/PathingGroup.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace save_turn_image {

struct TurnImage {
    std::map<uint32_t, std::vector<uint8_t>> m_Units; // image bytes, order records' checksum, group
    std::vector<uint32_t> m_UnitOrder;
    std::map<uint32_t, std::string> m_Notes;
    uint32_t m_Buildings = 0;
    std::vector<uint32_t> m_Draws;
    std::vector<uint32_t> m_Groups; // the active groups by their first members
};

inline void PutWord(std::vector<uint8_t>& bytes, uint32_t word) {
    for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(word >> (8 * k)));
}

inline TurnImage CaptureTurn() {
    TurnImage t;
    UnitSyncImage image;
    UnitOrderSyncRecord record;
    for (K_List<Unit*>::Node* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        Unit& u = *p->m_Data;
        u.BuildSyncImage(image);
        std::vector<uint8_t> bytes(image.GetBytes(), image.GetBytes() + kUnitSyncImageBytes);
        uint32_t orders = 0;
        std::ostringstream n;
        n << "type " << u.m_Type << " player " << u.m_Player << " orders";
        for (uint32_t i = 0; i < u.GetOrderCount(); ++i) {
            const OrderNode* pNode = u.m_OrderHandler.GetOrderByIndex(i);
            if (!pNode) break;
            record.Set(pNode->m_Order);
            orders = record.Checksum(orders);
            n << " " << pNode->m_Order.m_Type << "(";
            for (int k = 0; k < 4; ++k) n << pNode->m_Order.m_Params[k] << ",";
            n << ")";
        }
        PutWord(bytes, orders);
        const PathingGroup* pGroup = u.GetPathingGroup();
        // The group by its first member: its pool place is no part of the game's state.
        const uint32_t group = pGroup && pGroup->m_Members.GetHeadNode() ? pGroup->m_Members.GetHeadNode()->m_Data : 0u;
        PutWord(bytes, group);
        n << " at " << u.m_Position.x << "," << u.m_Position.y << " group " << group << " party " << u.m_WarParty
          << " path " << (u.m_pPath ? 1 : 0);
        t.m_Units[u.GetHandle()] = bytes;
        t.m_Notes[u.GetHandle()] = n.str();
        t.m_UnitOrder.push_back(u.GetHandle());
    }
    t.m_Buildings = gBuildingManager.ComputeSyncChecksum(0);
    for (K_Random* r : {&gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                        &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand})
        t.m_Draws.push_back(r->GetDrawCount());
    for (auto* p = gPathingGroupManager.GetActiveGroups().GetHeadNode(); p; p = p->m_pNext)
        t.m_Groups.push_back(p->m_Data->m_Members.GetHeadNode() ? p->m_Data->m_Members.GetHeadNode()->m_Data : 0u);
    return t;
}

// Empty when the turns are alike; else what differs, unit words by their place in the image.
inline std::string Differ(const TurnImage& a, const TurnImage& b) {
    std::ostringstream out;
    for (const auto& [handle, bytes] : a.m_Units) {
        auto it = b.m_Units.find(handle);
        if (it == b.m_Units.end()) {
            out << "unit " << handle << " missing after load; ";
            continue;
        }
        if (bytes != it->second) out << "[" << a.m_Notes.at(handle) << " | " << b.m_Notes.at(handle) << "] ";
        for (size_t i = 0; i < bytes.size(); i += 4)
            if (std::memcmp(&bytes[i], &it->second[i], 4) != 0) {
                uint32_t x = 0, y = 0;
                std::memcpy(&x, &bytes[i], 4);
                std::memcpy(&y, &it->second[i], 4);
                out << "unit " << handle << " word " << (i / 4 + 1) << " " << std::hex << x << " vs " << y
                    << std::dec << "; ";
            }
    }
    for (const auto& [handle, bytes] : b.m_Units)
        if (!a.m_Units.count(handle)) out << "unit " << handle << " only after load; ";
    if (a.m_UnitOrder != b.m_UnitOrder) out << "unit list order; ";
    if (a.m_Buildings != b.m_Buildings) out << "buildings; ";
    for (size_t i = 0; i < a.m_Draws.size(); ++i)
        if (a.m_Draws[i] != b.m_Draws[i])
            out << "stream " << i << " draws " << a.m_Draws[i] << " vs " << b.m_Draws[i] << "; ";
    if (a.m_Groups != b.m_Groups) out << "group list; ";
    return out.str();
}

} // namespace save_turn_image
