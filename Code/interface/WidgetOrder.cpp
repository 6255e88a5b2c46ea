// The order of a screen's draw and input lists.
#include "interface/WidgetOrder.h"

#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace WidgetList {

// Reorders a screen's draw and input lists without adding or removing nodes. SortScreenWidgets
// passes the lists to SortByOrder, which pairs each control with its order number and its place in
// m_All, sorts the pairs and writes the controls back. A tab index of -1 counts as 0, so it ties
// with a real 0 and the place decides.
int32_t GetOrderNumber(const ScreenControl& control) {
    return control.m_TabIndex < 0 ? 0 : control.m_TabIndex;
}

void SortByOrder(K_List<ScreenControl*>& list, int ascending, const K_Screen& screen) {
    if (list.GetCount() < 2) return;
    std::unordered_map<const ScreenControl*, uint32_t> place;
    uint32_t index = 0;
    // After this loop index is the node count, a place behind every control of the screen;
    // controls not found in m_All get it.
    for (auto* node = screen.m_All.GetHeadNode(); node; node = node->m_pNext) place.emplace(node->m_Data, index++);
    struct Entry {
        int32_t order;
        uint32_t place;
        ScreenControl* pControl;
    };
    std::vector<Entry> entries;
    entries.reserve(list.GetCount());
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) {
        const auto found = place.find(node->m_Data);
        entries.push_back({node->m_Data ? GetOrderNumber(*node->m_Data) : 0,
                           found == place.end() ? index : found->second, node->m_Data});
    }
    // The layout's order breaks ties whatever the direction, so equal controls never swap.
    std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
        if (a.order != b.order) return ascending ? a.order < b.order : a.order > b.order;
        return a.place < b.place;
    });
    size_t i = 0;
    // Only the nodes' data changes, and there is one entry per node, so i stays in range.
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) node->m_Data = entries[i++].pControl;
}

} // namespace WidgetList

void SortScreenWidgets(K_Screen* pScreen) {
    if (!pScreen) return;
    WidgetList::SortByOrder(pScreen->m_Draw2D, 0, *pScreen);
    WidgetList::SortByOrder(pScreen->m_Draw3D, 0, *pScreen);
    WidgetList::SortByOrder(pScreen->m_Input, 0, *pScreen);
}
