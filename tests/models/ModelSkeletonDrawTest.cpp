// The skeleton's debug view: with the flag set, a model instance draws a bone from each joint to
// its parent and a marker at each joint of marker value 0 (the figure: three joints in a chain,
// all of marker 0), with fog off while it draws; without the flag, none.
#include "ModelRig.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/DebugShapes.h"
#include "models/ModelInstance.h"

#include <gtest/gtest.h>

namespace model_skeleton_draw_test {

using namespace model_rig;

int g_Bones = 0;
int g_FogOnWhileDrawing = 0;
RasterizerSlots g_Saved;

RasterResult CountSolid(const void* vertices, uint32_t vertexCount, uint32_t fvf,
                        const uint16_t* indices, uint32_t indexCount) {
    if (fvf == DebugBone::kSolidFvf) {
        ++g_Bones;
        if (RasterizerFuncTable.SetFogEnable) {
            const int fog = RasterizerFuncTable.SetFogEnable(0);
            RasterizerFuncTable.SetFogEnable(fog);
            g_FogOnWhileDrawing |= fog;
        }
        return kRasterOk;
    }
    return g_Saved.DrawIndexedTriangleList(vertices, vertexCount, fvf, indices, indexCount);
}

TEST(ModelSkeletonDraw, BonesAndMarkersOnlyWhenAsked) {
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    g_Saved = RasterizerFuncTable;
    RasterizerFuncTable.DrawIndexedTriangleList = CountSolid;
    {
        FigureFiles files;
        K_Random first, second;
        ModelSystem system;
        ASSERT_EQ(1, system.Init(&first, &second, files.folder, 0));
        ModelInstance figure;
        ModelInitParams params;
        params.pModelSystem = &system;
        params.name = files.Path("figure.mdf");
        params.level = 0;
        ASSERT_EQ(1, figure.Init(params));
        ASSERT_NE(figure.GetJointInstance(), nullptr);
        RasterizerFuncTable.SetFogEnable(1);
        g_Bones = 0;
        figure.Draw(K_Matrix());
        EXPECT_EQ(g_Bones, 0);
        figure.SetSkeletonDraw(1);
        figure.Draw(K_Matrix());
        EXPECT_EQ(g_Bones, 2 + 3);
        EXPECT_EQ(g_FogOnWhileDrawing, 0);
        EXPECT_EQ(RasterizerFuncTable.SetFogEnable(1), 1); // restored
    }
    RasterizerFuncTable = g_Saved;
    Rasterizer::Shutdown();
}

} // namespace model_skeleton_draw_test

namespace model_skeleton_draw_test {

// The model system's pool of effects: 400 systems, made by Init and gone with Shutdown.
TEST(ModelSystemEffects, APoolOfFourHundred) {
    K_Random first, second;
    ModelSystem system;
    EXPECT_EQ(system.GetEffectPool(), nullptr);
    ASSERT_EQ(1, system.Init(&first, &second, K_String("models"), 0));
    ASSERT_NE(system.GetEffectPool(), nullptr);
    EXPECT_EQ(system.GetEffectPool()->GetFreeCount(), 400u);
    system.Shutdown();
    EXPECT_EQ(system.GetEffectPool(), nullptr);
}

} // namespace model_skeleton_draw_test
