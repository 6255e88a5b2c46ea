// The model data the simulation reads from the model files: a small model written by the data
// tool converted against values worked out by hand, a wide one read whole, bones posed by the
// animation playing, and every unit and building type of the demo data served its model.
#include "units/GameModelFiles.h"

#include "buildings/Building.h"
#include "buildings/BuildingModel.h"
#include "database/DatLoader.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "models/JointAnimData.h"
#include "models/ModelDefinition.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/Unit.h"
#include "units/UnitModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const std::string kKdata = KDATA_PATH;
const std::string kContent = std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo";

K_String Engine(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

// Two joints: the root and a seat (flag 8) at (0, 0.5, 1.2). Clips: "strike" 0.6 s; "walk"
// 1 s whose root goes 1.5 forward in y.
const char* kJoints = R"(joints 101
jointCount 2
root 0
values 0
defaultPosition 0 0 1
defaultPosition 0 0.5 0.2
restPosition 0 0 1
restPosition 0 0.5 1.2
restRotation 1 0 0 0
restRotation 1 0 0 0
joint
  name "root"
  flags 0
  parent -1
  marker 0
  valueE 0
joint
  name "seat"
  flags 8
  parent 0
  marker 0
  valueE 0
clips 2
clip
  name "strike"
  duration 0.6
  track
    keys 0
    hasPositions 0
    hasRotations 0
  track
    keys 0
    hasPositions 0
    hasRotations 0
clip
  name "walk"
  duration 1
  track
    keys 2
    hasPositions 1
    hasRotations 0
    times 0 1
    position 0 0 1
    position 0 1.5 1
  track
    keys 0
    hasPositions 0
    hasRotations 0
)";

std::string Variant(int clip, int weight, const char* events) {
    return std::string("  variant\n    version 100\n    valueA -1\n    jointClip ") +
           std::to_string(clip) + "\n    valueC -1\n    meshAnimation -1\n    weight " +
           std::to_string(weight) + "\n    " + events +
           "\n    markers 0\n    childSet none\n    effectSet none\n    setC none\n    setD none\n";
}

std::string Animation(int flags, int totalWeight, int variants) {
    return "animation\n  version 100\n  valueA -1\n  valueB -1\n  totalWeight " +
           std::to_string(totalWeight) + "\n  flags " + std::to_string(flags) + "\n  variants " +
           std::to_string(variants) + "\n";
}

std::string Event(const char* time, int length, int offset, int hold) {
    return std::string("event\n  version 101\n  values 4 -1 -1 -1 -1\n  time ") + time +
           "\n  length " + std::to_string(length) + "\n  offset " + std::to_string(offset) +
           "\n  hold " + std::to_string(hold) + "\n";
}

// Animation 0 strikes: a hit (command 0, factor 0.75, bone 1) at 0.4, a sound (command 40, one
// word) at 0.5, a launch (command 18, mode 2, bone 1) at 0.6 and a burst (command 17, twelve
// words 0..11) at 0.7. Animation 1 has no variant;
// animation 2 walks with two variants of weights 1 and 3. A selection box (kind 0), a pick box
// (kind 2) and a hit box (kind 4) that follows the seat 0.2 above it.
std::string Definition() {
    std::string text = "definition 302\ngroupId 1\ntext -\nnameIndex 0\nnameValues 0\n"
                       "counts 13 3 1 0 1 0 0 0 0 32 0 0 3 0\njointAnims 1\n"
                       "jointAnim \"small.jnt\"\nmeshSkins 0\nanimations 3\n";
    text += Animation(0, 1, 1) + Variant(0, 1, "events 4 0 1 2 3");
    text += Animation(0, 0, 0);
    text += Animation(3, 4, 2) + Variant(1, 1, "events 0") + Variant(1, 3, "events 0");
    text += "children 0\neffects 0\nattachPoints\n  version 100\n  kinds 5\n  kind 1\n"
            "  point\n    version 100\n    mode 0\n    joint -1\n    valueC -1\n"
            "    followRotation 0\n    box 0.5 0.5 1 0 0 1 1 0 0 0\n"
            "  kind 0\n  kind 1\n"
            "  point\n    version 100\n    mode 0\n    joint -1\n    valueC -1\n"
            "    followRotation 0\n    box 0.300000012 0.300000012 0.899999976 0 0.100000001 0.899999976 1 0 0 0\n"
            "  kind 0\n  kind 1\n"
            "  point\n    version 100\n    mode 1\n    joint 1\n    valueC -1\n"
            "    followRotation 1\n    box 0.25 0.25 0.5 0 0 0.2 1 0 0 0\n"
            "lodMeshes 0\nmarkers 0\nevents 4\n";
    text += Event("0.4", 12, 0, 1) + Event("0.5", 8, 12, 0) + Event("0.600000024", 12, 20, 0) +
            Event("0.699999988", 52, 32, 0);
    // 0, 0.75f, 1 | 40, 607 | 18, 2, 1 | 17, 0, 1, ..., 11
    text += "eventData 84 000000000000403f01000000280000005f020000120000000200000001000000"
            "11000000000000000100000002000000030000000400000005000000"
            "060000000700000008000000090000000a0000000b000000\n"
            "materialSets 1\nmaterialSet\n  version 100\n  lodNames 0\n  names 0\n";
    return text;
}

