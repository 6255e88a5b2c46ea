// What the local player sees of the buildings through their copies, on the null back end with
// the demo models: an enemy building found under the fog shows only once scouted and fades in,
// one destroyed or gone under the fog stays as it was seen until the spot is seen again, a new
// owner's colours come with the next update (on a clan-5 building's parts too), the blended pass
// takes what cannot be drawn opaque, the passes fog the models by the shade at each copy, and
// the mouse finds only copies the player has seen and has in view.
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/MaterialCache.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "interface/InterfaceMouse.h"
#include "models/ModelInstance.h"
#include "render/TeamColors.h"
#include "units/SelectionManager.h"

#include "VisualBuildingFixture.h"

#include <cmath>
#include <utility>

namespace visual_building_sight_test {

using namespace visual_building_fixture;

// Player 0 is local; other players' spots are fogged until cleared; the fog's shade and the
// view are set by the test, and the shades asked are kept.
class FogSight : public VisualBuildingSight {
public:
    int GetLocalPlayer() override { return 0; }
    int IsSpotVisible(float, float, int owner) override { return owner == 0 || m_Clear; }
    float GetLitShade(float x, float y) override {
        m_Shaded.emplace_back(x, y);
        return m_Shade;
    }
    int GetFogColour(K_Color& colour) override {
        colour = K_Color(0.25f, 0.5f, 0.75f, 1.0f);
        return m_Fog;
    }
    int IsSphereInView(const K_Vector3&, float) override { return m_InView; }
    int m_Clear = 0;
    int m_Fog = 0;
    int m_InView = 1;
    float m_Shade = 1.0f;
    std::vector<std::pair<float, float>> m_Shaded;
};

class RememberedBuildings : public VisualBuildingExtras {
protected:
    void SetUp() override {
        VisualBuildingExtras::SetUp();
        m_Manager.SetSight(&m_Fog);
    }
    // Both passes drawn: what each drew.
    std::pair<uint32_t, uint32_t> Draw() {
        m_Manager.ClearCounts();
        m_Manager.DrawPass1();
        m_Manager.DrawPass2();
        return {m_Manager.GetCounts().m_Opaque, m_Manager.GetCounts().m_Blended};
    }
    FogSight m_Fog;
};

using Drawn = std::pair<uint32_t, uint32_t>; // opaque, blended

TEST_F(RememberedBuildings, AnEnemyBuildingFoundUnderTheFogShowsOnceScoutedAndFadesIn) {
    Building enemy;
    MakeBuilding(enemy, 7, 3);
    VisualBuilding* pCopy = m_Manager.CreateVisualBuilding(&enemy);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->m_HiddenAtCreation, 1);
    m_Manager.UpdateAll(1000);
    EXPECT_EQ(pCopy->m_Seen, 0);
    EXPECT_EQ(Draw(), Drawn(0, 0)) << "never drawn before it is scouted";

    m_Fog.m_Clear = 1;
    const struct {
        uint32_t now;
        float alpha;
        Drawn drawn;
    } steps[] = {{2000, 0.0f, {0, 1}}, {2600, 0.5f, {0, 1}}, {3199, 1199.0f / 1200.0f, {0, 1}},
                 {3200, 1.0f, {1, 0}}, {5000, 1.0f, {1, 0}}};
    for (const auto& s : steps) {
        m_Manager.UpdateAll(s.now);
        EXPECT_EQ(pCopy->m_Seen, 1) << s.now;
        EXPECT_NEAR(pCopy->m_Alpha, s.alpha, 1e-5f) << s.now;
        EXPECT_EQ(Draw(), s.drawn) << s.now;
    }

    // A building found in sight shows at once, without fading.
    Building seen;
    MakeBuilding(seen, 7, 3);
    seen.m_Position.Set(60, 30, 1);
    VisualBuilding* pSeen = Show(seen, 6000);
    ASSERT_NE(pSeen, nullptr);
    EXPECT_EQ(pSeen->m_Fading, 0);
    EXPECT_EQ(pSeen->m_Alpha, 1.0f);
}

