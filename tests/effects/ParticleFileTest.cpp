// Particle-system files: each version's layout (against bytes laid out by hand and the writer),
// the modes held to their ranges, the refusals, and the definitions LoadParticleSystem makes:
// sharing by base name, prefixed names and their resolution, finite systems, reference cycles.
#include "effects/ParticleModule.h"
#include "formats/ParticleWriter.h"
#include "formats/UvaWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace particle_file_test {

using testing_support::TempDir;

// Builds particle-system files in memory, by hand or from a ParticleSource through ParticleWriter,
// and checks what comes back. The reader tests pass the bytes straight to ReadParticleFile, the
// module tests store them in a temporary folder and go through LoadParticleSystem, and the last
// test drives the kdata program. Sample supplies a shared source that tests change in a field or
// two. ParticleModule keeps definitions between loads, so its fixture starts and shuts it down
// around each test, and files loaded within one test need different base names unless sharing is
// the point. Numbers are laid out low byte first.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char(value >> (8 * i) & 0xFF);
}
void PutF32(std::string& out, float value) {
    uint32_t bits;
    // Copies the bits instead of converting the value, so 1.0f goes in as its float bytes and not
    // as the integer 1.
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

int Read(const std::string& bytes, ParticleFileContents& out, K_RefusalReason* pWhy = nullptr) {
    return ReadParticleFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out,
                            pWhy);
}
int Read(const std::vector<uint8_t>& bytes, ParticleFileContents& out,
         K_RefusalReason* pWhy = nullptr) {
    return ReadParticleFile(bytes.data(), bytes.size(), out, pWhy);
}

// No records: the header, the system block in the version's size, three zero counts and from
// version 9 an empty event block.
TEST(ParticleFileTest, SystemBlockIs52BytesUpTo13And36From14) {
    // The last version with the long block and the first with the short one; the 16 bytes between
    // them are the rotation angle and axis.
    for (uint32_t version : {13u, 14u}) {
        std::string bytes;
        PutU32(bytes, version);
        PutU32(bytes, 4);
        if (version == 13) {
            PutF32(bytes, 90.0f); // rotation angle and axis
            PutF32(bytes, 0.0f);
            PutF32(bytes, 0.0f);
            PutF32(bytes, 1.0f);
        }
        PutF32(bytes, 45.0f); // spin rate and axis
        PutF32(bytes, 0.0f);
        PutF32(bytes, 1.0f);
        PutF32(bytes, 0.0f);
        PutU32(bytes, 0);    // capacity
        PutF32(bytes, 7.5f); // culling radius
        PutF32(bytes, 1.0f); // emitter offset
        PutF32(bytes, 2.0f);
        PutF32(bytes, 3.0f);
        PutU32(bytes, 0);
        PutU32(bytes, 0);
        PutU32(bytes, 0);
        PutU32(bytes, 0);
        EXPECT_EQ(bytes.size(), version == 13 ? 8u + 52 + 16 : 8u + 36 + 16);
        ParticleFileContents f;
        ASSERT_EQ(Read(bytes, f), 1) << version;
        // Version 14 has no rotation angle in the file, and the reader then gives 0.
        EXPECT_EQ(f.m_System.m_RotationAngle, version == 13 ? 90.0f : 0.0f);
        EXPECT_EQ(f.m_System.m_SpinRate, 45.0f);
        EXPECT_EQ(f.m_System.m_SpinAxis[1], 1.0f);
        EXPECT_EQ(f.m_System.m_Capacity, 0u);
        EXPECT_EQ(f.m_System.m_CullRadius, 7.5f);
        EXPECT_EQ(f.m_System.m_EmitterOffset[2], 3.0f);
        // And the writer lays the same bytes out.
        ParticleSource s;
        s.version = version;
        s.system = f.m_System;
        const std::vector<uint8_t> built = ParticleWriter::Build(s);
        EXPECT_EQ(std::string(built.begin(), built.end()), bytes) << version;
    }
}