// A model and its skeleton written as text, built by the data tool and read back.
struct BuiltModel {
    testing_support::TempDir dir;
    ModelDefinition definition;
    std::shared_ptr<JointAnimData> pJoints = std::make_shared<JointAnimData>();
    JointAnimData& joints = *pJoints;
    BuiltModel(const std::string& jointsText, const std::string& definitionText) {
        dir.WriteFile("small.jnt.txt", jointsText);
        dir.WriteFile("small.mdf.txt", definitionText);
        for (const char* name : {"small.jnt", "small.mdf"}) {
            std::string out;
            EXPECT_EQ(0, testing_support::RunCommand("'" + kKdata + "' model build '" +
                                                         dir.Native(std::string(name) + ".txt") +
                                                         "' '" + dir.Native(name) + "'",
                                                     &out))
                << out;
        }
        EXPECT_EQ(1, definition.Load(Engine(dir.Engine("small.mdf")), nullptr, 0, 0));
        EXPECT_EQ(1, joints.Load(Engine(dir.Engine("small.jnt")), nullptr, 0));
    }
};

struct SmallModel : BuiltModel {
    SmallModel() : BuiltModel(kJoints, Definition()) {}
};

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(GameModelFiles, AUnitModelKeepsStatesVariantsEventsBonesAndBoxes) {
    SmallModel model;
    UnitModelDefinition unit;
    ASSERT_EQ(1, MakeUnitModelDefinition("small.mdf", model.definition, model.pJoints, unit));
    EXPECT_STREQ("small.mdf", unit.m_Name);

    const UnitModelAnimation& strike = unit.m_Animations[0];
    ASSERT_EQ(1u, strike.m_VariantCount);
    EXPECT_EQ(0, strike.m_Looping);
    EXPECT_FLOAT_EQ(0.6f, strike.m_Variants[0].m_Length);
    struct Expected {
        int32_t id;
        float position;
        uint32_t firstWord; // the factor's bits
        int32_t impact, bone;
        uint32_t words;
    };
    // The hit becomes command 1 with impact kind -1; the sound keeps its one word (in the
    // bone's place); the launch keeps its words (mode 2 in the factor's place).
    const Expected expected[] = {{1, 0.4f, Bits(0.75f), -1, 1, 2},
                                 {40, 0.5f, Bits(1.0f), -1, 607, 1},
                                 {18, 0.6f, 2u, -1, 1, 2},
                                 {17, 0.7f, 0u, -1, 1, 12}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const UnitModelEvent& e = strike.m_Variants[0].m_Events[i];
        EXPECT_EQ(expected[i].id, e.m_Id);
        EXPECT_FLOAT_EQ(expected[i].position, e.m_Position);
        EXPECT_EQ(expected[i].firstWord, Bits(e.m_Factor));
        EXPECT_EQ(expected[i].impact, e.m_ImpactKind);
        EXPECT_EQ(expected[i].bone, e.m_Bone);
        EXPECT_EQ(expected[i].words, e.m_ArgWords);
    }
    // The burst's words past the bone come along in order.
    for (uint32_t w = 2; w < kUnitModelEventWords; ++w)
        EXPECT_EQ(w, strike.m_Variants[0].m_Events[3].m_MoreWords[w - 2]) << w;

    EXPECT_EQ(0u, unit.m_Animations[1].m_VariantCount);
    const UnitModelAnimation& walk = unit.m_Animations[2];
    ASSERT_EQ(2u, walk.m_VariantCount);
    EXPECT_EQ(1, walk.m_Looping);
    EXPECT_EQ(1u, walk.m_Variants[0].m_Weight);
    EXPECT_EQ(3u, walk.m_Variants[1].m_Weight);
    EXPECT_FLOAT_EQ(1.0f, walk.m_Variants[1].m_Length);
    EXPECT_FLOAT_EQ(1.5f, walk.m_Variants[1].m_RootDisplacement.y);
    EXPECT_EQ(0u, unit.m_Animations[3].m_VariantCount);

    ASSERT_EQ(2u, unit.m_BoneCount);
    EXPECT_EQ(8u, unit.m_Bones[1].m_Flags);
    EXPECT_FLOAT_EQ(1.2f, unit.m_Bones[1].m_Position.z);
    ASSERT_EQ(1u, unit.m_HitBoxCount);
    EXPECT_FLOAT_EQ(0.5f, unit.m_HitBoxes[0].m_Centre.y);
    EXPECT_FLOAT_EQ(1.4f, unit.m_HitBoxes[0].m_Centre.z);
    EXPECT_FLOAT_EQ(0.5f, unit.m_HitBoxes[0].m_HalfExtents.z);
    ASSERT_EQ(1u, unit.m_PickBoxCount);
    EXPECT_FLOAT_EQ(0.1f, unit.m_PickBoxes[0].m_Centre.y);
    EXPECT_FLOAT_EQ(0.3f, unit.m_PickBoxes[0].m_HalfExtents.x);
    EXPECT_FLOAT_EQ(0.5f, unit.m_HalfSize.x);
    EXPECT_FLOAT_EQ(1.0f, unit.m_HalfSize.z);

    // Served by name to a unit's model.
    UnitModel::ClearDefinitions();
    ASSERT_EQ(1, UnitModel::AddDefinition(unit));
    UnitModel instance;
    ASSERT_EQ(1, instance.Init("SMALL.MDF"));
    EXPECT_FLOAT_EQ(0.4f, instance.GetEventPosition(0, 0, 1));
    EXPECT_EQ(1, instance.FindBoneWithFlag(kBoneFlagRider));
    UnitModel::ClearDefinitions();
}

