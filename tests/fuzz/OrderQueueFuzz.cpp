// Arbitrary bytes read as stored order queues, one after another, each loaded into a unit's
// queue that then takes a few set, queue, push, pop and clear calls made from the same bytes.
// Anything may be refused; nothing may read or write out of bounds, leak a node, or leave a
// queue without its base.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "units/OrderHandler.h"
#include "units/OrderManager.h"
#include "units/UnitOrderRecord.h"

#include <cstdint>
#include <cstdlib>

namespace {

int Follow(OrderNode*, int32_t newType, UnitOrder* pFollowUp, void*, const UnitOrder*) {
    if (newType != UnitOrders_Move) return 0;
    pFollowUp->m_Type = UnitOrders_FinishSwing;
    return 1;
}

void CheckQueue(const OrderHandler& handler) {
    const int32_t size = handler.GetSize();
    if (size < 1 || size > int32_t(kOrderHandlerCapacity)) std::abort();
    int32_t walked = 1;
    OrderNode* pNode = handler.GetBaseOrder();
    if (pNode->m_pPrev) std::abort();
    for (; pNode->m_pNext; pNode = pNode->m_pNext, ++walked)
        if (pNode->m_pNext->m_pPrev != pNode) std::abort();
    if (pNode != handler.GetCurrentOrder() || walked != size) std::abort();
}

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("orderqueuefuzz");
    return s_Scratch;
}

int SetUpOnce() {
    order_manager::BuildOrderManager();
    return gOrderManager.Init();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    if (!s_Ready) std::abort();
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    UnitOrder base{};
    base.m_Type = UnitOrders_Idle;
    base.m_Mode = kOrderModeNormal;
    size_t step = 0;
    for (int queue = 0; queue < 8; ++queue) {
        OrderHandler handler;
        if (!handler.Init(kOrderHandlerCapacity, base)) std::abort();
        handler.SetChangeCallback(Follow, nullptr);
        handler.SetPopCallback(Follow, nullptr);
        if (!LoadOrderQueue(file, handler)) break;
        CheckQueue(handler);
        for (int call = 0; call < 12 && step < size; ++call, ++step) {
            UnitOrder order{};
            order.m_Type = int32_t(data[step] % kUnitOrderTypeCount);
            if (order.m_Type == kInvalidUnitOrderType) order.m_Type = UnitOrders_Move;
            order.m_Params[0] = data[step] >> 6;
            switch ((data[step] >> 3) % 6) {
            case 0:
                handler.SetOrder(&order);
                break;
            case 1:
                handler.QueueOrder(&order);
                break;
            case 2:
                handler.PushOrder(&order, data[step] & 1);
                break;
            case 3:
                handler.PopOrder();
                break;
            case 4:
                handler.ClearOrders();
                break;
            default:
                (void)handler.GetOrderByIndex(data[step]);
                break;
            }
            CheckQueue(handler);
        }
    }
    if (gOrderManager.GetUsedCount() != 0) std::abort();
    return 0;
}
