// Arbitrary bytes through the archive decompression: as a bare DCL stream into a bounded
// output, and as a compressed block whose head is the first 12 bytes. A success must be
// consistent; anything else may fail but never read or write out of bounds or hang. The data
// also goes through our encoder and back, in the mode and window its first byte picks.
#include "formats/DclImplode.h"
#include "k_standard/K_Decompress.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kOutputLimit = 1 << 20;

uint8_t* Output() {
    static std::vector<uint8_t> output(kOutputLimit);
    return output.data();
}

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* output = Output();

    size_t consumed = 0, produced = 0;
    size_t capacity = size ? (size_t(data[size - 1]) << 12) % kOutputLimit : 0;
    if (K_Explode(data, size, output, capacity, &consumed, &produced) == K_EXPLODE_OK)
        Check(consumed <= size && produced <= capacity);

    K_CompressedHead head;
    if (K_ReadCompressedHead(data, size, &head)) {
        const uint8_t* packed = data + K_COMPRESSED_HEAD_SIZE;
        uint32_t packedLength = uint32_t(size - K_COMPRESSED_HEAD_SIZE);
        uint32_t result = K_Decompress(packed, packedLength, output, kOutputLimit, head);
        Check(result == 0 || result == head.unpackedSize);
    }

    if (size > 0 && size <= 16384) {
        DclLiteralMode mode = (data[0] & 1) ? DclLiteralMode::Ascii : DclLiteralMode::Binary;
        int bits = 4 + (data[0] >> 1) % 3;
        std::vector<uint8_t> stream;
        Check(DclImplode(data, size, mode, bits, stream));
        Check(K_Explode(stream.data(), stream.size(), output, size, &consumed, &produced) ==
              K_EXPLODE_OK);
        Check(consumed == stream.size() && produced == size &&
              std::memcmp(output, data, size) == 0);
    }
    return 0;
}
