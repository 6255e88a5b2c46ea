#pragma once
// The bounded reader and writer the saved parts of paths and pathing groups share: typed reads
// that fail past the end of the file, counts checked against the bytes left, and one refusal
// line (file, check, offset) for the first failure.
#include <cstdint>

class K_File;
class K_Vector3;

namespace path_io {

class PartReader {
public:
    explicit PartReader(K_File& file);
    int Marker(uint32_t& markerCounter, const char* what);
    int Int(int32_t& out, const char* what);
    int Float(float& out, const char* what);
    int Vector(K_Vector3& out, const char* what);
    // 1 when count items of itemBytes each fit in what is left of the file.
    int Fits(int32_t count, uint32_t itemBytes, const char* what);
    // Reports a failed check at the offset of the last field read.
    int Refuse(const char* check);

private:
    int Field(void* pOut, uint32_t bytes, const char* what);
    K_File& m_File;
    int64_t m_FieldOffset;
};

int WriteInt(K_File& file, int32_t value);
int WriteFloat(K_File& file, float value);
int WriteVector(K_File& file, const K_Vector3& value);

} // namespace path_io
