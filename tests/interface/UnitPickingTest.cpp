// The interface's unit picks: a click ray against the pick boxes of the unit's model, turned and
// placed with the unit, only ahead of the eye and never through a box buried under the ground;
// a drag box against the boxes' projected rectangles.
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "units/Unit.h"
#include "units/UnitModel.h"
#include "world/WorldSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace unit_picking_test {

class LevelGround : public TerrainSeam {
public:
    float m_Height = 0.0f;
    float GetHeight(float, float) override { return m_Height; }
};

// Looks straight down: a world point's pixel is ten times its x and y.
class TopDown : public InterfaceSeams {
public:
    int m_Projects = 1;
    int ProjectToScreen(const K_Vector3& p, float* pX, float* pY) override {
        *pX = p.x * 10.0f;
        *pY = p.y * 10.0f;
        return m_Projects;
    }
};

// One pick box half a unit ahead of the model's root, 0.8 wide, 0.6 deep and 2 high, standing
// on the ground; the unit stands at (10, 20) turned half round, so the box covers x 9.6 .. 10.4,
// y 19.2 .. 19.8, z 0 .. 2 (the unit's own point lies outside it).
class UnitPicking : public testing::Test {
protected:
    void SetUp() override {
        UnitModel::ClearDefinitions();
        UnitModelDefinition d{};
        std::strcpy(d.m_Name, "PickBox");
        d.m_PickBoxCount = 1;
        d.m_PickBoxes[0] = AttachBox{K_Vector3(0.0f, 0.5f, 1.0f), K_Vector3(0.4f, 0.3f, 1.0f)};
        ASSERT_EQ(UnitModel::AddDefinition(d), 1);
        std::strcpy(d.m_Name, "NoPickBox");
        d.m_PickBoxCount = 0;
        d.m_HitBoxCount = 1; // hit boxes are not what a click takes
        d.m_HitBoxes[0] = AttachBox{K_Vector3(0.0f, 0.0f, 1.0f), K_Vector3(5.0f, 5.0f, 5.0f)};
        ASSERT_EQ(UnitModel::AddDefinition(d), 1);
        ASSERT_EQ(m_Unit.m_Model.Init("PickBox"), 1);
        m_Unit.m_Position = K_Vector3(10.0f, 20.0f, 0.0f);
        m_Unit.m_Orientation = K_Quaternion(0.0f, 0.0f, 1.0f, 3.14159265f);
        gWorldSeams.m_pTerrain = &m_Ground;
        SetInterfaceSeams(&m_View);
    }
    void TearDown() override {
        SetInterfaceSeams(nullptr);
        ResetWorldSeams();
        m_Unit.m_Model.Release();
        UnitModel::ClearDefinitions();
    }
    int Hit(const K_Vector3& origin, const K_Vector3& direction) {
        return GetInterfaceSelectionSeam().HitTestModel(&m_Unit, PickRay{origin, direction});
    }
    int InRect(float x0, float y0, float x1, float y1) {
        return GetInterfaceSelectionSeam().IsInScreenRect(&m_Unit, ScreenRect{x0, y0, x1, y1});
    }

    LevelGround m_Ground;
    TopDown m_View;
    Unit m_Unit;
};

TEST_F(UnitPicking, ARayHitsThePickBoxWhereTheUnitTurnedIt) {
    const K_Vector3 down(0.0f, 0.0f, -1.0f), east(1.0f, 0.0f, 0.0f), west(-1.0f, 0.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        K_Vector3 origin, direction;
        int hit;
    };
    const Case cases[] = {
        {"down through the box", K_Vector3(10.0f, 19.5f, 50.0f), down, 1},
        {"down near its corner", K_Vector3(10.35f, 19.25f, 50.0f), down, 1},
        {"down beside it", K_Vector3(10.45f, 19.5f, 50.0f), down, 0},
        {"where the box stands unturned", K_Vector3(10.0f, 20.5f, 50.0f), down, 0},
        {"the unit's own point", K_Vector3(10.0f, 20.0f, 50.0f), down, 0},
        {"level, under its top", K_Vector3(0.0f, 19.5f, 1.9f), east, 1},
        {"level, over its top", K_Vector3(0.0f, 19.5f, 2.1f), east, 0},
        {"the box behind the eye", K_Vector3(0.0f, 19.5f, 1.0f), west, 0},
        {"from inside the box", K_Vector3(10.0f, 19.5f, 1.0f), east, 1},
        {"a direction of any length", K_Vector3(10.0f, 19.5f, 50.0f), K_Vector3(0.0f, 0.0f, -7.0f), 1},
        {"no direction", K_Vector3(10.0f, 19.5f, 50.0f), K_Vector3(), 0},
        {"a direction not a number", K_Vector3(10.0f, 19.5f, 50.0f), K_Vector3(0.0f, nan, -1.0f), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Hit(c.origin, c.direction), c.hit) << c.what;

    // A box whose top lies under the ground at its centre takes no click.
    m_Ground.m_Height = 1.99f;
    EXPECT_EQ(Hit(K_Vector3(10.0f, 19.5f, 50.0f), down), 1);
    m_Ground.m_Height = 2.01f;
    EXPECT_EQ(Hit(K_Vector3(10.0f, 19.5f, 50.0f), down), 0);

    // A model without pick boxes is never clicked, whatever its hit boxes; nor a unit without one.
    m_Ground.m_Height = 0.0f;
    ASSERT_EQ(m_Unit.m_Model.Init("NoPickBox"), 1);
    EXPECT_EQ(Hit(K_Vector3(10.0f, 20.0f, 50.0f), down), 0);
    m_Unit.m_Model.Release();
    EXPECT_EQ(Hit(K_Vector3(10.0f, 20.0f, 50.0f), down), 0);
}

// The box covers pixels x 96 .. 104, y 192 .. 198.
TEST_F(UnitPicking, ADragBoxTakesTheUnitWhenItMeetsAProjectedPickBox) {
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        int in;
    };
    const Case cases[] = {
        {"over the box's corner", 95.0f, 190.0f, 97.0f, 193.0f, 1},
        {"round the unit's point, not the box", 97.0f, 199.0f, 103.0f, 205.0f, 0},
        {"touching its edge", 104.0f, 198.0f, 110.0f, 210.0f, 1},
        {"corners given the other way round", 103.0f, 197.0f, 97.0f, 193.0f, 1},
        {"around all of it", 0.0f, 0.0f, 800.0f, 600.0f, 1},
        {"beside it", 105.0f, 190.0f, 120.0f, 198.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(InRect(c.x0, c.y0, c.x1, c.y1), c.in) << c.what;

    m_Ground.m_Height = 2.01f;
    EXPECT_EQ(InRect(0.0f, 0.0f, 800.0f, 600.0f), 0) << "buried";
    m_Ground.m_Height = 0.0f;
    m_View.m_Projects = 0;
    EXPECT_EQ(InRect(0.0f, 0.0f, 800.0f, 600.0f), 0) << "a corner that does not project";
}

} // namespace unit_picking_test
