// The model detail option in the running skirmish: every building's drawn model takes the new
// detail as its skin, through the buildings' presentation.
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"

#include <map>

namespace skirmish_test {

namespace {

class SkinRecorder : public BuildingPresentation {
public:
    void SetSkin(Building* pBuilding, int skin) override { m_Skins[pBuilding] = skin; }
    std::map<Building*, int> m_Skins;
};

} // namespace

TEST_F(Skirmish, TheModelDetailOptionReachesEveryBuildingsSkin) {
    StartSkirmish(1);
    SkinRecorder recorder;
    BuildingPresentation* pBefore = gBuildingSeams.m_pPresentation;
    gBuildingSeams.m_pPresentation = &recorder;
    const uint32_t detail = gGameOptions.GetModelLOD();
    gGameOptions.SetModelDetail(3);
    gBuildingSeams.m_pPresentation = pBefore;
    gGameOptions.SetModelDetail(detail);
    size_t buildings = 0;
    for (K_List<Building*>::Node* p = gBuildingManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        ++buildings;
        ASSERT_TRUE(recorder.m_Skins.count(p->m_Data)) << "building " << p->m_Data->GetType();
        EXPECT_EQ(recorder.m_Skins[p->m_Data], 3);
    }
    EXPECT_GT(buildings, 4u);
    EXPECT_EQ(recorder.m_Skins.size(), buildings);
}

} // namespace skirmish_test
