// Skinning and joint evaluation of the model system, each beside a naive twin in the same run:
// the naive skinning transforms every vertex on its own (no sharing), the naive pose builds every
// joint by walking its parent chain with keys found by linear search. Before timing, both sides
// are checked to give the same results. Last, the frame cost of 500 walking figures (display
// advance, pose, mesh evaluation and skinning), against a 16 ms frame on one core; and the same
// figures as model instances of one definition through the model system (a game turn's logic
// update and a frame's Update each), on the null rasterizer.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "formats/ModelWriter.h"
#include "models/JointAnimInstance.h"
#include "models/MeshAnimInstance.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes a made-up walker (skeleton, mesh, skin and definition) to a temporary folder and times
// the model code on it. World loads the files through the caches and serves the first five
// benchmarks and the summary; Instances loads the same folder through ModelSystem for the last
// two. Both are built on first use and then shared, so poses carry over from one benchmark to the
// next. NaiveSkin works on the engine's joint matrices, whereas NaivePose starts from the raw
// keys. CheckAgreement has to run first: it aborts on a mismatch and leaves figure 0 posed and
// evaluated for the skinning benchmarks.
constexpr int kJoints = 12;
constexpr uint32_t kGrid = 24; // 24 x 24 = 576 vertices, 1058 triangles
constexpr int kFigures = 500;

// Normalises the axis first, so callers may pass any length but zero. The quaternion holds the
// half angle: 0.6 radians gives w = cos 0.3, about 0.955.
K_Quaternion AxisAngle(float x, float y, float z, float angle) {
    const float n = std::sqrt(x * x + y * y + z * z);
    K_Quaternion q;
    q.w = std::cos(angle / 2);
    q.x = x / n * std::sin(angle / 2);
    q.y = y / n * std::sin(angle / 2);
    q.z = z / n * std::sin(angle / 2);
    return q;
}

struct Files {
    std::filesystem::path dir;
    K_String skeleton, mesh, skin;
};

// Turns forward slashes into backslashes, so that paths from a system that uses forward slashes
// also reach the engine in the form it is given here.
K_String EnginePath(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    K_String out;
    out.SetNarrow(text.c_str());
    return out;
}