TEST_F(RememberedBuildings, ABuildingDestroyedUnderTheFogStaysIntactUntilTheSpotIsSeen) {
    Building enemy;
    MakeBuilding(enemy, 7, 3);
    m_Fog.m_Clear = 1;
    VisualBuilding* pCopy = Show(enemy, 1000);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(Draw(), Drawn(1, 0));

    m_Fog.m_Clear = 0;
    enemy.m_State = kBuildingDestroyed;
    m_Manager.UpdateAll(2000);
    EXPECT_EQ(pCopy->m_State, kBuildingComplete) << "the look last seen";
    EXPECT_EQ(Draw(), Drawn(0, 1)) << "drawn whole, in the blended pass";
    m_Manager.ForgetBuilding(&enemy); // the ruin is gone too
    m_Manager.UpdateAll(3000);
    EXPECT_EQ(m_Manager.GetActiveCount(), 1u);
    EXPECT_EQ(pCopy->m_State, kBuildingComplete);
    EXPECT_EQ(Draw(), Drawn(1, 0)) << "nothing to tell it from the building any more";

    m_Fog.m_Clear = 1;
    m_Manager.UpdateAll(4000);
    EXPECT_EQ(m_Manager.GetActiveCount(), 0u) << "gone once the player sees the spot";
}

TEST_F(RememberedBuildings, ANewOwnersColoursComeWithTheNextUpdate) {
    gPlayerManager.m_Settings = PlayerGameSettings();
    gPlayerManager.Begin();
    gPlayerManager.AddPlayer(3, K_String("Third"), 0);
    gPlayerManager.AddPlayer(4, K_String("Fourth"), 5);
    ASSERT_NE(gPlayerManager.GetPlayer(4), nullptr);
    gPlayerManager.GetPlayer(3)->SetColour(2);
    gPlayerManager.GetPlayer(4)->SetColour(5);
    gTeamColors.Init(1);
    m_Fog.m_Clear = 1;

    Building hall, clanHall;
    MakeBuilding(hall, 7, 3);
    MakeBuilding(clanHall, 58, 3);
    clanHall.m_Id = 2;
    clanHall.m_Position.Set(60, 30, 1);
    VisualBuilding* pHall = Show(hall, 1000);
    VisualBuilding* pClan = Show(clanHall, 1000);
    ASSERT_TRUE(pHall && pClan);
    ASSERT_EQ(pClan->m_Clan, 5);
    const K_String& team = hall.m_pTypeRecord->m_TeamTextureA;
    const Data_Clans* pClanRow = gDatLoader.FindClansRecord(5);
    ASSERT_NE(pClanRow, nullptr);
    EXPECT_EQ(pHall->m_TeamTextureA, gTeamColors.GetColoredTexture(team, 2));
    // The demo's row names the placement footprint first, a team texture for the other three.
    for (int i = 0; i < kClanPartCount; ++i)
        EXPECT_EQ(pClan->m_ClanTextures[i], gTeamColors.GetColoredTexture(pClanRow->m_TeamTexture[i], 2)) << i;
    for (int i = 1; i < kClanPartCount; ++i) EXPECT_NE(pClan->m_ClanTextures[i], nullptr) << i;

    hall.m_Owner = clanHall.m_Owner = 4;
    m_Manager.MarkOwnerChanged(&hall);
    m_Manager.MarkOwnerChanged(&clanHall);
    EXPECT_EQ(pHall->m_Owner, 3) << "until the next update";
    m_Manager.UpdateAll(1100);
    EXPECT_EQ(pHall->m_Owner, 4);
    EXPECT_EQ(pHall->m_TeamTextureA, gTeamColors.GetColoredTexture(team, 5));
    EXPECT_NE(pHall->m_TeamTextureA, gTeamColors.GetColoredTexture(team, 2));
    for (int i = 0; i < kClanPartCount; ++i)
        EXPECT_EQ(pClan->m_ClanTextures[i], gTeamColors.GetColoredTexture(pClanRow->m_TeamTexture[i], 5)) << i;

    // Drawn, the clan part materials of the model's look carry the copy's textures and colour.
    m_Manager.DrawPass1();
    const int second = pClan->m_pModel->GetAnimationPosition() >= 0.5f;
    for (int i = 0; i < kClanPartCount; ++i) {
        SCOPED_TRACE(i);
        const K_Material* pPart =
            MaterialCache::GetMaterial(second ? gTeamColors.m_ClanMaterialsB[i] : gTeamColors.m_ClanMaterialsA[i]);
        ASSERT_NE(pPart, nullptr) << "the demo's clan material rows";
        const K_TextureHandle part = second ? gTeamColors.m_ClanTexturesB[i] : gTeamColors.m_ClanTexturesA[i];
        ASSERT_NE(part, nullptr);
        if (pClan->m_ClanTextures[i]) {
            // The owner's colour under the part's own texture.
            EXPECT_EQ(pPart->GetStageTexture(0), pClan->m_ClanTextures[i]);
            EXPECT_EQ(pPart->GetStageTexture(1), part);
        } else {
            EXPECT_EQ(pPart->GetStageTexture(0), part);
            EXPECT_EQ(pPart->GetStageTexture(1), nullptr);
        }
        EXPECT_EQ(pClan->m_PartColours[i].packed, K_Color(1.0f, 1.0f, 1.0f, 1.0f).packed);
    }
    m_Manager.Reset();
    gTeamColors.Release();
    gPlayerManager.Release();
}

