// What the last seams the simulation answers for itself do in the started demo skirmish: the
// world objects' projectiles (a burning static object's fire, a broken boulder's debris), the
// corpses the cryp and the serpent charges take, the mark of a unit its own ability killed, and
// the split pairs a game's end drops.
#include "SkirmishFixture.h"

#include "buildings/CrypManager.h"
#include "buildings/SerpentManager.h"
#include "buildings/SplitPairManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_Matrix.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameLevel.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

#include <vector>

namespace skirmish_test {

namespace {

constexpr int32_t kFireProjectile = 29;
constexpr int32_t kFirstDebris = 8, kLastDebris = 13;
constexpr int32_t kBoulder = 41;
constexpr int kNature = 9;

K_Vector3 BesideStart(int32_t player, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
    const float x = start.x + dx, y = start.y + dy;
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

std::vector<Projectile*> ProjectilesFrom(uint32_t first) {
    std::vector<Projectile*> made;
    for (uint32_t i = first; i < gProjectileManager.GetActiveCount(); ++i)
        made.push_back(gProjectileManager.GetActive(i));
    return made;
}

Unit* FirstLiving(int32_t player, bool peasant) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature() && bool(p->IsPeasant()) == peasant) return p;
    return nullptr;
}

// Counts the death speeches the presentation hook is asked for.
class SpeechCount : public CombatPresentation {
public:
    void PlaySpeech(Unit*, int32_t kind) override { m_Deaths += kind == 14; }
    int m_Deaths = 0;
};

} // namespace

// The world objects' projectiles are the projectile manager's: a burning static object's fire
// is made in nature's name and flies as thrown, and a broken boulder flings the six debris
// projectiles and is gone; a game without the debris types keeps its boulder whole.
TEST_F(Skirmish, AStaticObjectThrowsItsFireAndABrokenBoulderItsDebris) {
    StartSkirmish(0);
    ASSERT_TRUE(gProjectileManager.HasType(kFireProjectile));
    // The demo's static objects are drawn without models headless, so the seam is asked as
    // StaticObject::ThrowFire asks it.
    UnitSeam& units = GetUnitSeam();
    const uint32_t before = gProjectileManager.GetActiveCount();
    Projectile* pFire = units.CreateProjectile(kFireProjectile, kNature, 0x1234, 3);
    ASSERT_NE(pFire, nullptr);
    const K_Vector3 start = BesideStart(0, 2.0f, 2.0f) + K_Vector3(0.0f, 0.0f, 3.0f);
    units.LaunchProjectile(pFire, start, K_Vector3(1.0f, -2.0f, 8.0f));
    ASSERT_EQ(gProjectileManager.GetActiveCount(), before + 1);
    EXPECT_EQ(pFire->m_TypeId, kFireProjectile);
    EXPECT_EQ(pFire->GetPlayer(), kNature);
    EXPECT_EQ(pFire->m_FirerHandle, 0x1234u);
    EXPECT_EQ(pFire->m_FirerKind, 3);
    EXPECT_FALSE(pFire->IsEnded());
    EXPECT_EQ(pFire->m_Position.x, start.x);
    EXPECT_EQ(pFire->m_Motion.z, 8.0f);

    K_Matrix place;
    place.SetIdentity();
    place.SetTranslation(BesideStart(0, 9.0f, 9.0f));
    Object* pWhole = gObjectManager.CreateObject(kBoulder, -1, place, -1);
    ASSERT_NE(pWhole, nullptr);
    const uint32_t objects = gObjectManager.GetObjectCount();
    pWhole->BreakUp(3.0f);
    EXPECT_FALSE(pWhole->m_Removed) << "the demo has no debris types, yet the boulder broke";
    EXPECT_EQ(gObjectManager.GetObjectCount(), objects);

    // The demo's fire row stands in for each debris type.
    const ProjectileType debris =
        ProjectileType::FromRow(*gDatLoader.FindProjectilesRecord(kFireProjectile));
    for (int32_t type = kFirstDebris; type <= kLastDebris; ++type)
        gProjectileManager.SetType(type, &debris);
    Object* pBoulder = gObjectManager.CreateObject(kBoulder, -1, place, -1);
    ASSERT_NE(pBoulder, nullptr);
    const uint32_t thrown = gProjectileManager.GetActiveCount();
    pBoulder->BreakUp(3.0f);
    EXPECT_TRUE(pBoulder->m_Removed);
    const std::vector<Projectile*> pieces = ProjectilesFrom(thrown);
    ASSERT_EQ(pieces.size(), 6u);
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i]->m_TypeId, kFirstDebris + int32_t(i));
        EXPECT_EQ(pieces[i]->GetPlayer(), kNature);
        EXPECT_EQ(pieces[i]->m_FirerHandle, 0xFFFFu);
        EXPECT_EQ(pieces[i]->m_FirerKind, -1);
    }
}