TEST(GameModelFiles, ABuildingModelKeepsAnimationLengthsBonesAndAttachKinds) {
    SmallModel model;
    BuildingModelDefinition building;
    ASSERT_EQ(1, MakeBuildingModelDefinition("small.mdf", model.definition, &model.joints, building));
    EXPECT_FLOAT_EQ(0.6f, building.m_AnimationLengths[0]);
    EXPECT_FLOAT_EQ(0.0f, building.m_AnimationLengths[1]); // no variant
    EXPECT_FLOAT_EQ(1.0f, building.m_AnimationLengths[2]);
    ASSERT_EQ(2u, building.m_BoneCount);
    EXPECT_EQ(8u, building.m_Bones[1].m_Flags);
    EXPECT_FLOAT_EQ(0.5f, building.m_Bones[1].m_Position.y);
    const uint32_t counts[kBuildingAttachKinds] = {1, 0, 1, 0, 1, 0, 0};
    for (uint32_t kind = 0; kind < kBuildingAttachKinds; ++kind)
        EXPECT_EQ(counts[kind], building.m_AttachCounts[kind]) << kind;
    EXPECT_FLOAT_EQ(1.4f, building.m_AttachPoints[kAttachHit][0].m_Centre.z);
}

TEST(GameModelFiles, ANameTooLongForTheRegistryIsRefused) {
    SmallModel model;
    UnitModelDefinition unit;
    BuildingModelDefinition building;
    const std::string name(kUnitModelNameSize, 'x');
    EXPECT_EQ(0, MakeUnitModelDefinition(name.c_str(), model.definition, model.pJoints, unit));
    EXPECT_EQ(0, MakeBuildingModelDefinition(name.c_str(), model.definition, &model.joints, building));
}