// Which pass draws a copy: the blended one for a copy fading in, under construction below full
// opacity, a ruin, a model its row marks transparent, or a look no longer the building's under
// the fog; neither for a copy out of view.
TEST_F(RememberedBuildings, TheBlendedPassTakesWhatCannotBeDrawnOpaque) {
    const Data_Buildings* pType = gDatLoader.FindBuildingsRecord(7);
    ASSERT_NE(pType, nullptr);
    Data_Models* pModelRow = const_cast<Data_Models*>(gDatLoader.FindModelsRecord(pType->m_Model));
    ASSERT_NE(pModelRow, nullptr);
    enum Change { kNone, kFifthBuilt, kRuin, kTransparent, kStateChangedUnseen, kHiddenSame, kOutOfView };
    const struct {
        const char* name;
        Change change;
        Drawn drawn;
    } cases[] = {
        {"complete in sight", kNone, {1, 0}},
        {"a fifth built", kFifthBuilt, {0, 1}},
        {"a ruin", kRuin, {0, 1}},
        {"a transparent model", kTransparent, {0, 1}},
        {"rebuilt under the fog", kStateChangedUnseen, {0, 1}},
        {"unchanged under the fog", kHiddenSame, {1, 0}},
        {"out of view", kOutOfView, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Building hall;
        MakeBuilding(hall, 7, 3);
        m_Fog.m_Clear = 1;
        m_Fog.m_InView = 1;
        const int32_t transparent = pModelRow->m_Open6;
        if (c.change == kFifthBuilt) {
            hall.m_State = kBuildingUnderConstruction;
            hall.m_HitPoints = hall.GetMaxHitPoints() * 65536 / 5;
        }
        if (c.change == kRuin) hall.m_State = kBuildingDestroyed;
        if (c.change == kTransparent) pModelRow->m_Open6 = 1;
        ASSERT_NE(Show(hall, 1000), nullptr);
        if (c.change == kStateChangedUnseen || c.change == kHiddenSame) m_Fog.m_Clear = 0;
        if (c.change == kStateChangedUnseen) hall.m_State = kBuildingUnderConstruction;
        if (c.change == kOutOfView) m_Fog.m_InView = 0;
        m_Manager.UpdateAll(2000);
        EXPECT_EQ(Draw(), c.drawn);
        pModelRow->m_Open6 = transparent;
        m_Manager.Reset();
    }
}

TEST_F(RememberedBuildings, BothPassesFogTheModelsByTheShadeAtEachCopy) {
    std::vector<std::pair<int, int>> calls; // fog enable, specular enable, in order
    static std::vector<std::pair<int, int>>* s_pCalls = nullptr;
    s_pCalls = &calls;
    RasterizerSlots& table = RasterizerFuncTable;
    const auto realFog = table.SetFogEnable;
    const auto realSpecular = table.SetSpecular;
    table.SetFogEnable = [](int on) {
        s_pCalls->emplace_back(0, on);
        return 0;
    };
    table.SetSpecular = [](int on) {
        s_pCalls->emplace_back(1, on);
        return 0;
    };
    Building a, b;
    MakeBuilding(a, 7, 0);
    MakeBuilding(b, 7, 0);
    b.m_Id = 2;
    b.m_Position.Set(60, 35, 1);
    b.m_State = kBuildingDestroyed; // drawn in the blended pass
    ASSERT_NE(Show(a, 1000), nullptr);
    ASSERT_NE(Show(b, 1000), nullptr);

    // Without the fog nothing is switched; the shade is taken at each copy in view all the same,
    // with its pose.
    m_Fog.m_Shaded.clear();
    m_Manager.UpdateAll(1100);
    EXPECT_EQ(Draw(), Drawn(1, 1));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(m_Fog.m_Shaded, (std::vector<std::pair<float, float>>{{20.0f, 30.0f}, {60.0f, 35.0f}}));

    m_Fog.m_Fog = 1;
    m_Fog.m_Shade = 0.4f;
    EXPECT_EQ(Draw(), Drawn(1, 1));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}}))
        << "on and off around each pass's copies";
    table.SetFogEnable = realFog;
    table.SetSpecular = realSpecular;
    s_pCalls = nullptr;
}