// One emitter and one type by hand, version 8: no events, no emitter extension, no direction
// mode, no event data; the type with its single references, the unused name and the uva name.
TEST(ParticleFileTest, Version8ByHand) {
    std::string bytes;
    PutU32(bytes, 8);
    PutU32(bytes, 4);
    for (int i = 0; i < 13; ++i) PutU32(bytes, 0);
    PutU32(bytes, 1);                                           // one starting emitter
    for (int i = 0; i < 40; ++i) PutU32(bytes, i == 1 ? 3 : 0); // kind 3
    // A name is a word of 1, one zero byte, a length that counts the terminator, then two-byte
    // characters, low byte first, and a two-byte zero. "E" has length 2 and takes 4 + 1 + 4 + 4 =
    // 13 bytes. Widening with a zero byte suits ASCII names only.
    auto putName = [&bytes](const std::string& name) {
        PutU32(bytes, 1);
        bytes += '\0';
        PutU32(bytes, uint32_t(name.size() + 1));
        for (char c : name) bytes += std::string{c, '\0'};
        bytes += std::string(2, '\0');
    };
    putName("E");
    putName("T");
    PutU32(bytes, 1); // one path point
    PutF32(bytes, 1.0f);
    PutF32(bytes, 2.0f);
    PutF32(bytes, 3.0f);
    PutU32(bytes, 0); // no triggered emitters
    PutU32(bytes, 1); // one type
    // Words 26 and 27 are the collision and orientation modes, set outside their ranges on
    // purpose: the reader must hold them to the nearest end instead of refusing the file. Read as
    // signed, 0xFFFFFFFF is -1.
    for (int i = 0; i < 29; ++i) PutU32(bytes, i == 27 ? 20 : i == 26 ? 0xFFFFFFFF : 0);
    putName("T");
    putName("T");      // transformation (key 0)
    PutU32(bytes, 0);  // no triggered emitter
    putName("unused"); // read and ignored
    putName("a.uva");
    PutU32(bytes, 1); // stop on transformation
    ParticleFileContents f;
    K_RefusalReason why;
    ASSERT_EQ(Read(bytes, f, &why), 1) << why.m_Check << " " << why.m_Offset;
    ASSERT_EQ(f.m_StartingEmitters.size(), 1u);
    const ParticleEmitter& e = f.m_StartingEmitters[0];
    EXPECT_EQ(e.m_Block.m_Kind, 3u);
    EXPECT_STREQ(e.m_Name.GetNarrow(), "E");
    EXPECT_STREQ(e.m_TypeName.GetNarrow(), "T");
    ASSERT_EQ(e.m_PathPoints.size(), 1u);
    EXPECT_EQ(e.m_PathPoints[0].z, 3.0f);
    EXPECT_TRUE(e.m_Events.empty());
    // Version 8 does not store this field, and its fallback is 1, not 0.
    EXPECT_EQ(e.m_KeepHorizontal, 1u);
    ASSERT_EQ(f.m_Types.size(), 1u);
    const ParticleType& t = f.m_Types[0];
    EXPECT_EQ(t.m_Block.m_OrientationMode, 12); // 20 held to 12
    EXPECT_EQ(t.m_Block.m_CollisionMode, 0);    // -1 held to 0
    ASSERT_EQ(t.m_Transforms.size(), 1u);
    EXPECT_EQ(t.m_Transforms[0].m_Key, 0u);
    EXPECT_TRUE(t.m_TriggeredEmitters.empty());
    EXPECT_STREQ(t.m_UvaName.GetNarrow(), "a.uva");
    EXPECT_EQ(t.m_StopOnTransform, 1u);
    EXPECT_TRUE(f.m_EventData.empty());
}

// One source for all versions, as the writer leaves out what the given version does not store. The
// values tested differ from the reader's fallbacks, so a lost field shows up: keepHorizontal is 0
// here against a fallback of 1.
ParticleSource Sample(uint32_t version) {
    ParticleSource s;
    s.version = version;
    s.system.m_Capacity = 50;
    ParticleEmitterSource e;
    e.name = "Sparks";
    e.typeName = "Glow";
    e.block.m_Rate = 25.0f;
    e.path = {0, 0, 0, 1, 2, 3};
    e.events = {{0.5f, 1, 2, "Flash"}};
    e.startDelay = 0.25f;
    e.sequential = 1;
    e.sequentialStep = 0.5f;
    e.directionMode = 2;
    e.keepHorizontal = 0;
    s.startingEmitters = {e};
    // The list above holds its own copy, so the triggered emitter repeats the same settings under
    // another name.
    e.name = "Burst";
    s.triggeredEmitters = {e};
    ParticleTypeSource t;
    t.name = "Glow";
    t.ignoredName = "old";
    t.uva = "glow.uva";
    t.block.m_EndAction = 3;
    t.stopOnTransform = 1;
    t.extension.m_AttractEnd = 2.0f;
    t.ownAngle = 0;
    // "Glow" points back at this type and "Ash" at no type in the file, which covers both a
    // resolved and an unresolved name.
    t.transforms = {{0, "Glow"}, {5, "Ash"}};
    t.triggeredEmitters = {{0, "Burst"}};
    s.types = {t};
    s.eventData = {1, 2, 3, 4};
    return s;
}

