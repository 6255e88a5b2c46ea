#pragma once
// Row layouts of the game data file "Kaidomar.Dat", declared once per table and walked by every
// reader and writer of the file, so that the engine and the data tool cannot drift apart.
//
// A table's row is a struct holding the stored fields in stored order. It lists them once, in
// VisitFields, and each user walks that list with a visitor of its own:
//   - DatLoader reads rows with DatReadVisitor (below) over DatMemoryReader, bounded by the
//     bytes of the file;
//   - the data tool (tools/formats/DatWriter) takes the column directory from DatColumnVisitor,
//     fills rows from text cells and writes them with its own visitor;
//   - DatRowMinBytes gives the smallest stored row, which bounds a row count read from a file.
//
// Declaring a table (in its group header Code/database/Data_<Group>.h, listed in Tables.h):
//
//   struct Data_Creatures {
//       int32_t m_Id;       // every row starts with its signed id
//       int32_t m_UnitType; // id of Data_Units that a map spawner releases
//
//       template <class V> void VisitFields(V& v) {
//           v.Int32("Id", m_Id);
//           v.Int32("UnitType", m_UnitType);
//       }
//   };
//
// Field kinds: stored form, member type, column type code written to the column directory.
//   v.Int32 ("Name", int32_t&)   4 bytes, signed             4 (int)
//   v.UInt32("Name", uint32_t&)  4 bytes, unsigned           4 (int; the text cell may be signed)
//   v.Float ("Name", float&)     4-byte IEEE float           5 (float)
//   v.Fixed ("Name", int32_t&)   4-byte 16.16 fixed point    4 (int: the raw value, 1.0 = 65536)
//   v.Byte  ("Name", uint8_t&)   1 byte                      2 (byte)
//   v.String("Name", K_String&)  stream form (K_String)      7 (string)
// A field that repeats is an array member, walked with each element's index; element i gets the
// column "Name[i]":
//       int32_t m_SpecialCommand[5];
//       v.Int32s("SpecialCommand", m_SpecialCommand);   // = v.Int32("SpecialCommand",
//       m_SpecialCommand[i], i)
//
// Rules for row types:
//   - the first field is the id: int32_t m_Id, visited as v.Int32("Id", m_Id) (the loader
//     indexes rows by m_Id);
//   - numeric members have no initialisers: a row's constructor constructs its strings empty and
//     touches nothing else (the loader fills every field it keeps);
//   - a field whose meaning is open still gets a kind and a name ("Open24" for field 24): every
//     stored field is kept, in order, since level scripts read rows by their layout;
//   - column names are ASCII letters, digits and '_': they head the columns of the readable
//     sources of the data tool.
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstddef>
#include <cstdint>

// Column type codes of the file's column directories (the typed reader knows all eight; the
// rows this program defines use 2, 4, 5 and 7).
enum DatColumnType : uint32_t {
    kDatColumnUInt8 = 0,  // 1 byte, unsigned
    kDatColumnChar16 = 1, // 2 bytes: one UTF-16 unit
    kDatColumnByte = 2,   // 1 byte, unsigned
    kDatColumnInt16 = 3,  // 2 bytes, signed
    kDatColumnInt32 = 4,  // 4 bytes, signed
    kDatColumnFloat = 5,  // 4-byte IEEE float
    kDatColumnDouble = 6, // 8-byte IEEE double
    kDatColumnString = 7, // stream form
    kDatColumnTypeCount = 8,
};

// Stored sizes of the smallest field of each kind (a string of length 0 is its form byte and
// its 4-byte length).
constexpr uint32_t kDatValueBytes = 4;
constexpr uint32_t kDatByteBytes = 1;
constexpr uint32_t kDatMinStringBytes = 5;

// The bounded reader of the data file: little-endian typed reads that fail past the end of the
// file, and the check a count must pass before anything is allocated for it.
class DatReader {
public:
    explicit DatReader(K_File& file) : m_File(file) {}

    int ReadInt32(int32_t& value);
    int ReadUInt32(uint32_t& value);
    int ReadUInt64(uint64_t& value);
    int ReadFloat(float& value);
    int ReadByte(uint8_t& value);
    int ReadString(K_String& value); // refuses a length past the bytes left
    int Seek(uint64_t position);     // positions past the end are refused

