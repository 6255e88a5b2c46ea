/*
 * Converts level records between fields and stored bytes at fixed offsets, in Decode and Encode
 * pairs that mirror each other line by line. Neither half checks a length, so the caller's buffer
 * must hold the record's kSize bytes. The placement forms share DecodeHead and EncodeHead for
 * their common start and add their own tail. An offset changed in one half must change in the
 * other, or a level read and written back no longer matches.
 */
#include "world/LevelRecords.h"

using namespace klevel;

namespace klevelrecords_internal {

// The first 44 bytes shared by every placement form.
template <typename R> void DecodeHead(R& r, const uint8_t* p) {
    // Rotation takes bytes 0..15, position 16..27, then four words at 28, 32, 36 and 40, so each
    // form's own fields start at 44. The records have no common base class; the template only
    // needs these member names.
    r.m_Rotation = GetQuaternion(p);
    r.m_Position = GetVector3(p + 16);
    // The type is signed, so a stored 0xFFFFFFFF reads back as -1.
    r.m_Type = int32_t(GetU32(p + 28));
    r.m_Word32 = GetU32(p + 32);
    r.m_Word36 = GetU32(p + 36);
    r.m_NameIndex = GetU32(p + 40);
}

template <typename R> void EncodeHead(const R& r, uint8_t* p) {
    PutQuaternion(p, r.m_Rotation);
    PutVector3(p + 16, r.m_Position);
    PutU32(p + 28, uint32_t(r.m_Type));
    PutU32(p + 32, r.m_Word32);
    PutU32(p + 36, r.m_Word36);
    PutU32(p + 40, r.m_NameIndex);
}

} // namespace klevelrecords_internal

using namespace klevelrecords_internal;

void PlacementRecord::Decode(const uint8_t* p) {
    DecodeHead(*this, p);
    // The three words lie at 44, 48 and 52 and end at 56, the record's kSize.
    for (uint32_t i = 0; i < 3; ++i) m_Values[i] = GetU32(p + 44 + 4 * i);
}

void PlacementRecord::Encode(uint8_t* p) const {
    EncodeHead(*this, p);
    for (uint32_t i = 0; i < 3; ++i) PutU32(p + 44 + 4 * i, m_Values[i]);
}

void ScaledPlacementRecord::Decode(const uint8_t* p) {
    DecodeHead(*this, p);
    m_Scale = GetVector3(p + 44);
}

void ScaledPlacementRecord::Encode(uint8_t* p) const {
    EncodeHead(*this, p);
    PutVector3(p + 44, m_Scale);
}

void MagicPlacementRecord::Decode(const uint8_t* p) {
    DecodeHead(*this, p);
    // The player word takes 44, which moves the scale to 48 and the end to 60; these bytes cannot
    // be read as a scaled placement.
    m_Player = GetU32(p + 44);
    m_Scale = GetVector3(p + 48);
}

void MagicPlacementRecord::Encode(uint8_t* p) const {
    EncodeHead(*this, p);
    PutU32(p + 44, m_Player);
    PutVector3(p + 48, m_Scale);
}

void StaticObject2Record::Decode(const uint8_t* p) {
    // The nested placement fills its own 56 bytes, so the two words follow at 56 and 60 and the
    // record ends at 64.
    m_Placement.Decode(p);
    m_Words[0] = GetU32(p + 56);
    m_Words[1] = GetU32(p + 60);
}

void StaticObject2Record::Encode(uint8_t* p) const {
    m_Placement.Encode(p);
    PutU32(p + 56, m_Words[0]);
    PutU32(p + 60, m_Words[1]);
}

void PairedObjectRecord::Decode(const uint8_t* p) {
    DecodeHead(*this, p);
    // The second position lies where the scaled form keeps its scale, with one more word after it
    // at 56.
    m_SecondPosition = GetVector3(p + 44);
    m_Word56 = GetU32(p + 56);
}

void PairedObjectRecord::Encode(uint8_t* p) const {
    EncodeHead(*this, p);
    PutVector3(p + 44, m_SecondPosition);
    PutU32(p + 56, m_Word56);
}

void PlayerSetupRecord::Decode(const uint8_t* p) {
    m_Vector = GetVector3(p);
    m_PlayerIndex = GetU32(p + 12);
    m_ClanId = GetU32(p + 16);
    m_Value = GetU32(p + 20);
    m_Flag = GetU32(p + 24);
    // Ten words from 28 on: the last, i = 9, lies at 64, so the next field starts at 68.
    for (uint32_t i = 0; i < 10; ++i) m_Relations[i] = GetU32(p + 28 + 4 * i);
    m_Word68 = GetU32(p + 68);
}

void PlayerSetupRecord::Encode(uint8_t* p) const {
    PutVector3(p, m_Vector);
    PutU32(p + 12, m_PlayerIndex);
    PutU32(p + 16, m_ClanId);
    PutU32(p + 20, m_Value);
    PutU32(p + 24, m_Flag);
    for (uint32_t i = 0; i < 10; ++i) PutU32(p + 28 + 4 * i, m_Relations[i]);
    PutU32(p + 68, m_Word68);
}