// Fills each data structure in memory, then writes it with ModelWriter, so the benchmarks read the
// files through the engine's own loaders. The folder is left for World's destructor to remove.
Files MakeFiles() {
    Files f;
    f.dir = std::filesystem::temp_directory_path() / ("modelbench-" + std::to_string(std::rand()));
    std::filesystem::create_directories(f.dir);
    // A walking figure's skeleton: a spine of four, two arms of three, a head and a tail.
    const int parents[kJoints] = {-1, 0, 1, 2, 3, 4, 5, 3, 7, 8, 3, 0};
    auto j = std::make_unique<JointAnimData>();
    j->m_Joints.Allocate(kJoints);
    j->m_DefaultPositions.assign(kJoints, K_Vector3(0.0f, 0.0f, 0.4f));
    j->m_RestPositions.assign(kJoints, K_Vector3());
    j->m_RestRotations.assign(kJoints, K_Quaternion());
    j->m_Clips.Allocate(1);
    j->m_Clips[0].duration = 1.0f;
    j->m_Clips[0].tracks.Allocate(kJoints);
    for (int i = 0; i < kJoints; ++i) {
        // Each joint's parent has a lower number than the joint itself, and -1 marks the root,
        // where NaivePose's walk up the chain ends.
        j->m_Joints[uint32_t(i)].parent = parents[i];
        JointTrack& t = j->m_Clips[0].tracks[uint32_t(i)];
        t.keyCount = 5;
        t.hasPositions = 1;
        t.hasRotations = 1;
        for (int k = 0; k < 5; ++k) {
            // Five keys at 0, 0.25, 0.5, 0.75 and 1 fill the clip's duration of 1 exactly.
            t.times.push_back(float(k) / 4.0f);
            // Only the root travels, 0.5 in x per key and 2.0 over the clip. Every joint moves by
            // 0.1 in y on the odd keys.
            t.positions.push_back(K_Vector3(i == 0 ? 0.5f * float(k) : 0.0f, 0.1f * float(k % 2), 0.4f));
            // The axis differs from joint to joint, and the angle goes 0, 0.3, 0.6, 0, 0.3 over
            // the keys, so there is a real rotation to blend between any two neighbouring keys.
            t.rotations.push_back(AxisAngle(1.0f, 0.2f * float(i), 0.5f, 0.3f * float(k % 3)));
        }
    }
    auto m = std::make_unique<MeshData>();
    const uint32_t v = kGrid * kGrid;
    m->m_BaseCounts[kMeshPositions] = v;
    for (uint32_t y = 0; y < kGrid; ++y)
        for (uint32_t x = 0; x < kGrid; ++x) m->m_Positions.push_back(K_Vector3(float(x) * 0.1f, float(y) * 0.1f, 1.0f));
    for (uint32_t y = 0; y + 1 < kGrid; ++y)
        for (uint32_t x = 0; x + 1 < kGrid; ++x) {
            // The cell's first corner. Its two triangles share the edge from a + 1 to a + 24 and
            // have the same winding; for a = 0 they are 0, 1, 24 and 1, 25, 24. The highest index,
            // 575, fits 16 bits.
            const uint16_t a = uint16_t(y * kGrid + x);
            m->m_Indices.insert(m->m_Indices.end(), {a, uint16_t(a + 1), uint16_t(a + kGrid),
                                                     uint16_t(a + 1), uint16_t(a + kGrid + 1),
                                                     uint16_t(a + kGrid)});
        }
    // Each position belongs to exactly one vertex, so the sharing table maps every entry to itself
    // with a count of 1.
    MeshSharing& s = m->m_Sharing[kMeshPositions];
    for (uint32_t i = 0; i < v; ++i) {
        m->m_PosIndex.push_back(i);
        s.counts.push_back(1);
        s.vertices.push_back(i);
    }
    // A single frame at time 0: the mesh itself does not change shape, and all movement comes from
    // the joints.
    m->m_Animations.Allocate(1);
    m->m_Animations[0].frameCount = 1;
    m->m_Animations[0].duration = 1.0f;
    m->m_Animations[0].times = {0.0f};
    auto sk = std::make_unique<SkinData>();
    for (uint32_t i = 0; i < v; ++i) {
        // Every third vertex follows one joint and the others two, so both cases of the skinning
        // are exercised: 192 vertices with one influence and 384 with two.
        const uint32_t count = i % 3 == 0 ? 1 : 2;
        // The first index is taken before the influences are added, so it points at the vertex's
        // own run: vertices 0 to 3 start at 0, 1, 3 and 5.
        sk->m_Vertices.push_back({uint32_t(sk->m_Influences.size()), count});
        // The weight stays 0.6 even where this is the only influence; NaiveSkin counts a lone
        // influence as 1.
        sk->m_Influences.push_back({i % kJoints, 0.6f});
        // The second joint always differs from the first, because the two numbers lie 6i + 3
        // apart, which is odd and so no multiple of 12. Vertex 1 follows joints 1 and 10.
        if (count == 2) sk->m_Influences.push_back({(i * 7 + 3) % kJoints, 0.4f});
    }
    sk->m_JointOffsets.assign(kJoints, K_Vector3(0.1f, 0.0f, 0.2f));
    ModelWriter::WriteFile((f.dir / "walker.jnt").string(), ModelWriter::BuildJointAnim(*j));
    ModelWriter::WriteFile((f.dir / "walker.msh").string(), ModelWriter::BuildMesh(*m));
    ModelWriter::WriteFile((f.dir / "walker.skn").string(), ModelWriter::BuildSkin(*sk));
    // The figure as a model: one looping walk on clip 0.
    ModelDefinition d;
    d.m_Version = 302;
    d.m_Name.SetNarrow("walker");
    d.m_JointAnimNames.Allocate(1);
    d.m_JointAnimNames[0] = EnginePath(f.dir / "walker.jnt");
    d.m_MeshSkinNames.Allocate(1);
    // Mesh and skin are named without a folder, unlike the skeleton above; the folder is the one
    // Instances passes to ModelSystem::Init.
    d.m_MeshSkinNames[0].mesh.SetNarrow("walker.msh");
    d.m_MeshSkinNames[0].skin.SetNarrow("walker.skn");
    d.m_LodMeshIndices = {0};
    d.m_Animations.Allocate(1);
    d.m_Animations[0].flags = 1;
    d.m_Animations[0].totalWeight = 1;
    d.m_Animations[0].variants.Allocate(1);
    d.m_Animations[0].variants[0].version = 100;
    d.m_Animations[0].variants[0].jointClip = 0;
    d.m_Animations[0].variants[0].weight = 1;
    d.m_AttachPoints.m_Valid = 1;
    ModelWriter::WriteFile((f.dir / "walker.mdf").string(), ModelWriter::BuildDefinition(d));
    f.skeleton = EnginePath(f.dir / "walker.jnt");
    f.mesh = EnginePath(f.dir / "walker.msh");
    f.skin = EnginePath(f.dir / "walker.skn");
    return f;
}

