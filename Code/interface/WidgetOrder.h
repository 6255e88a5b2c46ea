#pragma once
// The order of a screen's draw and input lists after controls were shown, hidden or moved: a
// shown control joins the end of its draw list, so a backdrop shown again would draw over (and
// take the clicks of) the buttons laid on it. A control's order number is its tab index, the
// layout's one order field (none counts as 0, as in the message dialog's depths); controls of
// equal order keep the order their layout lists them in.
#include "k_standard/K_List.h"

#include <cstdint>

class K_Screen;
class ScreenControl;

namespace WidgetList {
int32_t GetOrderNumber(const ScreenControl& control);
// Sorts the list in place by order number, ascending (1) or descending (0); controls of equal
// order in the screen's layout order (controls not on the screen after those that are). A list
// of fewer than 2 entries is left as it is.
void SortByOrder(K_List<ScreenControl*>& list, int ascending, const K_Screen& screen);
} // namespace WidgetList

// Both draw lists and the input list, descending.
void SortScreenWidgets(K_Screen* pScreen);
