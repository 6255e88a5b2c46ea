#pragma once
// Bounded reads of the model system's files (definitions, meshes, skeletons, skins). Every read
// fails past the end of the file, every count is checked against the bytes left before anything
// is allocated for it, and the first failure is reported as a refusal line naming the file, the
// check and the byte offset. Lives on the stack of one Read call.
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

class K_BitArray;
class K_File;
class K_OrientedBox;

class ModelFileReader {
public:
    // what: a short name of the kind of file, used when the file carries no path.
    ModelFileReader(K_File& file, const char* what);

    int U32(uint32_t& out, const char* check);
    int I32(int32_t& out, const char* check);
    int F32(float& out, const char* check);
    int Floats(float* out, uint32_t count, const char* check);
    int Bytes(void* out, uint32_t count, const char* check);
    int String(K_String& out, const char* check);
    int BitSet(K_BitArray& out, const char* check);
    // u32 presence flag, then a bit set only when it is non-zero (else the set stays empty).
    int OptionalBitSet(K_BitArray& out, const char* check);
    int Box(K_OrientedBox& out, const char* check);
    int Skip(uint64_t bytes, const char* check);
    // 1 when count records of at least minBytes each fit in the bytes left; else refused.
    int Fits(uint64_t count, uint64_t minBytes, const char* check);
    // Reports a refusal at the current offset; always 0, for `return reader.Refuse(...)`.
    int Refuse(const char* check);
    int RefuseAt(const char* check, int64_t offset);

    int64_t Tell() const;
    uint64_t Left() const;
    K_File& File() { return m_File; }

    // For the data tool: every string read from that file afterwards is also appended to kept
    // exactly as stored (form byte, size, text), so a dump can say how it was stored. A null
    // file or list keeps nothing again.
    static void KeepStoredStrings(const K_File* file, std::vector<std::vector<uint8_t>>* kept);

private:
    K_File& m_File;
    const char* m_What;
};