// The loaded walker and 500 figures made from it. The files are written while the first member is
// initialised, before the constructor's body asks the caches for them. The caches are declared
// before the instances bound to their data and are therefore destroyed after them.
struct World {
    Files files = MakeFiles();
    JointAnimCache skeletons;
    MeshDataCache meshes;
    SkinDataCache skins;
    // One skin serves all figures; the constructor aborts if it did not load.
    const SkinData* pSkin = nullptr;
    std::vector<std::unique_ptr<JointAnimInstance>> joints;
    std::vector<std::unique_ptr<MeshAnimInstance>> meshInstances;

    World() {
        skeletons.Init();
        meshes.Init();
        skins.Init();
        pSkin = skins.Get(files.skin);
        for (int i = 0; i < kFigures; ++i) {
            joints.push_back(std::make_unique<JointAnimInstance>());
            meshInstances.push_back(std::make_unique<MeshAnimInstance>());
            if (!joints.back()->Bind(files.skeleton, skeletons) ||
                !meshInstances.back()->Bind(files.mesh, 0, 1, 1, meshes) || !pSkin)
                std::abort();
            // Start times 13 apart, so the figures do not all begin the walk together.
            joints.back()->Play(uint32_t(i * 13), 1);
        }
    }
    ~World() {
        joints.clear();
        meshInstances.clear();
        // With an error code the removal reports failure without throwing, which matters because
        // an exception leaving a destructor ends the program.
        std::error_code error;
        std::filesystem::remove_all(files.dir, error);
    }
};

// Built on the first call, which comes from CheckAgreement, so the files and the 500 figures are
// never set up inside a timed loop.
World& TheWorld() {
    static World s_World;
    return s_World;
}

// Every vertex transformed on its own from the mesh's positions.
void NaiveSkin(const MeshData& mesh, const SkinData& skin, const JointAnimInstance& joints,
               std::vector<K_Vector3>& out) {
    const uint32_t n = mesh.GetVertexCount();
    out.resize(n);
    for (uint32_t v = 0; v < n; ++v) {
        // The vertex's entry in the position table, which also selects its skin record.
        const uint32_t e = mesh.m_PosIndex[v];
        const K_Vector3& p = mesh.m_Positions[e];
        const SkinVertex& r = skin.m_Vertices[e];
        K_Vector3 sum;
        for (uint32_t k = 0; k < r.count; ++k) {
            const SkinInfluence& in = skin.m_Influences[r.first + k];
            const K_Matrix& m = *joints.GetJointMatrix(int(in.joint));
            const K_Vector3& o = skin.m_JointOffsets[in.joint];
            // The joint's offset comes off before the joint matrix is applied, so the matrix acts
            // on a point relative to the joint.
            K_Vector3 q(p.x - o.x, p.y - o.y, p.z - o.z);
            q.Transform(m);
            // A lone influence counts in full whatever its stored weight; otherwise such a vertex
            // would be pulled to 0.6 of its place.
            const float w = r.count == 1 ? 1.0f : in.weight;
            sum.Set(sum.x + w * q.x, sum.y + w * q.y, sum.z + w * q.z);
        }
        out[v] = sum;
    }
}

// Joint j's local transform: keys by linear search.
K_Matrix NaiveLocal(const JointAnimData& d, int j, float x) {
    const JointTrack& t = d.m_Clips[0].tracks[uint32_t(j)];
    // Finds the last key at or before x. For x = 0.6 that is key 2 at 0.5, and with key 3 at 0.75
    // the blend factor is 0.1 / 0.25 = 0.4.
    size_t a = 0;
    for (size_t k = 0; k < t.keyCount; ++k)
        if (t.times[k] <= x) a = k;
    // On the last key both ends are the same key, so the span is 0 and the factor is set to 0
    // without a division.
    const size_t b = a + 1 < t.keyCount ? a + 1 : a;
    const float span = t.times[b] - t.times[a];
    const float f = span > 0 ? (x - t.times[a]) / span : 0.0f;
    K_Vector3 p;
    p.Lerp(t.positions[a], t.positions[b], f);
    K_Quaternion q;
    q.Slerp(t.rotations[a], t.rotations[b], f);
    K_Matrix m;
    m.SetRotationTranslation(q, p);
    return m;
}

