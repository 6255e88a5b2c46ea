// A peasant of the demo game left idle calls its owner through the presentation once, where it
// is drawn.
#include "SkirmishFixture.h"

#include "units/CombatPresentationChain.h"
#include "units/Unit.h"

#include <map>

namespace skirmish_test {

namespace {

class IdleAlerts : public CombatPresentationChain {
public:
    void AlertIdlePeasant(Unit* pUnit, const K_Vector3& at) override {
        m_Alerts.push_back({pUnit, at, pUnit->m_DrawnPosition});
        m_pNext->AlertIdlePeasant(pUnit, at);
    }
    struct Alert {
        Unit* m_pUnit;
        K_Vector3 m_At;
        K_Vector3 m_Drawn;
    };
    std::vector<Alert> m_Alerts;
};

} // namespace

TEST_F(Skirmish, APeasantLeftIdleCallsItsOwnerOnceWhereItIsDrawn) {
    StartSkirmish();
    Unit* pPeasant = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pPeasant; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        if (p->IsPeasant()) pPeasant = p;
    ASSERT_NE(pPeasant, nullptr);
    std::vector<uint32_t> values = Play(20, {20});

    IdleAlerts alerts;
    alerts.m_pNext = gCombatSeams.m_pPresentation;
    gCombatSeams.m_pPresentation = &alerts;
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteMoveCommand(0, pPeasant->m_Position.x + 6.0f, pPeasant->m_Position.y);
    values = Play(400, {20}, values);
    gCombatSeams.m_pPresentation = alerts.m_pNext;

    std::map<Unit*, int> perUnit;
    for (const IdleAlerts::Alert& a : alerts.m_Alerts) {
        EXPECT_TRUE(a.m_pUnit->IsPeasant()) << "type " << a.m_pUnit->m_Type;
        EXPECT_EQ(a.m_At, a.m_Drawn);
        ++perUnit[a.m_pUnit];
    }
    // The walk ends in an idle order; the idle pose follows in the same turn.
    EXPECT_EQ(pPeasant->GetCurrentOrderType(), int32_t(UnitOrders_Idle));
    EXPECT_TRUE(Unit::IsIdlePose(pPeasant->m_AnimationState));
    EXPECT_EQ(perUnit[pPeasant], 1);
}

} // namespace skirmish_test