TEST(ParticleFileTest, EachVersionKeepsItsOwnFields) {
    for (uint32_t v = 7; v <= 15; ++v) {
        ParticleFileContents f;
        K_RefusalReason why;
        ASSERT_EQ(Read(ParticleWriter::Build(Sample(v)), f, &why), 1)
            << v << " " << why.m_Check << " " << why.m_Offset;
        const ParticleEmitter& e = f.m_StartingEmitters.at(0);
        const ParticleType& t = f.m_Types.at(0);
        // The number compared with v is the first version that stores the field; below it the
        // fallback must appear, which is 1 for m_KeepHorizontal and m_OwnAngle and zero or empty
        // for the others. The ignored name goes the other way: kept up to version 12 and empty
        // after it.
        EXPECT_EQ(e.m_Events.size(), v >= 9 ? 1u : 0u) << v;
        EXPECT_EQ(f.m_EventData.size(), v >= 9 ? 4u : 0u) << v;
        EXPECT_EQ(e.m_StartDelay, v >= 10 ? 0.25f : 0.0f) << v;
        EXPECT_EQ(e.m_DirectionMode, v >= 12 ? 2u : 0u) << v;
        EXPECT_EQ(e.m_KeepHorizontal, v >= 15 ? 0u : 1u) << v;
        EXPECT_EQ(t.m_StopOnTransform, v >= 8 ? 1u : 0u) << v;
        EXPECT_EQ(t.m_Extension.m_AttractEnd, v >= 10 ? 2.0f : 0.0f) << v;
        EXPECT_EQ(t.m_OwnAngle, v >= 11 ? 0u : 1u) << v;
        EXPECT_EQ(t.m_IgnoredName.IsEmpty(), v > 12) << v;
        // Up to 10 one unkeyed reference each; from 11 the keyed lists.
        EXPECT_EQ(t.m_Transforms.size(), v >= 11 ? 2u : 1u) << v;
        EXPECT_EQ(t.m_Transforms.back().m_Key, v >= 11 ? 5u : 0u) << v;
        EXPECT_EQ(t.m_TriggeredEmitters.size(), 1u) << v;
        EXPECT_EQ(f.m_TriggeredEmitters.size(), 1u) << v;
    }
}

TEST(ParticleFileTest, RefusesWhatItCannotReadWhole) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* check;
    };
    std::vector<Case> cases;
    // The writer does not check these values, so a source spoilt in one field still becomes a
    // file. Starting again from a fresh Sample keeps that field the one cause of refusal.
    ParticleSource s = Sample(15);
    s.version = 6;
    cases.push_back({"version 6", ParticleWriter::Build(s), "version is not 7 to 15"});
    s = Sample(15);
    s.marker = 3;
    cases.push_back({"marker 3", ParticleWriter::Build(s), "marker is not 4"});
    s = Sample(15);
    s.system.m_Capacity = 10001;
    cases.push_back({"capacity", ParticleWriter::Build(s), "particle capacity is above 10000"});
    s = Sample(15);
    s.startingEmitters[0].events[0].dataSize = 4; // offset 1 + 4 > 4 bytes of data
    cases.push_back({"event", ParticleWriter::Build(s), "event's data lies outside"});
    std::vector<uint8_t> cut = ParticleWriter::Build(Sample(15));
    cut.resize(cut.size() - 5); // into the event data
    cases.push_back({"cut", cut, "event data passes the end"});
    // An emitter count of a million with a few hundred bytes behind it.
    std::vector<uint8_t> count = ParticleWriter::Build(Sample(15));
    const uint32_t million = 1000000;
    // The starting emitter count follows the 8-byte header and the 36-byte system block, at offset
    // 44. The file's size stays the same, so the count can be refused only by holding it against
    // the bytes left.
    std::memcpy(count.data() + 8 + 36, &million, 4);
    cases.push_back({"count", count, "emitter count passes the end"});
    for (const Case& c : cases) {
        ParticleFileContents f;
        K_RefusalReason why;
        EXPECT_EQ(Read(c.bytes, f, &why), 0) << c.what;
        // Stops here on null, because std::string must not be built from a null pointer.
        ASSERT_NE(why.m_Check, nullptr) << c.what;
        EXPECT_NE(std::string(why.m_Check).find(c.check), std::string::npos)
            << c.what << ": " << why.m_Check;
        EXPECT_GE(why.m_Offset, 0) << c.what;
    }
}