// Multiplies each joint's local matrix by those of its parents up to the root, and computes them
// anew for every joint. Joint 6 alone takes seven local matrices, and the twelve joints together
// 53.
void NaivePose(const JointAnimData& d, float x, std::vector<K_Matrix>& out) {
    out.resize(size_t(d.GetJointCount()));
    for (int j = 0; j < d.GetJointCount(); ++j) {
        K_Matrix m = NaiveLocal(d, j, x);
        for (int p = d.GetParent(j); p >= 0; p = d.GetParent(p)) m.Multiply(NaiveLocal(d, p, x));
        out[size_t(j)] = m;
    }
}

// Poses figure 0, evaluates its mesh and then skins it, in that order because the skinning uses
// the results of both. It compares the x of every vertex and of every joint's translation, within
// 0.0001.
void CheckAgreement() {
    World& w = TheWorld();
    JointAnimInstance& joints = *w.joints[0];
    MeshAnimInstance& mesh = *w.meshInstances[0];
    joints.AdvanceDisplay(437);
    mesh.Evaluate();
    mesh.Skin(joints, *w.pSkin);
    std::vector<K_Vector3> naive;
    NaiveSkin(*mesh.GetMesh(), *w.pSkin, joints, naive);
    for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
        if (std::fabs(naive[v].x - mesh.GetVertices()[v].x) > 1e-4f) std::abort();
    std::vector<K_Matrix> pose;
    // The display position is read from the engine, so both sides evaluate the same point of the
    // clip.
    NaivePose(*joints.GetData(), joints.GetDisplayPosition(), pose);
    for (int j = 0; j < kJoints; ++j)
        if (std::fabs(pose[size_t(j)].m[3][0] - joints.GetJointMatrix(j)->m[3][0]) > 1e-4f)
            std::abort();
}

void BM_SkinEngine(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        // Neither advances nor evaluates the figure: it skins the pose and vertices already there,
        // so that only the skinning is timed.
        w.meshInstances[0]->Skin(*w.joints[0], *w.pSkin);
        benchmark::DoNotOptimize(w.meshInstances[0]->GetVertices()[0].x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w.meshInstances[0]->GetVertexCount());
}

