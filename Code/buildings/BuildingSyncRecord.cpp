/*
 * Turns a building into a fixed block of bytes and back. Fill copies the fields out of the
 * building, Write lays them at fixed offsets, and Read checks a block before it rebuilds the
 * struct from it. Write and Read each spell out the offsets by hand, so a change to one needs the
 * same change in the other, in the record size and in the list of bytes that must be zero.
 */
#include "buildings/BuildingSyncRecord.h"

#include "buildings/Building.h"
#include "k_standard/K_Refusal.h"

#include <cstring>

namespace building_sync_internal {

// Shifting makes the byte order independent of the machine: 0x12345678 is stored as 78 56 34 12.
void Put32(uint8_t* p, uint32_t offset, uint32_t v) {
    p[offset] = uint8_t(v);
    p[offset + 1] = uint8_t(v >> 8);
    p[offset + 2] = uint8_t(v >> 16);
    p[offset + 3] = uint8_t(v >> 24);
}
void PutFloat(uint8_t* p, uint32_t offset, float f) {
    uint32_t v;
    // Copies the bits without converting the value: 1.0f is 0x3F800000 and is stored as 00 00 80
    // 3F.
    std::memcpy(&v, &f, 4);
    Put32(p, offset, v);
}
uint32_t Get32(const uint8_t* p, uint32_t offset) {
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // run into the sign bit of an int.
    return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
           uint32_t(p[offset + 3]) << 24;
}
float GetFloat(const uint8_t* p, uint32_t offset) {
    const uint32_t v = Get32(p, offset);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace building_sync_internal

// Starts from a default record, so nothing from an earlier Fill survives in a record that is used
// again.
void BuildingSyncRecord::Fill(const Building& b) {
    *this = BuildingSyncRecord();
    m_Handle = b.GetHandle();
    m_Position = b.m_Position;
    m_SecondVector = b.m_Motion;
    m_Rotation = b.m_Orientation;
    m_Owner = b.m_Owner;
    m_Type = b.m_Type;
    m_State = b.m_State;
    m_StateTime = b.m_StateTime;
    m_FireAmount = b.m_FireAmount;
    m_HitPoints = b.m_HitPoints;
    m_TowerPower = b.m_TowerPower;
    // The layout gives the clan two bytes, so it is narrowed here.
    m_Clan = int16_t(b.GetClan());
    m_RallyPointSet = b.m_RallyPointSet;
    m_RallyX = b.m_RallyX;
    m_RallyY = b.m_RallyY;
    m_RallyTargetKind = b.m_RallyTargetKind;
    m_RallyTarget = b.m_RallyTarget;
    // Only a yes or no; the handle itself goes into m_Inside[1].
    m_UnitInside = b.m_UnitHandleInside != kBuildingNoHandle ? 1 : 0;
    m_FirstHutFlag = b.m_HutFlags[0];
    m_SpareSync = b.m_SpareSync;
    m_TowerStrikePending = b.m_TowerStrikePending;
    m_TowerStrikeTime = b.m_TowerStrikeTime;
    m_TowerStrikePoint = b.m_TowerStrikePoint;
    m_PathingSector = b.m_PathingSector;
    m_BuildPoints = b.m_BuildPoints;
    // The order here is the layout: entry i lands at byte 140 + 4 * i, so the unit handle is at
    // 144 and the horse handle at 168.
    const int32_t inside[8] = {b.m_UnitTypeInside,    int32_t(b.m_UnitHandleInside), b.m_TrainingProgress,
                               b.m_SavedHealth,       b.m_SavedStamina,              b.m_EntranceOrderValue,
                               b.m_SavedWarPartyMark, int32_t(b.m_RiddenHorseHandle)};
    std::memcpy(m_Inside, inside, sizeof(inside));
    // Starts at the second saved value; in place of the first one Write puts a constant word.
    m_Saved[0] = b.m_SavedUnitValues[1];
    m_Saved[1] = b.m_SavedBattleGear;
    m_Saved[2] = b.m_SavedBattleGearValue;
    m_AnimationPosition = b.m_Model.GetAnimationPosition();
    m_AnimationIndex = b.m_Model.GetAnimationIndex();
    m_AnimationVariant = 0; // the stand-in model has one variant of each animation
    m_SecondAIMark = b.m_AIMarks[1];
}

void BuildingSyncRecord::Write(uint8_t* p) const {
    using namespace building_sync_internal;
    // Clears the gaps that no later line writes, bytes 74, 75, 98, 99 and 136 to 139. Read refuses
    // a record where one of them is not 0.
    std::memset(p, 0, kBuildingSyncRecordSize);
    Put32(p, 0, m_Handle);
    const float floats[10] = {m_Position.x,     m_Position.y,     m_Position.z,    m_SecondVector.x,
                              m_SecondVector.y, m_SecondVector.z, m_Rotation.w,    m_Rotation.x,
                              m_Rotation.y,     m_Rotation.z};
    // The ten floats fill bytes 4 to 43; m_Rotation.w, entry 6, lands at 28.
    for (uint32_t i = 0; i < 10; ++i) PutFloat(p, 4 + 4 * i, floats[i]);
    Put32(p, 44, uint32_t(m_Owner));
    Put32(p, 48, uint32_t(m_Type));
    Put32(p, 52, uint32_t(m_State));
    Put32(p, 56, uint32_t(m_StateTime));
    PutFloat(p, 60, m_FireAmount);
    Put32(p, 64, uint32_t(m_HitPoints));
    Put32(p, 68, uint32_t(m_TowerPower));
    // Stored low byte first through an unsigned value, so a clan of -1 becomes FF FF and the two
    // bytes after it stay 0.
    p[72] = uint8_t(uint16_t(m_Clan));
    p[73] = uint8_t(uint16_t(m_Clan) >> 8);
    Put32(p, 76, uint32_t(m_RallyPointSet));
    PutFloat(p, 80, m_RallyX);
    PutFloat(p, 84, m_RallyY);
    Put32(p, 88, uint32_t(m_RallyTargetKind));
    Put32(p, 92, uint32_t(m_RallyTarget));
    p[96] = uint8_t(uint16_t(m_UnitInside));
    p[97] = uint8_t(uint16_t(m_UnitInside) >> 8);
    Put32(p, 100, uint32_t(m_FirstHutFlag));
    Put32(p, 104, uint32_t(m_SpareSync));
    Put32(p, 108, uint32_t(m_TowerStrikePending));
    Put32(p, 112, uint32_t(m_TowerStrikeTime));
    PutFloat(p, 116, m_TowerStrikePoint.x);
    PutFloat(p, 120, m_TowerStrikePoint.y);
    PutFloat(p, 124, m_TowerStrikePoint.z);
    Put32(p, 128, m_PathingSector);
    Put32(p, 132, uint32_t(m_BuildPoints));
    for (uint32_t i = 0; i < 8; ++i) Put32(p, 140 + 4 * i, uint32_t(m_Inside[i]));
    // This word is the same for each building, whatever it holds, and Read insists on it.
    Put32(p, 172, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 3; ++i) Put32(p, 176 + 4 * i, uint32_t(m_Saved[i]));
    PutFloat(p, 188, m_AnimationPosition);
    Put32(p, 192, uint32_t(m_AnimationIndex));
    Put32(p, 196, uint32_t(m_AnimationVariant));
    Put32(p, 200, uint32_t(m_SecondAIMark));
}

// The checks run in the order length, zero bytes, constant word, and the first failure is the one
// reported. On a refusal the record keeps its old contents. The field values themselves are not
// checked for range.
int BuildingSyncRecord::Read(const uint8_t* p, uint32_t length, const char* pSource) {
    using namespace building_sync_internal;
    // Must come first, because the reads below go up to byte 203.
    if (length != kBuildingSyncRecordSize) {
        // The offset reported is where the block departs from the layout: 200 for a block of 200
        // bytes, 204 for one of 300.
        K_ReportRefusal(pSource, "building record is not 204 bytes", int64_t(length < kBuildingSyncRecordSize ? length : kBuildingSyncRecordSize));
        return 0;
    }
    // The padding behind the two 16-bit values and the four bytes in front of m_Inside.
    static const uint32_t kZeroBytes[] = {74, 75, 98, 99, 136, 137, 138, 139};
    for (uint32_t offset : kZeroBytes)
        if (p[offset]) {
            K_ReportRefusal(pSource, "byte the building record keeps 0 is not 0", offset);
            return 0;
        }
    if (Get32(p, 172) != 0xFFFFFFFFu) {
        K_ReportRefusal(pSource, "first saved unit value word is not -1", 172);
        return 0;
    }
    BuildingSyncRecord r;
    r.m_Handle = Get32(p, 0);
    r.m_Position.Set(GetFloat(p, 4), GetFloat(p, 8), GetFloat(p, 12));
    r.m_SecondVector.Set(GetFloat(p, 16), GetFloat(p, 20), GetFloat(p, 24));
    r.m_Rotation.w = GetFloat(p, 28);
    r.m_Rotation.x = GetFloat(p, 32);
    r.m_Rotation.y = GetFloat(p, 36);
    r.m_Rotation.z = GetFloat(p, 40);
    r.m_Owner = int32_t(Get32(p, 44));
    r.m_Type = int32_t(Get32(p, 48));
    r.m_State = int32_t(Get32(p, 52));
    r.m_StateTime = int32_t(Get32(p, 56));
    r.m_FireAmount = GetFloat(p, 60);
    r.m_HitPoints = int32_t(Get32(p, 64));
    r.m_TowerPower = int32_t(Get32(p, 68));
    // Joined as unsigned and then made signed, which brings the sign back: FF FF is 65535 and
    // becomes -1.
    r.m_Clan = int16_t(uint16_t(p[72] | p[73] << 8));
    r.m_RallyPointSet = int32_t(Get32(p, 76));
    r.m_RallyX = GetFloat(p, 80);
    r.m_RallyY = GetFloat(p, 84);
    r.m_RallyTargetKind = int32_t(Get32(p, 88));
    r.m_RallyTarget = int32_t(Get32(p, 92));
    r.m_UnitInside = int16_t(uint16_t(p[96] | p[97] << 8));
    r.m_FirstHutFlag = int32_t(Get32(p, 100));
    r.m_SpareSync = int32_t(Get32(p, 104));
    r.m_TowerStrikePending = int32_t(Get32(p, 108));
    r.m_TowerStrikeTime = int32_t(Get32(p, 112));
    r.m_TowerStrikePoint.Set(GetFloat(p, 116), GetFloat(p, 120), GetFloat(p, 124));
    r.m_PathingSector = Get32(p, 128);
    r.m_BuildPoints = int32_t(Get32(p, 132));
    // The eight words end at byte 171; the constant word sits between them and m_Saved, which
    // starts at 176.
    for (uint32_t i = 0; i < 8; ++i) r.m_Inside[i] = int32_t(Get32(p, 140 + 4 * i));
    for (uint32_t i = 0; i < 3; ++i) r.m_Saved[i] = int32_t(Get32(p, 176 + 4 * i));
    r.m_AnimationPosition = GetFloat(p, 188);
    r.m_AnimationIndex = int32_t(Get32(p, 192));
    r.m_AnimationVariant = int32_t(Get32(p, 196));
    r.m_SecondAIMark = int32_t(Get32(p, 200));
    *this = r;
    return 1;
}