// Each test gets a newly started module, so the counts checked below begin at zero. A destructor's
// body runs before its members are destroyed, so the folder still exists while the module shuts
// down.
struct ParticleModuleTest : ::testing::Test {
    ParticleModuleTest() { ParticleModule::Init(); }
    ~ParticleModuleTest() override { ParticleModule::Shutdown(); }
    K_String Write(const std::string& name, const ParticleSource& s) {
        const std::vector<uint8_t> bytes = ParticleWriter::Build(s);
        dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(dir.Engine(name).c_str());
        return path;
    }
    TempDir dir;
};

TEST_F(ParticleModuleTest, SameBaseNameInTwoFoldersIsOneDefinition) {
    const ParticleSystemHandle first = LoadParticleSystem(Write("a/Fire.psy", Sample(15)), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ParticleModule::GetDefinition(first)->m_UseCount, 0u);
    // Another folder, another version and another case in the name, yet the first definition comes
    // back and keeps its spelling "Fire". m_UseCount counts the loads after the first: 0, then 1.
    const ParticleSystemHandle second = LoadParticleSystem(Write("b/fire.psy", Sample(9)), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ParticleModule::GetDefinition(first)->m_UseCount, 1u);
    EXPECT_STREQ(ParticleModule::GetDefinition(first)->m_Name.GetNarrow(), "Fire");
    EXPECT_EQ(ParticleModule::GetDefinitionCount(), 1u);
}

TEST_F(ParticleModuleTest, NamesArePrefixedAndResolvedWithinTheFile) {
    UvaSource uva;
    const std::vector<uint8_t> uvaBytes = UvaWriter::Build(uva);
    dir.WriteFile("fx/glow.uva", std::string(uvaBytes.begin(), uvaBytes.end()));
    // Both files hold the same names; the base name and an underscore put in front keep them
    // apart, so "Sparks" of Torch.psy becomes "Torch_Sparks".
    const ParticleSystemHandle torch = LoadParticleSystem(Write("fx/Torch.psy", Sample(15)), 1);
    const ParticleSystemHandle lamp = LoadParticleSystem(Write("fx/Lamp.psy", Sample(15)), 1);
    const ParticleSystem* pTorch = ParticleModule::GetDefinition(torch);
    const ParticleSystem* pLamp = ParticleModule::GetDefinition(lamp);
    ASSERT_TRUE(pTorch && pLamp);
    const ParticleEmitter* pSparks = pTorch->m_StartingEmitters.at(0);
    EXPECT_STREQ(pSparks->m_Name.GetNarrow(), "Torch_Sparks");
    EXPECT_STREQ(pSparks->m_TypeName.GetNarrow(), "Torch_Glow");
    const ParticleType* pGlow = pTorch->m_Types.at(0);
    EXPECT_EQ(pSparks->m_pType, pGlow);
    EXPECT_NE(pLamp->m_StartingEmitters.at(0)->m_pType, pGlow); // equal names stay apart
    EXPECT_EQ(pGlow->m_Transforms.at(0).m_pTarget, pGlow);
    // A name that finds no type leaves a null target and the file still loads, so code that
    // follows a transform has to expect null.
    EXPECT_EQ(pGlow->m_Transforms.at(1).m_pTarget, nullptr); // "Torch_Ash": no such type
    EXPECT_EQ(pGlow->m_TriggeredEmitters.at(0).m_pTarget, pTorch->m_TriggeredEmitters.at(0));
    // The animation name is relative to the file's folder; both files share the descriptor.
    ASSERT_NE(pGlow->m_pUvAnim, nullptr);
    EXPECT_EQ(pGlow->m_pUvAnim, pLamp->m_Types.at(0)->m_pUvAnim);
    EXPECT_EQ(pGlow->m_pUvAnim->m_RefCount, 2u);
    // Each file has one starting and one triggered emitter and one type, giving 4 and 2. These are
    // counted before the next load, which adds its own.
    EXPECT_EQ(ParticleModule::GetEmitterCount(), 4u);
    EXPECT_EQ(ParticleModule::GetTypeCount(), 2u);
    // A capacity of 0 gives a system of one particle.
    ParticleSource empty = Sample(15);
    empty.system.m_Capacity = 0;
    EXPECT_EQ(
        ParticleModule::GetDefinition(LoadParticleSystem(Write("Empty.psy", empty), 1))->m_Capacity,
        1u);
}