// A corpse the cryp or a serpent charge takes with order 32 goes silently (a killed removal says
// no death speech, an unmarked one does) and works its speed out again; a unit its own ability
// killed is no corpse to raise, one killed otherwise is.
TEST_F(Skirmish, ATakenCorpseGoesSilentlyAndAnAbilitysOwnVictimIsNoCorpseToRaise) {
    StartSkirmish(0);
    SpeechCount speech;
    CombatPresentation* pShown = gCombatSeams.m_pPresentation;
    gCombatSeams.m_pPresentation = &speech;
    struct Taker {
        const char* m_pName;
        void (*m_pMark)(Unit*);
        int m_Deaths;
    };
    const Taker takers[] = {
        {"cryp", [](Unit* p) { gCrypServices->MarkSilent(p); }, 0},
        {"serpent charge", [](Unit* p) { gSerpentServices->MarkSilent(p); }, 0},
        {"nobody's mark", [](Unit*) {}, 1},
    };
    for (const Taker& taker : takers) {
        Unit* pUnit = gUnitManager.CreateUnit(FirstLiving(0, true)->m_Type, 0,
                                              BesideStart(0, -6.0f, 6.0f), K_Quaternion(), -1);
        ASSERT_NE(pUnit, nullptr);
        UnitOrder remove{};
        remove.m_Type = UnitOrders_Remove;
        pUnit->SetOrder(&remove);
        pUnit->m_AnimationStarted = 0;
        taker.m_pMark(pUnit);
        if (taker.m_Deaths == 0) {
            EXPECT_EQ(pUnit->m_AnimationStarted, 1) << taker.m_pName;
        }
        speech.m_Deaths = 0;
        pUnit->Kill();
        EXPECT_EQ(speech.m_Deaths, taker.m_Deaths) << taker.m_pName;
    }
    gCombatSeams.m_pPresentation = pShown;

    // A demo ability made to cost more than its owner's health stands in for one whose working
    // kills.
    Data_Abilities* pRow = const_cast<Data_Abilities*>(gDatLoader.FindAbilitiesRecord(3));
    ASSERT_NE(pRow, nullptr);
    const Data_Abilities kept = *pRow;
    pRow->m_HealthCostPercent = 200; // percents are x 655 / 65536: 100 leaves a sliver
    pRow->m_HealthNeededPercent = 0;
    pRow->m_StaminaNeededPercent = 0;
    pRow->m_StaminaCostPercent = 0;
    pRow->m_YangCost = pRow->m_YinCost = 0;
    pRow->m_ChancePercent = 100;
    Unit* pCaster = FirstLiving(0, false);
    Unit* pSlain = FirstLiving(1, false);
    ASSERT_NE(pCaster, nullptr);
    ASSERT_NE(pSlain, nullptr);
    MagicAbility* pAbility = gMagicAbilityManager.CreateOnUnit(3, 0, pCaster, -1);
    ASSERT_NE(pAbility, nullptr);
    pAbility->Fire();
    *pRow = kept;
    ASSERT_TRUE(pCaster->IsDeadOrDying());
    pSlain->Kill();
    EXPECT_EQ(gCrypServices->WasKilledByAbility(pCaster), 1);
    EXPECT_EQ(gCrypServices->WasKilledByAbility(pSlain), 0);
    // Both lie dead once their death animations have played out.
    std::vector<uint32_t> played;
    while (played.size() < 300 &&
           !(pCaster->IsAnimationFinished() && pSlain->IsAnimationFinished()))
        played = Play(uint32_t(played.size() + 1), {100}, played);
    ASSERT_TRUE(pSlain->IsAnimationFinished());
    EXPECT_EQ(IsRaisableCorpse(pCaster, -1), 0);
    EXPECT_EQ(IsRaisableCorpse(pSlain, -1), 1);
}

// No split pair outlives its game: the next game starts with none.
TEST_F(Skirmish, AGamesEndDropsItsSplitPairs) {
    StartSkirmish(0);
    Unit* pFirst = FirstLiving(0, false);
    Unit* pSecond = FirstLiving(1, false);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    gSplitPairManager.m_Pairs.AddTail(SplitPair{pFirst, pSecond});
    EndGame();
    EXPECT_EQ(gSplitPairManager.GetPairCount(), 0u);
    StartSkirmish(0);
    EXPECT_EQ(gSplitPairManager.GetPairCount(), 0u);
}

} // namespace skirmish_test
