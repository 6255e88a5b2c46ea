// Arbitrary bytes read as the 40-byte oriented box record through a memory file, then put
// through every box test with rays and spheres taken from the bytes that follow. Whatever the
// floats (NaN, infinities, a rotation that is no rotation), nothing may trap, and a record that
// reads must come back byte for byte from the writer.
#include "k_standard/K_BoundingBox.h"
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const FuzzScratchFile& InputPath() {
    static const FuzzScratchFile s_File("box_fuzz_in");
    return s_File;
}

const FuzzScratchFile& CopyPath() {
    static const FuzzScratchFile s_File("box_fuzz_copy");
    return s_File;
}

// Floats from the bytes after the record, or fixed ones when they run out.
class FloatSource {
public:
    FloatSource(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    float Next() {
        if (m_Position + 4 > m_Size) return float(m_Fallback++ % 7) - 3.0f;
        float value;
        std::memcpy(&value, m_Data + m_Position, 4);
        m_Position += 4;
        return value;
    }
    K_Vector3 NextVector() {
        float x = Next(), y = Next();
        return K_Vector3(x, y, Next());
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    unsigned m_Fallback = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0; // a memory file needs at least one byte
    InputPath().Write(data, size);
    K_File file;
    if (!file.OpenInMemory(InputPath().EnginePathWide(), nullptr, 0)) return 0;
    K_OrientedBox box;
    const int read = box.Read(file);
    Check(read == (size >= K_OrientedBox::kRecordSize));
    if (!read) return 0;

    {
        K_File out;
        Check(out.Create(CopyPath().EnginePathWide()) == 1);
        Check(box.Write(out) == 1);
    }
    {
        std::ifstream in(CopyPath().NativePath(), std::ios::binary);
        std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
        Check(written.size() == K_OrientedBox::kRecordSize &&
              std::memcmp(written.data(), data, K_OrientedBox::kRecordSize) == 0);
    }

    FloatSource source(data + K_OrientedBox::kRecordSize, size - K_OrientedBox::kRecordSize);
    const K_Vector3* corners = box.GetCorners();
    (void)corners;
    K_Vector3 ground[4];
    box.GetGroundCorners(ground, source.Next());
    for (int round = 0; round < 4; ++round) {
        const K_Vector3 a = source.NextVector();
        K_Vector3 b = source.NextVector();
        K_Vector3 hit;
        box.IntersectRay(a, b, hit);
        box.IntersectSegment(a, b, hit);
        box.IntersectsSphere(a, source.Next());
        box.SurfacePointToward(a, hit);

        const K_BoundingBox aligned(box.m_Centre, box.m_HalfExtents);
        aligned.ContainsPoint(a.x, a.y, a.z);
        aligned.IntersectsSphere(b, source.Next());
        aligned.IntersectRay(a, b, hit);
        aligned.IntersectSegment(a, b, hit);
        aligned.SurfacePointToward(a, hit);

        K_Plane plane;
        plane.SetFromNormalAndPoint(box.m_HalfExtents, box.m_Centre);
        IntersectSegmentTriangle(a, b, ground[0], ground[1], ground[2], plane, hit);
        IsPointInTriangle(a, corners[0], corners[3], corners[5], plane);
    }
    K_OrientedBox moved = box;
    moved.Transform(K_Matrix(source.NextVector(), box.m_Rotation));
    moved.ScaleExtents(source.NextVector());
    moved.SetMinMax(source.NextVector(), source.NextVector());
    return 0;
}