TEST_F(ParticleModuleTest, ARefusedFileRegistersNothing) {
    ParticleSource s = Sample(15);
    s.types[0].uva = "glow.uva";
    s.startingEmitters[0].events[0].dataOffset = 9;
    UvaSource uva;
    const std::vector<uint8_t> uvaBytes = UvaWriter::Build(uva);
    // The animation file does exist, so the empty cache at the end comes from the refusal and not
    // from a missing file.
    dir.WriteFile("glow.uva", std::string(uvaBytes.begin(), uvaBytes.end()));
    // Clears what an earlier load may have left, so the text checked below belongs to this one.
    K_ClearLastRefusal();
    EXPECT_EQ(LoadParticleSystem(Write("Bad.psy", s), 1), nullptr);
    EXPECT_NE(K_GetLastRefusal().find("Bad.psy: an event's data lies outside the event data"),
              std::string::npos)
        << K_GetLastRefusal();
    EXPECT_EQ(ParticleModule::GetDefinitionCount(), 0u);
    EXPECT_EQ(ParticleModule::GetEmitterCount(), 0u);
    EXPECT_EQ(ParticleModule::GetTypeCount(), 0u);
    EXPECT_EQ(ParticleModule::GetUvAnimCache().GetCount(), 0u);
}

TEST_F(ParticleModuleTest, FiniteWhenEveryEmitterEnds) {
    struct Case {
        uint32_t starting, triggered;
        uint32_t finite;
    };
    // Kinds 1 and 3 end; 0, 2 and 4 do not in these cases. One endless emitter in either list
    // makes the system endless: {1, 2} through the triggered one, {4, 1} through the starting one.
    const Case cases[] = {{1, 3, 1}, {3, 3, 1}, {0, 3, 0}, {1, 2, 0}, {4, 1, 0}};
    int n = 0;
    for (const Case& c : cases) {
        ParticleSource s = Sample(15);
        s.startingEmitters[0].block.m_Kind = c.starting;
        s.triggeredEmitters[0].block.m_Kind = c.triggered;
        // Each case needs a new base name: a repeated one would return the earlier case's
        // definition, and its m_Finite with it.
        const std::string name = "F" + std::to_string(n++) + ".psy";
        EXPECT_EQ(ParticleModule::GetDefinition(LoadParticleSystem(Write(name, s), 1))->m_Finite,
                  c.finite)
            << c.starting << " " << c.triggered;
    }
}

