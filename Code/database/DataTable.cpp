/*
 * Typed reads over a K_File, each returning 0 on failure: the signed, 64-bit and float reads are
 * all built on ReadUInt32, while Fits relies on BytesLeft to bound a count before memory is
 * allocated for it.
 */
#include "database/DataTable.h"

// The file is little-endian whatever the host: values are put together byte by byte.
int DatReader::ReadUInt32(uint32_t& value) {
    uint8_t b[4];
    if (!m_File.Read(b, 1, 4)) return 0;
    // Each byte is widened before its shift, since b[3] << 24 as a plain int could overflow; bytes
    // 01 02 00 00 give 513.
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return 1;
}

int DatReader::ReadInt32(int32_t& value) {
    uint32_t bits;
    if (!ReadUInt32(bits)) return 0;
    value = static_cast<int32_t>(bits);
    return 1;
}

int DatReader::ReadUInt64(uint64_t& value) {
    uint32_t low, high;
    // The low half is stored first; if the high half fails, the low four bytes are already
    // consumed.
    if (!ReadUInt32(low) || !ReadUInt32(high)) return 0;
    value = uint64_t(high) << 32 | low;
    return 1;
}

int DatReader::ReadFloat(float& value) {
    uint32_t bits;
    if (!ReadUInt32(bits)) return 0;
    static_assert(sizeof(float) == 4, "IEEE single precision");
    __builtin_memcpy(&value, &bits, 4);
    return 1;
}

int DatReader::ReadByte(uint8_t& value) {
    return m_File.Read(&value, 1, 1);
}

int DatReader::ReadString(K_String& value) {
    return value.Read(m_File);
}

int DatReader::Seek(uint64_t position) {
    const int64_t size = m_File.GetSize();
    // A negative size must be caught before the cast, which would turn it into a huge bound;
    // position == size is accepted.
    if (size < 0 || position > static_cast<uint64_t>(size)) return 0;
    return m_File.Seek(static_cast<int64_t>(position));
}

uint64_t DatReader::BytesLeft() const {
    const int64_t size = m_File.GetSize();
    const int64_t position = m_File.Tell();
    if (size < 0 || position < 0 || position > size) return 0;
    return static_cast<uint64_t>(size - position);
}

int DatReader::Fits(uint64_t count, uint64_t itemBytes) const {
    if (itemBytes == 0) return 1;
    // Dividing avoids the overflow of count * itemBytes: with 10 bytes left and 4-byte items, 2
    // fit and 3 are refused.
    return count <= BytesLeft() / itemBytes;
}
