// The order pool against a plain model of its two lists: random takes, frees (of used nodes,
// of nodes already free, of addresses that are no node of the pool) and releases must hand out
// the same nodes in the same order and keep the same counts.
#include "units/OrderManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>
#include <random>
#include <vector>

namespace {

// The pool as a used list and a free list of node numbers, walked from the head.
struct PoolModel {
    std::deque<uint32_t> free;
    std::list<uint32_t> used;
    std::vector<std::list<uint32_t>::iterator> place;
    std::vector<int> inUse;
    PoolModel() : place(kOrderManagerNodeCount), inUse(kOrderManagerNodeCount, 0) {
        for (uint32_t i = 0; i < kOrderManagerNodeCount; ++i) free.push_back(i);
    }
    int Take(uint32_t& node) {
        if (free.empty()) return 0;
        node = free.front();
        free.pop_front();
        place[node] = used.insert(used.end(), node);
        inUse[node] = 1;
        return 1;
    }
    void Give(uint32_t node) {
        if (!inUse[node]) return;
        inUse[node] = 0;
        used.erase(place[node]);
        free.push_back(node);
    }
    void ReleaseAll() {
        while (!used.empty()) Give(used.front());
    }
};

class OrderPool : public ::testing::Test {
protected:
    void SetUp() override {
        order_manager::BuildOrderManager();
        ASSERT_EQ(gOrderManager.Init(), 1);
    }
    void TearDown() override { order_manager::DestroyOrderManager(); }
};

TEST_F(OrderPool, RandomTakesAndFreesMatchTheListModel) {
    OrderNode* pFirst = gOrderManager.AllocOrder();
    ASSERT_NE(pFirst, nullptr);
    gOrderManager.FreeOrder(pFirst);
    PoolModel model;
    model.free.pop_front();
    model.free.push_back(0);
    OrderNode outside{};
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<OrderNode*> held;
        for (int step = 0; step < 40000; ++step) {
            const uint32_t roll = random() % 100;
            if (roll < 55) { // take (runs the pool dry now and then)
                uint32_t expected = 0;
                const int any = model.Take(expected);
                OrderNode* pNode = gOrderManager.AllocOrder();
                ASSERT_EQ(pNode != nullptr, any != 0) << "step " << step;
                if (!pNode) continue;
                ASSERT_EQ(pNode, pFirst + expected) << "step " << step;
                pNode->m_Order.m_Type = int32_t(step);
                held.push_back(pNode);
            } else if (roll < 95 && !held.empty()) { // give one back, perhaps a second time
                const size_t at = random() % held.size();
                OrderNode* pNode = held[at];
                if (random() % 8) {
                    held[at] = held.back();
                    held.pop_back();
                }
                const int wasUsed = model.inUse[size_t(pNode - pFirst)];
                model.Give(uint32_t(pNode - pFirst));
                gOrderManager.FreeOrder(pNode);
                if (wasUsed) {
                    ASSERT_EQ(pNode->m_Order.m_Type, 0) << "step " << step;
                }
            } else if (roll < 99) { // no node of the pool
                gOrderManager.FreeOrder(random() % 2 ? nullptr : &outside);
            } else if (random() % 20 == 0) {
                model.ReleaseAll();
                gOrderManager.ReleaseAll();
                held.clear();
            }
            ASSERT_EQ(gOrderManager.GetUsedCount(), model.used.size()) << "step " << step;
            ASSERT_EQ(gOrderManager.GetFreeCount(), model.free.size()) << "step " << step;
        }
        model.ReleaseAll();
        gOrderManager.ReleaseAll();
    }
}

} // namespace