// Types A, B, C and triggered emitters E, F; the links of each case, end actions 1 (transform)
// and 3 (start an emitter).
TEST_F(ParticleModuleTest, ACycleIsANameMetAgainOnThePath) {
    // One row adds one outgoing link, and rows with the same type name add up, so A with two rows
    // gets two targets.
    struct Link {
        const char* type;
        const char* transformTo; // "" none
        const char* emitterTo;   // "" none
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        const char* emitterE; // type E emits
        const char* emitterF;
        int cycle;
    };
    // The diamonds reach D, or B, twice but along different branches, so no name repeats on one
    // path. A -> E -> A passes through an emitter and still counts as a cycle.
    const Case cases[] = {
        {"self-transform", {{"A", "A", ""}}, "", "", 1},
        {"chain A -> E -> B", {{"A", "", "E"}, {"B", "", ""}}, "B", "", 0},
        {"loop A -> E -> A", {{"A", "", "E"}}, "A", "", 1},
        {"diamond A -> B, C -> D",
         {{"A", "B", ""}, {"A", "C", ""}, {"B", "D", ""}, {"C", "D", ""}, {"D", "", ""}},
         "",
         "",
         0},
        {"emitter diamond A -> E, F -> B",
         {{"A", "", "E"}, {"A", "", "F"}, {"B", "", ""}},
         "B",
         "B",
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        ParticleSource s;
        for (const char* name : {"E", "F"}) {
            ParticleEmitterSource e;
            e.name = name;
            e.typeName = name[0] == 'E' ? c.emitterE : c.emitterF;
            s.triggeredEmitters.push_back(e);
        }
        for (const Link& link : c.links) {
            // Looked up anew for each link, because emplace_back may move the vector's elements
            // and leave an older pointer dangling.
            ParticleTypeSource* pType = nullptr;
            for (ParticleTypeSource& t : s.types)
                if (t.name == link.type) pType = &t;
            if (!pType) {
                s.types.emplace_back();
                pType = &s.types.back();
                pType->name = link.type;
            }
            if (*link.transformTo) {
                // The end action has to match the links. It is one value per type, so a type with
                // both kinds of link would keep the last one set; the cases give each type one
                // kind.
                pType->block.m_EndAction = 1;
                pType->transforms.emplace_back(0, link.transformTo);
            }
            if (*link.emitterTo) {
                pType->block.m_EndAction = 3;
                pType->triggeredEmitters.emplace_back(0, link.emitterTo);
            }
        }
        for (const char* name : {"B", "C", "D"}) { // every target exists as a type
            bool found = false;
            for (const ParticleTypeSource& t : s.types) found = found || t.name == name;
            if (!found) {
                s.types.emplace_back();
                s.types.back().name = name;
            }
        }
        const std::string file = "C" + std::to_string(n++) + ".psy";
        const ParticleSystem* pDef =
            ParticleModule::GetDefinition(LoadParticleSystem(Write(file, s), 1));
        ASSERT_NE(pDef, nullptr) << c.what;
        EXPECT_EQ(pDef->HasReferenceCycle(), c.cycle) << c.what;
    }
}

// Returns the program's exit status, which the test below expects to be 0 for success and 1 for a
// file it cannot read. The arguments go into the command unchanged, so callers quote their own
// paths.
int Kdata(const std::string& arguments, std::string* out = nullptr) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' particle " + arguments,
                                       out);
}

TEST(KdataParticleTest, BuildDumpBuildGivesTheSameBytesInEveryVersion) {
    TempDir dir;
    for (uint32_t v = 7; v <= 15; ++v) {
        ParticleSource s = Sample(v);
        // 1/3 has no finite decimal form, so equal bytes show that the dump prints enough digits
        // to rebuild the same float. This works on versions up to 13, as later ones do not store
        // the axis.
        s.system.m_RotationAxis[0] = 1.0f / 3.0f;
        s.types[0].block.m_CollisionMode = 4;
        const std::vector<uint8_t> bytes = ParticleWriter::Build(s);
        dir.WriteFile("a.psy", std::string(bytes.begin(), bytes.end()));
        std::string text;
        ASSERT_EQ(Kdata("dump '" + dir.Native("a.psy") + "'", &text), 0) << v;
        dir.WriteFile("a.txt", text);
        ASSERT_EQ(Kdata("build '" + dir.Native("a.txt") + "' '" + dir.Native("b.psy") + "'"), 0);
        EXPECT_EQ(dir.ReadFile("b.psy"), std::string(bytes.begin(), bytes.end())) << v << text;
    }
    // The length is passed because the first zero byte would otherwise end the string. The file
    // holds version 15 and marker 4 and then stops, so the missing system block is reported at
    // offset 8, where it would begin.
    dir.WriteFile("short.psy", std::string("\x0f\0\0\0\x04\0\0\0", 8));
    std::string out;
    EXPECT_EQ(Kdata("dump '" + dir.Native("short.psy") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("system block runs past the end of the file (offset 8)"), std::string::npos)
        << out;
}

} // namespace particle_file_test
