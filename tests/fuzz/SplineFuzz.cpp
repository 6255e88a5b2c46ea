// Arbitrary bytes read as a rotation spline and as a position spline, through a memory file. A
// read may fail but never crash, overrun or hang; a spline that reads must hold ids 0 .. N - 1,
// evaluate anywhere without trapping, give key parameters on the spline, and survive its own
// writer and reader unchanged. Small splines also get their tangents and tables rebuilt.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Spline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const FuzzScratchFile& InputPath() {
    static const FuzzScratchFile s_File("spline_fuzz_in");
    return s_File;
}

const FuzzScratchFile& CopyPath() {
    static const FuzzScratchFile s_File("spline_fuzz_copy");
    return s_File;
}

const float kParams[] = {-1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 1.5f, 7.0f, 1e9f, -1e30f};

template <typename Spline> int ReadBack(const Spline& spline, Spline& copy) {
    {
        K_File out;
        Check(out.Create(CopyPath().EnginePathWide()) == 1);
        Check(spline.Write(out) == 1);
    }
    K_File in;
    Check(in.Open(CopyPath().EnginePathWide()) == 1);
    return copy.Read(in);
}

void FuzzQuat(K_File& file) {
    K_QuatSpline spline;
    if (!spline.Read(file)) {
        Check(spline.GetCount() == 0);
        return;
    }
    const uint32_t count = spline.GetCount();
    for (uint32_t id = 0; id < count; ++id) Check(spline.GetKey(id) != nullptr);
    Check(spline.GetKey(count) == nullptr);

    K_QuatSpline copy;
    Check(ReadBack(spline, copy) == 1);
    Check(copy.GetCount() == count && copy.GetMode() == spline.GetMode() &&
          copy.GetTimeWord() == spline.GetTimeWord());
    for (uint32_t id = 0; id < count; ++id)
        Check(std::memcmp(copy.GetKey(id), spline.GetKey(id), sizeof(K_QuatSplineKey)) == 0);

    for (int pass = 0; pass < 2; ++pass) {
        for (float t : kParams) {
            K_Quaternion q;
            Check(spline.Evaluate(t, q) == (count >= 2));
            Check(spline.EvaluateNormalized(t, q) == (count >= 2));
        }
        if (count > 16) break;
        spline.ComputeTangents();
    }
}

void FuzzVector(K_File& file) {
    K_VectorSpline spline;
    if (!spline.Read(file)) {
        Check(spline.GetCount() == 0 && !spline.HasArcLengthTables());
        return;
    }
    const uint32_t count = spline.GetCount();
    for (uint32_t id = 0; id < count; ++id) Check(spline.GetKey(id) != nullptr);
    Check(spline.GetKey(count) == nullptr);

    K_VectorSpline copy;
    Check(ReadBack(spline, copy) == 1);
    Check(copy.GetCount() == count && copy.GetMode() == spline.GetMode() &&
          copy.GetMemberValue() == spline.GetMemberValue() &&
          copy.GetArcLengthMode() == spline.GetArcLengthMode() &&
          copy.HasArcLengthTables() == spline.HasArcLengthTables());
    for (uint32_t id = 0; id < count; ++id)
        Check(std::memcmp(copy.GetKey(id), spline.GetKey(id), sizeof(K_VectorSplineKey)) == 0);
    for (uint32_t segment = 0; spline.HasArcLengthTables() && segment + 1 < count; ++segment)
        Check(std::memcmp(copy.GetArcLengthTable(segment), spline.GetArcLengthTable(segment),
                          K_VectorSpline::kTableSamples * sizeof(float)) == 0);

    for (int pass = 0; pass < 2; ++pass) {
        for (float t : kParams) {
            K_Vector3 v;
            Check(spline.Evaluate(t, v) == (count >= 2));
            Check(spline.EvaluateNormalized(t, v) == (count >= 2));
            const float param = spline.ParamAtFraction(t);
            Check(param >= 0.0f && (count < 2 || param <= float(count - 1)));
            const float atDistance = spline.ParamAtDistance(t * 3.0f);
            Check(atDistance >= 0.0f && (count < 2 || atDistance <= float(count - 1)));
        }
        // Rebuilding tables walks 10000 samples per segment: only for small splines.
        if (count > 4) break;
        spline.ComputeTangents(1);
        Check(count < 2 || spline.HasArcLengthTables());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0; // a memory file needs at least one byte
    InputPath().Write(data, size);
    K_File file;
    if (!file.OpenInMemory(InputPath().EnginePathWide(), nullptr, 0)) return 0;
    FuzzQuat(file);
    Check(file.Seek(0) == 1);
    FuzzVector(file);
    return 0;
}