// Bones where the animation playing has them: the walk's root goes 1.5 forward over one cycle,
// so halfway the seat (0.5 ahead of the root, 0.2 above it) stands 1.25 forward; the strike has
// no keys and leaves the skeleton in its default pose, the rest pose here. Without an
// animation, and for the rest query, the rest position.
TEST(GameModelFiles, ABoneIsPosedByTheAnimationPlaying) {
    SmallModel model;
    UnitModelDefinition unit;
    ASSERT_EQ(1, MakeUnitModelDefinition("small.mdf", model.definition, model.pJoints, unit));
    UnitModel::ClearDefinitions();
    ASSERT_EQ(1, UnitModel::AddDefinition(unit));
    struct Case {
        int animation; // -1 none
        uint32_t time; // ms after the start
        K_Vector3 seat;
    };
    const Case cases[] = {{-1, 0, K_Vector3(0.0f, 0.5f, 1.2f)},
                          {2, 0, K_Vector3(0.0f, 0.5f, 1.2f)},
                          {2, 500, K_Vector3(0.0f, 1.25f, 1.2f)},
                          {2, 1250, K_Vector3(0.0f, 0.875f, 1.2f)}, // a quarter into the next cycle
                          {0, 300, K_Vector3(0.0f, 0.5f, 1.2f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.animation << " at " << c.time);
        UnitModel instance;
        ASSERT_EQ(1, instance.Init("small.mdf"));
        if (c.animation >= 0) {
            instance.SetAnimation(c.animation, 0, 1000, -1);
            instance.UpdateAnimation(1000 + c.time);
        }
        K_Vector3 posed, rest;
        ASSERT_EQ(1, instance.GetPosedBonePosition(1, posed));
        ASSERT_EQ(1, instance.GetBonePosition(1, rest));
        EXPECT_NEAR(c.seat.x, posed.x, 1e-5f);
        EXPECT_NEAR(c.seat.y, posed.y, 1e-5f);
        EXPECT_NEAR(c.seat.z, posed.z, 1e-5f);
        EXPECT_FLOAT_EQ(0.5f, rest.y);
        EXPECT_EQ(0, instance.GetPosedBonePosition(2, posed)); // past the bones
    }
    UnitModel::ClearDefinitions();
}

// A model wider than any table the simulation once copied into: 40 joints (the last a seat), 80
// animations (the last with six variants, the first of them with six events), six hit boxes, six
// pick boxes and ten footprint points.
std::string WideJoints() {
    std::string text = "joints 101\njointCount 40\nroot 0\nvalues 0\n";
    for (int j = 0; j < 40; ++j) text += "defaultPosition 0 " + std::to_string(j) + " 1\n";
    for (int j = 0; j < 40; ++j) text += "restPosition 0 " + std::to_string(j) + " 1\n";
    for (int j = 0; j < 40; ++j) text += "restRotation 1 0 0 0\n";
    for (int j = 0; j < 40; ++j)
        text += "joint\n  name \"j" + std::to_string(j) + "\"\n  flags " + (j == 39 ? "8" : "0") +
                "\n  parent " + (j ? "0" : "-1") + "\n  marker 0\n  valueE 0\n";
    text += "clips 1\nclip\n  name \"still\"\n  duration 1\n";
    for (int j = 0; j < 40; ++j) text += "  track\n    keys 0\n    hasPositions 0\n    hasRotations 0\n";
    return text;
}

std::string WideDefinition() {
    std::string text = "definition 302\ngroupId 1\ntext -\nnameIndex 0\nnameValues 0\n"
                       "counts 13 80 1 0 1 0 0 0 0 48 0 0 6 0\njointAnims 1\n"
                       "jointAnim \"small.jnt\"\nmeshSkins 0\nanimations 80\n";
    for (int a = 0; a < 79; ++a) text += Animation(1, 1, 1) + Variant(0, 1, "events 0");
    text += Animation(3, 6, 6) + Variant(0, 1, "events 6 0 1 2 3 4 5");
    for (int v = 1; v < 6; ++v) text += Variant(0, 1, "events 0");
    auto points = [](int count) {
        std::string out = "  kind " + std::to_string(count) + "\n";
        for (int i = 0; i < count; ++i)
            out += "  point\n    version 100\n    mode 0\n    joint -1\n    valueC -1\n"
                   "    followRotation 0\n    box 0.5 0.5 0.5 " + std::to_string(i) + " 0 1 1 0 0 0\n";
        return out;
    };
    text += "children 0\neffects 0\nattachPoints\n  version 100\n  kinds 7\n";
    text += points(1) + points(0) + points(6) + points(0) + points(6) + points(0) + points(10);
    text += "lodMeshes 0\nmarkers 0\nevents 6\n";
    std::string data;
    for (int e = 0; e < 6; ++e) {
        text += Event(std::to_string(0.1 * (e + 1)).c_str(), 8, 8 * e, 0);
        char word[9];
        std::snprintf(word, sizeof(word), "%02x000000", e);
        data += std::string("28000000") + word; // a sound: command 40 and one word
    }
    text += "eventData 48 " + data + "\nmaterialSets 1\nmaterialSet\n  version 100\n  lodNames 0\n  names 0\n";
    return text;
}

TEST(GameModelFiles, AModelIsReadWhole) {
    BuiltModel model(WideJoints(), WideDefinition());
    UnitModelDefinition unit;
    BuildingModelDefinition building;
    ASSERT_EQ(1, MakeUnitModelDefinition("wide.mdf", model.definition, model.pJoints, unit));
    ASSERT_EQ(1, MakeBuildingModelDefinition("wide.mdf", model.definition, &model.joints, building));
    UnitModel::ClearDefinitions();
    BuildingModel::ClearDefinitions();
    ASSERT_EQ(1, UnitModel::AddDefinition(unit));
    ASSERT_EQ(1, BuildingModel::AddDefinition(building));
    UnitModel walker;
    BuildingModel house;
    ASSERT_EQ(1, walker.Init("wide.mdf"));
    ASSERT_EQ(1, house.Init("wide.mdf"));
    // The variant with the events played to its end fires every one of them.
    walker.SetAnimation(79, 0, 0, -1);
    walker.SetLooping(0);
    walker.UpdateAnimation(2000);
    const K_OrientedBox extra;
    const int added = house.AddAttachPoint(kAttachFootprint, extra);
    struct Case {
        const char* what;
        uint32_t expected, read;
    };
    const Case cases[] = {
        {"animations", 80, walker.HasAnimation(79) ? uint32_t(unit.m_Animations.Size()) : 0},
        {"variants", 6, walker.GetVariantCount(79)},
        {"events", 6, uint32_t(walker.FindVariant(79, 0) ? walker.FindVariant(79, 0)->m_Events.Size() : 0)},
        {"events fired", 6, uint32_t(walker.GetFiredEvents().size())},
        {"bones", 40, walker.GetBoneCount()},
        {"the last bone's flag", 39, uint32_t(walker.FindBoneWithFlag(kBoneFlagRider))},
        {"hit boxes", 6, walker.GetAttachPointCount(kAttachKindHitBox)},
        {"pick boxes", 6, walker.GetAttachPointCount(kAttachKindPickBox)},
        {"building bones", 40, house.GetBoneCount()},
        {"footprint points and one added", 11, added ? house.GetAttachPointCount(kAttachFootprint) : 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.read) << c.what;
    EXPECT_FLOAT_EQ(0.6f, walker.FindVariant(79, 0)->m_Events[5].m_Position);
    EXPECT_EQ(5, walker.FindVariant(79, 0)->m_Events[5].m_Bone); // the sound's one word
    AttachBox box;
    ASSERT_EQ(1, walker.GetAttachPoint(kAttachKindHitBox, 5, box));
    EXPECT_FLOAT_EQ(5.0f, box.m_Centre.x);
    UnitModel::ClearDefinitions();
    BuildingModel::ClearDefinitions();
}

// Builds the demo data file and models into a folder, as the demo build script does, and serves
// the models the data names.
TEST(GameModelFiles, EveryDemoUnitAndBuildingTypeResolvesItsModel) {
    testing_support::TempDir dir;
    std::string out;
    ASSERT_EQ(0, testing_support::RunCommand(
                     "'" + kKdata + "' dat build '" + kContent + "/data' '" +
                         dir.Native("Kaidomar.Dat") + "' >/dev/null && mkdir -p '" +
                         dir.Native("Models") + "' && for f in '" + kContent +
                         "'/models/*.txt; do n=$(basename \"$f\" .txt); '" + kKdata +
                         "' model build \"$f\" '" + dir.Native("Models") +
                         "'/\"$n\" >/dev/null || exit 1; done",
                     &out))
        << out;
    DatLoader loader;
    ASSERT_EQ(1, loader.Load(Engine(dir.Engine("Kaidomar.Dat"))));
    UnitModel::ClearDefinitions();
    BuildingModel::ClearDefinitions();

    const GameModelsResult result = RegisterGameModels(loader, Engine(dir.Engine("Models")));
    EXPECT_EQ(0u, result.m_Failed);
    EXPECT_EQ(5u, result.m_UnitModels);     // peasant, soldier, archer, horse, hunter
    // keep, hut, hall, well, storage, stable, watchtower, the rally flag and the stabled horse
    EXPECT_EQ(9u, result.m_BuildingModels);
    EXPECT_EQ(2u, result.m_MagicObjectModels); // the lantern and the shrine's block

    int units = 0, buildings = 0;
    for (int32_t type = 0; type < kUnitTypeCount; ++type) {
        const Data_Units* pRow = loader.FindUnitsRecord(type);
        if (!pRow) continue;
        ++units;
        const Data_Models* pModel = loader.FindModelsRecord(pRow->m_Model);
        ASSERT_NE(nullptr, pModel) << type;
        UnitModel model;
        ASSERT_EQ(1, model.Init(pModel->m_Name.GetNarrow())) << type;
        // Every unit idles and walks; fighters strike at the event of their attack state.
        EXPECT_TRUE(model.HasAnimation(10) && model.HasAnimation(28)) << type;
        if (pRow->m_RangedWeapon >= 0) {
            EXPECT_FLOAT_EQ(0.5f, model.GetEventPosition(2, 0, 18)) << type;
        } else if (pRow->m_CloseCombatWeapon >= 0) {
            EXPECT_FLOAT_EQ(0.5f, model.GetEventPosition(0, 0, 1)) << type;
        }
        EXPECT_EQ(1u, model.GetAttachPointCount(kAttachKindHitBox)) << type;
        EXPECT_EQ(1u, model.GetAttachPointCount(kAttachKindPickBox)) << type; // what a click takes
        EXPECT_EQ(12u, model.GetBoneCount()) << type; // every joint of the walking skeleton
    }
    for (int32_t type = 0; type < kBuildingTypeCount; ++type) {
        const Data_Buildings* pRow = loader.FindBuildingsRecord(type);
        if (!pRow) continue;
        ++buildings;
        const Data_Models* pModel = loader.FindModelsRecord(pRow->m_Model);
        ASSERT_NE(nullptr, pModel) << type;
        BuildingModel model;
        ASSERT_EQ(1, model.Init(pModel->m_Name.GetNarrow())) << type;
        int work = 0, exits = 0, stalls = 0;
        for (uint32_t b = 0; b < model.GetBoneCount(); ++b) {
            work += (model.GetBoneFlags(b) & kBoneFlagWorkPosition) != 0;
            exits += (model.GetBoneFlags(b) & kBoneFlagExit) != 0;
            stalls += (model.GetBoneFlags(b) & kBoneFlagHorseSlot) != 0;
        }
        EXPECT_EQ(4, work) << type;
        EXPECT_EQ(1, exits) << type;
        const int stable = type == 10 || type == 35 || type == 49 || type == 68;
        EXPECT_EQ(stable ? 4 : 0, stalls) << type;
        EXPECT_EQ(1u, model.GetAttachPointCount(kAttachHit)) << type;
    }
    EXPECT_EQ(24, units); // fourteen soldiers and peasants, ten animals and creatures
    EXPECT_EQ(32, buildings);
    UnitModel::ClearDefinitions();
    BuildingModel::ClearDefinitions();
}

} // namespace
