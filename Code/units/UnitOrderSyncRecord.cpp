/*
 * Reduces an order to a fixed set of bytes that a checksum or a log record can take in. Set asks
 * GetSyncedParams which parameter words count for the order's type, rebuilds m_Order from them and
 * serialises it into m_Bytes. Checksum and WriteToLog read only m_Bytes, so Set has to come first
 * and both speak of the order it was last given.
 */
#include "units/UnitOrderSyncRecord.h"

#include "units/UnitOrderRecord.h"
#include "world/GameLog.h"
#include "world/SyncChecksum.h"

#include <cstring>

UnitOrderSyncRecord::UnitOrderSyncRecord() : m_Order{}, m_Bytes{} {}

UnitOrderSyncRecord::~UnitOrderSyncRecord() = default;

uint32_t UnitOrderSyncRecord::GetSyncedParams(int32_t type) {
    switch (type) {
    case UnitOrders_Move:
        return 0x7F; // P0-P6: never P7 and P8, the arrival test and its context
    case UnitOrders_Attack:
    case UnitOrders_CastSpell:
        return 0x3F; // P0-P5
    case UnitOrders_Guard:
        return 0x0F; // P0-P3
    case UnitOrders_Mount:
    case UnitOrders_ExtinguishFire:
    case UnitOrders_Repair:
    case UnitOrders_HelpBuild:
    case UnitOrders_PushBoulder:
    case UnitOrders_Train:
    case UnitOrders_FreeCaptive:
        return 0x01; // P0
    case UnitOrders_HarvestRice:
    case UnitOrders_PeasantAI_GatherWater:
    case UnitOrders_LeadHorse:
    case UnitOrders_PeasantAI_WaterRice:
    case UnitOrders_TeleportWatchtower:
        return 0x07; // P0-P2
    case UnitOrders_PlaceBuilding:
        return 0x3FFF; // all fourteen
    case UnitOrders_HorseLife:
    case UnitOrders_StoreRice:
    case UnitOrders_StoreWater:
    case UnitOrders_EnterStable:
    case UnitOrders_EnterToTrain:
    case UnitOrders_RiziruGear:
    case UnitOrders_PickUpLoad:
    case UnitOrders_EnterWatchtower:
    case UnitOrders_LeaveWatchtower:
    case UnitOrders_AnimalLife:
    case UnitOrders_CreatureLife:
        return 0x03; // P0-P1
    // A type without a case is still compared by its five header words, but a difference in its
    // parameters goes unnoticed.
    default:
        return 0;
    }
}

void UnitOrderSyncRecord::Set(const UnitOrder& order) {
    const uint32_t synced = GetSyncedParams(order.m_Type);
    // The record is reused from order to order, so without this clearing a parameter of the
    // previous order would stay in words the new type leaves out.
    m_Order = UnitOrder{};
    m_Order.m_Type = order.m_Type;
    m_Order.m_Mode = order.m_Mode;
    m_Order.m_Commanded = order.m_Commanded;
    m_Order.m_CommandValue = order.m_CommandValue;
    m_Order.m_Held = order.m_Held;
    // A guard order's mask 0x0F lets P0 to P3 through, which fill bytes 20 to 35; bytes 36 to 75
    // stay zero.
    for (uint32_t i = 0; i < kUnitOrderParams; ++i)
        if (synced & (1u << i)) m_Order.m_Params[i] = order.m_Params[i];
    WriteUnitOrderBytes(m_Order, m_Bytes);
}

void UnitOrderSyncRecord::WriteToLog() const {
    Log::WriteDataRecord(kOrderLogRecordKind, m_Bytes, kUnitOrderBytes);
}

uint32_t UnitOrderSyncRecord::Checksum(uint32_t seed) const {
    return ComputeSyncChecksum(m_Bytes, kUnitOrderBytes, seed);
}