void BM_SkinNaive(benchmark::State& state) {
    World& w = TheWorld();
    // Kept outside the loop, so only the first iteration allocates memory.
    std::vector<K_Vector3> out;
    for (auto _ : state) {
        NaiveSkin(*w.meshInstances[0]->GetMesh(), *w.pSkin, *w.joints[0], out);
        benchmark::DoNotOptimize(out[0].x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w.meshInstances[0]->GetVertexCount());
}

void BM_JointsEngine(benchmark::State& state) {
    World& w = TheWorld();
    uint32_t time = 0;
    for (auto _ : state) {
        // Moves on 16 ms each time, so each iteration asks for a new display time and not for a
        // pose already computed.
        time += 16;
        w.joints[0]->AdvanceDisplay(time);
        benchmark::DoNotOptimize(w.joints[0]->GetJointMatrix(kJoints - 1)->m[3][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJoints);
}

void BM_JointsNaive(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<K_Matrix> pose;
    float x = 0.0f;
    for (auto _ : state) {
        // The same step of 16 ms on the clip's scale of 0 to 1. After 0.992 the next step would
        // pass the end, so x starts again at 0.
        x = x + 0.016f > 1.0f ? 0.0f : x + 0.016f;
        NaivePose(*w.joints[0]->GetData(), x, pose);
        benchmark::DoNotOptimize(pose[kJoints - 1].m[3][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJoints);
}

// One drawn frame's model work for 500 walking figures (display advance, pose, vertices, skin);
// frame_share is the part of a 16 ms frame it takes.
void BM_Frame500Walkers(benchmark::State& state) {
    World& w = TheWorld();
    uint32_t time = 0;
    for (auto _ : state) {
        time += 16;
        for (int i = 0; i < kFigures; ++i) {
            w.joints[size_t(i)]->AdvanceDisplay(time);
            w.meshInstances[size_t(i)]->Evaluate();
            w.meshInstances[size_t(i)]->Skin(*w.joints[size_t(i)], *w.pSkin);
        }
    }
    // Rate and invert together give elapsed time divided by iterations times 0.016 s: a frame that
    // takes 4 ms shows 0.25.
    state.counters["frame_share"] = benchmark::Counter(
        double(state.iterations()) * 0.016, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same 500 figures as model instances: the rasterizer on its null back end (materials),
// the model system on the files' folder.
struct Instances {
    // Member order matters: the system is given pointers to both random generators, and the models
    // use the system, so destruction in reverse order takes the models first and the generators
    // last.
    K_Random first, second;
    ModelSystem system;
    std::vector<std::unique_ptr<ModelInstance>> models;
    Instances() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        if (Rasterizer::Init(0, &settings, nullptr) < 0) std::abort();
        // Makes sure the walker's folder exists. As World is finished before this constructor is,
        // it is also destroyed after Instances, and the files outlast the models.
        World& w = TheWorld();
        if (!system.Init(&first, &second, EnginePath(w.files.dir), 0)) std::abort();
        ModelInitParams params;
        params.pModelSystem = &system;
        params.name = EnginePath(w.files.dir / "walker.mdf");
        params.level = 0;
        for (int i = 0; i < kFigures; ++i) {
            models.push_back(std::make_unique<ModelInstance>());
            if (!models.back()->Init(params)) std::abort();
            models.back()->PlayAnimation(0, uint32_t(i * 13), 0, 0);
        }
    }
};

// Called ahead of the timed loops, so that starting the rasterizer and loading 500 models is not
// measured. Neither happens when no instance benchmark is run.
Instances& TheInstances() {
    static Instances s_Instances;
    return s_Instances;
}

// A game turn of 500 instances: the logic layers, variants, root motion and events.
void BM_Turn500Instances(benchmark::State& state) {
    Instances& set = TheInstances();
    uint32_t time = 0;
    for (auto _ : state) {
        // One game turn of 100 ms, against the 16 ms steps of the frame benchmarks.
        time += 100;
        for (auto& model : set.models) model->UpdateAnimation(time, 0, 0, -1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFigures);
}

// A drawn frame's Update of 500 instances (display pose, mesh, skin, effects, children):
// frame_share as above.
void BM_Frame500Instances(benchmark::State& state) {
    Instances& set = TheInstances();
    const K_Matrix world;
    uint32_t time = 0;
    for (auto _ : state) {
        time += 16;
        for (auto& model : set.models) model->Update(time, world);
    }
    state.counters["frame_share"] = benchmark::Counter(
        double(state.iterations()) * 0.016, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SkinEngine);
BENCHMARK(BM_SkinNaive);
BENCHMARK(BM_JointsEngine);
BENCHMARK(BM_JointsNaive);
BENCHMARK(BM_Frame500Walkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn500Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame500Instances)->Unit(benchmark::kMillisecond);

// Processor time of n runs of a body, for the ratio summary.
template <typename Body> double Seconds(int n, Body body) {
    // The body gets the run's number, so that a caller can move time on from one run to the next.
    const std::clock_t start = std::clock();
    for (int i = 0; i < n; ++i) body(i);
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

void Summary() {
    World& w = TheWorld();
    std::vector<K_Vector3> out;
    std::vector<K_Matrix> pose;
    const double skin = Seconds(4000, [&](int) { w.meshInstances[0]->Skin(*w.joints[0], *w.pSkin); });
    const double skinNaive = Seconds(4000, [&](int) {
        NaiveSkin(*w.meshInstances[0]->GetMesh(), *w.pSkin, *w.joints[0], out);
    });
    const double joints = Seconds(40000, [&](int i) { w.joints[0]->AdvanceDisplay(uint32_t(i) * 16u); });
    const double jointsNaive = Seconds(40000, [&](int i) {
        // Goes through the clip in 60 steps from 0 to 59/60, so the naive side also computes
        // changing poses.
        NaivePose(*w.joints[0]->GetData(), float(i % 60) / 60.0f, pose);
    });
    std::printf("skinning: naive / engine = %.2f\njoint evaluation: naive / engine = %.2f\n",
                skinNaive / skin, jointsNaive / joints);
}

} // namespace

int main(int argc, char** argv) {
    // Stands before the benchmark library reads its arguments, so the results are compared
    // whichever benchmarks are selected.
    CheckAgreement();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Summary();
    benchmark::Shutdown();
    return 0;
}