void ScriptWaypointRecord::Decode(const uint8_t* p) {
    m_NameIndex = GetU32(p);
    m_Position = GetVector3(p + 4);
    m_Value = GetF32(p + 16);
}

void ScriptWaypointRecord::Encode(uint8_t* p) const {
    PutU32(p, m_NameIndex);
    PutVector3(p + 4, m_Position);
    PutF32(p + 16, m_Value);
}

void Marker61Record::Decode(const uint8_t* p) {
    m_NameIndex = GetU32(p);
    m_Position = GetVector3(p + 4);
    // Four single bytes at 16..19, copied as they lie without any byte order.
    for (uint32_t i = 0; i < 4; ++i) m_Bytes[i] = p[16 + i];
    m_Value = GetF32(p + 20);
}

void Marker61Record::Encode(uint8_t* p) const {
    PutU32(p, m_NameIndex);
    PutVector3(p + 4, m_Position);
    for (uint32_t i = 0; i < 4; ++i) p[16 + i] = m_Bytes[i];
    PutF32(p + 20, m_Value);
}

void SpawnPointRecord::Decode(const uint8_t* p) {
    m_Word0 = GetU32(p);
    m_Word4 = GetU32(p + 4);
    m_NameIndex = GetU32(p + 8);
    m_Position = GetVector3(p + 12);
    m_Value = GetF32(p + 24);
    m_Word28 = GetU32(p + 28);
    // These two words are signed, unlike the one at 28; the casts keep the bits in both
    // directions.
    m_Word32 = int32_t(GetU32(p + 32));
    m_Word36 = int32_t(GetU32(p + 36));
}

void SpawnPointRecord::Encode(uint8_t* p) const {
    PutU32(p, m_Word0);
    PutU32(p + 4, m_Word4);
    PutU32(p + 8, m_NameIndex);
    PutVector3(p + 12, m_Position);
    PutF32(p + 24, m_Value);
    PutU32(p + 28, m_Word28);
    PutU32(p + 32, uint32_t(m_Word32));
    PutU32(p + 36, uint32_t(m_Word36));
}

void StartPositionRecord::Decode(const uint8_t* p) {
    m_Position = GetVector3(p);
    m_Words[0] = GetU32(p + 12);
    m_Words[1] = GetU32(p + 16);
}

void StartPositionRecord::Encode(uint8_t* p) const {
    PutVector3(p, m_Position);
    PutU32(p + 12, m_Words[0]);
    PutU32(p + 16, m_Words[1]);
}

void Marker70Record::Decode(const uint8_t* p) {
    m_NameIndex = GetU32(p);
    m_Position = GetVector3(p + 4);
    m_Word16 = GetU32(p + 16);
}

void Marker70Record::Encode(uint8_t* p) const {
    PutU32(p, m_NameIndex);
    PutVector3(p + 4, m_Position);
    PutU32(p + 16, m_Word16);
}

void SpareRecord::Decode(const uint8_t* p) {
    m_Words[0] = GetU32(p);
    m_Words[1] = GetU32(p + 4);
}

void SpareRecord::Encode(uint8_t* p) const {
    PutU32(p, m_Words[0]);
    PutU32(p + 4, m_Words[1]);
}

void LightRecord::Decode(const uint8_t* p) {
    for (uint32_t i = 0; i < 3; ++i) m_Colors[i] = GetU32(p + 4 * i);
    m_Position = GetVector3(p + 12);
    m_Direction = GetVector3(p + 24);
    // Six words fill 36..59 and leave the type at 60. They are kept as raw bits, so nothing is
    // lost on the way back.
    for (uint32_t i = 0; i < 6; ++i) m_Parameters[i] = GetU32(p + 36 + 4 * i);
    m_Type = GetU32(p + 60);
    m_Group = GetU32(p + 64);
    m_NameIndex = GetU32(p + 68);
}

void LightRecord::Encode(uint8_t* p) const {
    for (uint32_t i = 0; i < 3; ++i) PutU32(p + 4 * i, m_Colors[i]);
    PutVector3(p + 12, m_Position);
    PutVector3(p + 24, m_Direction);
    for (uint32_t i = 0; i < 6; ++i) PutU32(p + 36 + 4 * i, m_Parameters[i]);
    PutU32(p + 60, m_Type);
    PutU32(p + 64, m_Group);
    PutU32(p + 68, m_NameIndex);
}

void CameraWaypointRecord::Decode(const uint8_t* p) {
    m_NameIndex = GetU32(p);
    // Six floats fill 4..27 and end at 28, the record's kSize.
    for (uint32_t i = 0; i < 6; ++i) m_Values[i] = GetF32(p + 4 + 4 * i);
}

void CameraWaypointRecord::Encode(uint8_t* p) const {
    PutU32(p, m_NameIndex);
    for (uint32_t i = 0; i < 6; ++i) PutF32(p + 4 + 4 * i, m_Values[i]);
}