    uint64_t BytesLeft() const;
    // 1 when count items of at least itemBytes stored bytes each can still be in the file.
    int Fits(uint64_t count, uint64_t itemBytes) const;

    K_File& GetFile() { return m_File; }

private:
    K_File& m_File;
};

// The same reads over a whole file held in memory, for the loader: inline, each checked against
// the bytes left, so reading a row costs little more than copying it. The position never passes
// the end; a failed read leaves it where it was. Strings take their text from the room set with
// SetStringRoom while it lasts (they borrow it), else from buffers of their own.
class DatMemoryReader {
public:
    DatMemoryReader(const uint8_t* bytes, uint64_t size) : m_pBytes(bytes), m_Size(size) {}

    void SetStringRoom(K_StringUnits* room) { m_pRoom = room; }

    [[gnu::always_inline]] int ReadUInt32(uint32_t& value) {
        if (m_Size - m_Position < 4) return 0;
        const uint8_t* b = m_pBytes + m_Position;
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        m_Position += 4;
        return 1;
    }
    [[gnu::always_inline]] int ReadInt32(int32_t& value) {
        uint32_t bits;
        if (!ReadUInt32(bits)) return 0;
        value = static_cast<int32_t>(bits);
        return 1;
    }
    [[gnu::always_inline]] int ReadUInt64(uint64_t& value) {
        uint32_t low, high;
        if (m_Size - m_Position < 8 || !ReadUInt32(low) || !ReadUInt32(high)) return 0;
        value = uint64_t(high) << 32 | low;
        return 1;
    }
    [[gnu::always_inline]] int ReadFloat(float& value) {
        uint32_t bits;
        if (!ReadUInt32(bits)) return 0;
        static_assert(sizeof(float) == 4, "IEEE single precision");
        __builtin_memcpy(&value, &bits, 4);
        return 1;
    }
    [[gnu::always_inline]] int ReadByte(uint8_t& value) {
        if (m_Position == m_Size) return 0;
        value = m_pBytes[m_Position++];
        return 1;
    }
    // The text goes from the bytes straight into the string (K_String::ReadFromMemory refuses a
    // length past the bytes left).
    [[gnu::always_inline]] int ReadString(K_String& value) {
        uint64_t used = 0;
        const uint8_t* at = m_pBytes + m_Position;
        const uint64_t left = m_Size - m_Position;
        if (!(m_pRoom ? value.ReadFromMemory(at, left, used, *m_pRoom)
                      : value.ReadFromMemory(at, left, used)))
            return 0;
        m_Position += used;
        return 1;
    }
    [[gnu::always_inline]] int Seek(uint64_t position) {
        if (position > m_Size) return 0;
        m_Position = position;
        return 1;
    }

    uint64_t BytesLeft() const { return m_Size - m_Position; }
    uint64_t GetPosition() const { return m_Position; }
    int Fits(uint64_t count, uint64_t itemBytes) const {
        return itemBytes == 0 || count <= BytesLeft() / itemBytes;
    }

private:
    const uint8_t* m_pBytes;
    uint64_t m_Size;
    uint64_t m_Position = 0;
    K_StringUnits* m_pRoom = nullptr;
};

