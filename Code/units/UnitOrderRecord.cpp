#include "units/UnitOrderRecord.h"

#include "units/OrderHandler.h"
#include "world/RecordRefusal.h"

#include "k_standard/K_File.h"

namespace order_record {

void PutWord(uint8_t* p, int32_t value) {
    const uint32_t v = uint32_t(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int32_t GetWord(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

constexpr uint32_t kFirstParamWord = 5;

} // namespace order_record

void WriteUnitOrderBytes(const UnitOrder& order, uint8_t* pBytes) {
    using namespace order_record;
    const int32_t header[5] = {order.m_Type, order.m_Mode, order.m_Commanded, order.m_CommandValue,
                               order.m_Held};
    for (uint32_t i = 0; i < 5; ++i) PutWord(pBytes + 4 * i, header[i]);
    for (uint32_t i = 0; i < kUnitOrderParams; ++i)
        PutWord(pBytes + 4 * (kFirstParamWord + i), order.m_Params[i]);
}

void ReadUnitOrderBytes(const uint8_t* pBytes, UnitOrder& order) {
    using namespace order_record;
    order.m_Type = GetWord(pBytes);
    order.m_Mode = GetWord(pBytes + 4);
    order.m_Commanded = GetWord(pBytes + 8);
    order.m_CommandValue = GetWord(pBytes + 12);
    order.m_Held = GetWord(pBytes + 16);
    for (uint32_t i = 0; i < kUnitOrderParams; ++i)
        order.m_Params[i] = GetWord(pBytes + 4 * (kFirstParamWord + i));
}

UnitOrder ToStoredOrder(const UnitOrder& order) {
    UnitOrder stored = order;
    // P7 keeps the in-memory word (the slot plus one, 0 for none): never 0 for a test, it tells
    // a reader that P9 counts by the registry's present numbers.
    if (order.m_Type == UnitOrders_Move) stored.m_Params[kMoveStoredSlotParam] = GetMoveArrivalSlot(order);
    return stored;
}

int32_t SlotOfEarlierNumbering(int32_t slot) {
    // Files this program wrote before the registry took its present numbers held 0 for the
    // rice-field test, 2 for the dropped-load test, 3 for the building-place test and 4 for
    // the entrance test.
    switch (slot) {
    case 0: return kWaterRiceArrivalSlot;
    case 2: return kLoadGoneArrivalSlot;
    case 3: return kPlaceBuildingArrivalSlot;
    case 4: return kNearEntranceArrivalSlot;
    default: return slot;
    }
}

UnitOrder FromStoredOrder(const UnitOrder& stored) {
    UnitOrder order = stored;
    // Whatever a stored P7 holds (an old address in files of the 32-bit program, the slot plus
    // one in this program's) is not used: the slot in P9 names the test. A test's slot beside a
    // P7 of 0 marks a file of the earlier numbering.
    if (stored.m_Type == UnitOrders_Move) {
        int32_t slot = stored.m_Params[kMoveStoredSlotParam];
        if (slot >= 0 && stored.m_Params[kMoveArrivalParam] == 0) slot = SlotOfEarlierNumbering(slot);
        SetMoveArrivalSlot(order, slot);
    }
    return order;
}

int WriteStoredOrderQueue(K_File& file, const UnitOrder* pOrders, uint32_t count) {
    uint8_t bytes[4 + kMaxStoredOrders * kUnitOrderBytes];
    if (count > kMaxStoredOrders) return 0;
    order_record::PutWord(bytes, int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
        WriteUnitOrderBytes(pOrders[i], bytes + 4 + i * kUnitOrderBytes);
    return file.Write(bytes, 4 + count * kUnitOrderBytes, 1);
}

int ReadStoredOrderQueue(K_File& file, UnitOrder* pOrders, uint32_t& count) {
    using namespace order_record;
    count = 0;
    const int64_t countAt = file.Tell();
    uint8_t word[4];
    if (!ReadRecordField(file, word, 4, "order count")) return 0;
    const int32_t stored = GetWord(word);
    if (stored < 1 || stored > int32_t(kMaxStoredOrders)) {
        ReportRecordRefusal(file, "order count is not 1 to 10", countAt);
        return 0;
    }
    for (int32_t i = 0; i < stored; ++i) {
        const int64_t at = file.Tell();
        uint8_t bytes[kUnitOrderBytes];
        if (!ReadRecordField(file, bytes, kUnitOrderBytes, "order record")) return 0;
        UnitOrder& order = pOrders[i];
        ReadUnitOrderBytes(bytes, order);
        if (!IsValidOrderType(order.m_Type)) {
            ReportRecordRefusal(file, "order type is not 0 to 50 or is 33", at);
            return 0;
        }
        const int32_t slot = order.m_Params[kMoveStoredSlotParam];
        if (order.m_Type == UnitOrders_Move && (slot < -1 || slot >= kArrivalCallbackCount)) {
            ReportRecordRefusal(file, "move arrival slot is not -1 to 6",
                                at + 4 * (kFirstParamWord + kMoveStoredSlotParam));
            return 0;
        }
    }
    count = uint32_t(stored);
    return 1;
}

int SaveOrderQueue(K_File& file, const OrderHandler& handler) {
    UnitOrder stored[kMaxStoredOrders];
    uint32_t count = 0;
    for (OrderNode* pNode = handler.GetBaseOrder(); pNode && count < kMaxStoredOrders;
         pNode = pNode->m_pNext)
        stored[count++] = ToStoredOrder(pNode->m_Order);
    return WriteStoredOrderQueue(file, stored, count);
}

int LoadOrderQueue(K_File& file, OrderHandler& handler) {
    const int64_t start = file.Tell();
    UnitOrder orders[kMaxStoredOrders];
    uint32_t count = 0;
    if (!ReadStoredOrderQueue(file, orders, count)) return 0;
    for (uint32_t i = 0; i < count; ++i) orders[i] = FromStoredOrder(orders[i]);
    if (handler.LoadOrders(orders, count, kOrderHandlerCapacity)) return 1;
    ReportRecordRefusal(file, "no free order nodes for the queue", start);
    return 0;
}
