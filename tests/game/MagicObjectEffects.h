// The demo level's magic objects in a fixed order, and the effects they ask the world's
// presentation hook for, for the tests of their set-up in a started and in a loaded game.
#pragma once

#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace skirmish_test {

namespace magic_object_effects {

// The effects asked for, passed on to the hook that was installed.
class EffectRequests : public WorldRenderSeam {
public:
    Effect* CreateEffect(int32_t id, Effect** ppOwnerSlot) override {
        m_Ids.push_back(id);
        return m_pNext->CreateEffect(id, ppOwnerSlot);
    }
    WorldRenderSeam* m_pNext = nullptr;
    std::vector<int32_t> m_Ids;
};

// The active magic objects by type, then by player.
inline std::vector<MagicObject*> ObjectsByTypeThenPlayer() {
    std::vector<MagicObject*> objects;
    for (auto* p = gMagicObjectManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        objects.push_back(p->m_Data);
    std::sort(objects.begin(), objects.end(), [](const MagicObject* a, const MagicObject* b) {
        return a->GetType() != b->GetType() ? a->GetType() < b->GetType() : a->GetPlayer() < b->GetPlayer();
    });
    return objects;
}

} // namespace magic_object_effects


} // namespace skirmish_test