// The mouse finds a copy the local player has seen and has in view, by its model's pick boxes;
// the interface picks buildings through it, so a building never seen is not found.
TEST_F(RememberedBuildings, TheMouseFindsOnlySeenCopiesInView) {
    const K_Vector3 above(20.0f, 30.0f, 60.0f), down(0.0f, 0.0f, -1.0f);
    const K_Vector3 aside(5.0f, 5.0f, 60.0f);
    Building enemy;
    MakeBuilding(enemy, 7, 3);
    ASSERT_EQ(gVisualBuildingManager.Init(&m_Models, &m_Archives, &gDatLoader), 1);
    gVisualBuildingManager.SetSight(&m_Fog);
    const PickRay ray{above, down};

    VisualBuilding* pCopy = gVisualBuildingManager.CreateVisualBuilding(&enemy);
    ASSERT_NE(pCopy, nullptr);
    gVisualBuildingManager.UpdateAll(1000);
    EXPECT_EQ(gVisualBuildingManager.FindByRay(above, down), nullptr) << "never seen";
    EXPECT_EQ(gVisualBuildingManager.FindAt(20.0f, 30.0f, 1.0f), nullptr);
    EXPECT_EQ(InterfaceMouse::PickBuildingOnRay(ray), nullptr) << "the hover finds nothing";

    m_Fog.m_Clear = 1;
    gVisualBuildingManager.UpdateAll(1100);
    EXPECT_EQ(gVisualBuildingManager.FindByRay(above, down), pCopy);
    EXPECT_EQ(gVisualBuildingManager.FindByRay(aside, down), nullptr);
    EXPECT_EQ(gVisualBuildingManager.FindAt(20.0f, 30.0f, 1.0f), pCopy);
    EXPECT_EQ(gVisualBuildingManager.FindAt(20.0f, 30.0f, 2.0f), nullptr);
    EXPECT_EQ(InterfaceMouse::PickBuildingOnRay(ray), &enemy);

    // Remembered under the fog it is still found; out of view it is not.
    m_Fog.m_Clear = 0;
    gVisualBuildingManager.UpdateAll(1200);
    EXPECT_EQ(gVisualBuildingManager.FindByRay(above, down), pCopy);
    m_Fog.m_InView = 0;
    gVisualBuildingManager.UpdateAll(1300);
    EXPECT_EQ(gVisualBuildingManager.IsInView(pCopy), 0);
    EXPECT_EQ(gVisualBuildingManager.WasInView(pCopy), 1);
    EXPECT_EQ(gVisualBuildingManager.FindByRay(above, down), nullptr);
    EXPECT_EQ(gVisualBuildingManager.FindAt(20.0f, 30.0f, 1.0f), nullptr);

    // A ruin answers no ray.
    m_Fog.m_InView = 1;
    m_Fog.m_Clear = 1;
    enemy.m_State = kBuildingDestroyed;
    gVisualBuildingManager.UpdateAll(1400);
    EXPECT_EQ(gVisualBuildingManager.FindByRay(above, down), nullptr);
    gVisualBuildingManager.SetSight(nullptr);
    gVisualBuildingManager.Shutdown();
}

} // namespace visual_building_sight_test