// Array helpers shared by every visitor: Derived supplies the per-field methods
// (name, value, index), index -1 for a plain field.
template <class Derived> class DatVisitor {
public:
    template <size_t N> void Int32s(const char* name, int32_t (&values)[N]) {
        for (size_t i = 0; i < N; ++i) Self().Int32(name, values[i], static_cast<int>(i));
    }
    template <size_t N> void UInt32s(const char* name, uint32_t (&values)[N]) {
        for (size_t i = 0; i < N; ++i) Self().UInt32(name, values[i], static_cast<int>(i));
    }
    template <size_t N> void Floats(const char* name, float (&values)[N]) {
        for (size_t i = 0; i < N; ++i) Self().Float(name, values[i], static_cast<int>(i));
    }
    template <size_t N> void Fixeds(const char* name, int32_t (&values)[N]) {
        for (size_t i = 0; i < N; ++i) Self().Fixed(name, values[i], static_cast<int>(i));
    }
    template <size_t N> void Bytes(const char* name, uint8_t (&values)[N]) {
        for (size_t i = 0; i < N; ++i) Self().Byte(name, values[i], static_cast<int>(i));
    }
    template <size_t N> void Strings(const char* name, K_String (&values)[N]) {
        for (size_t i = 0; i < N; ++i) Self().String(name, values[i], static_cast<int>(i));
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// Reads one row field by field through either reader; after the first failed read the rest are
// skipped and Ok() is 0.
template <class Reader> class DatReadVisitor : public DatVisitor<DatReadVisitor<Reader>> {
public:
    explicit DatReadVisitor(Reader& reader) : m_Reader(reader) {}

    // Forced inline: a row of a few hundred fields is then one straight run of bounded reads
    // instead of a call per field.
    [[gnu::always_inline]] void Int32(const char*, int32_t& value, int = -1) {
        m_Ok = m_Ok && m_Reader.ReadInt32(value);
    }
    [[gnu::always_inline]] void UInt32(const char*, uint32_t& value, int = -1) {
        m_Ok = m_Ok && m_Reader.ReadUInt32(value);
    }
    [[gnu::always_inline]] void Float(const char*, float& value, int = -1) {
        m_Ok = m_Ok && m_Reader.ReadFloat(value);
    }
    [[gnu::always_inline]] void Fixed(const char*, int32_t& value, int = -1) {
        m_Ok = m_Ok && m_Reader.ReadInt32(value);
    }
    [[gnu::always_inline]] void Byte(const char*, uint8_t& value, int = -1) {
        m_Ok = m_Ok && m_Reader.ReadByte(value);
    }
    [[gnu::always_inline]] void String(const char*, K_String& value, int = -1) {
        m_Ok = m_Ok && m_Reader.ReadString(value);
    }

    int Ok() const { return m_Ok; }

private:
    Reader& m_Reader;
    int m_Ok = 1;
};

// Lists a row's columns: calls sink(name, index, typeCode) once per stored field, in order
// (index -1 for a plain field, the element index for an array element).
template <class Sink> class DatColumnVisitor : public DatVisitor<DatColumnVisitor<Sink>> {
public:
    explicit DatColumnVisitor(Sink& sink) : m_Sink(sink) {}

    void Int32(const char* name, int32_t&, int index = -1) { m_Sink(name, index, kDatColumnInt32); }
    void UInt32(const char* name, uint32_t&, int index = -1) {
        m_Sink(name, index, kDatColumnInt32);
    }
    void Float(const char* name, float&, int index = -1) { m_Sink(name, index, kDatColumnFloat); }
    void Fixed(const char* name, int32_t&, int index = -1) { m_Sink(name, index, kDatColumnInt32); }
    void Byte(const char* name, uint8_t&, int index = -1) { m_Sink(name, index, kDatColumnByte); }
    void String(const char* name, K_String&, int index = -1) {
        m_Sink(name, index, kDatColumnString);
    }

private:
    Sink& m_Sink;
};

// Adds up the smallest stored size of a row.
class DatMinBytesVisitor : public DatVisitor<DatMinBytesVisitor> {
public:
    void Int32(const char*, int32_t&, int = -1) { m_Bytes += kDatValueBytes; }
    void UInt32(const char*, uint32_t&, int = -1) { m_Bytes += kDatValueBytes; }
    void Float(const char*, float&, int = -1) { m_Bytes += kDatValueBytes; }
    void Fixed(const char*, int32_t&, int = -1) { m_Bytes += kDatValueBytes; }
    void Byte(const char*, uint8_t&, int = -1) { m_Bytes += kDatByteBytes; }
    void String(const char*, K_String&, int = -1) { m_Bytes += kDatMinStringBytes; }

    uint32_t m_Bytes = 0;
};

template <class Reader, class Row> int DatReadRow(Reader& reader, Row& row) {
    DatReadVisitor<Reader> visitor(reader);
    row.VisitFields(visitor);
    return visitor.Ok();
}

template <class Row> uint32_t DatRowMinBytes() {
    Row row{}; // zeroed: a visitor that lists or sizes fields reads none of them
    DatMinBytesVisitor visitor;
    row.VisitFields(visitor);
    return visitor.m_Bytes;
}
