/*
 * Turns player orders into small binary records and turns received records back into calls. On the
 * way out, a Write method packs its arguments with RecordBuilder and hands the bytes to Write,
 * which appends them to one buffer that the session sends turn by turn. On the way in,
 * ExecuteCommandArea walks a block of records, checks each and passes it to the executor
 * registered for its id. Records carry no length, so both directions depend on the size table: a
 * writer whose byte count differs from its entry would shift every record behind it.
 */
#include "net/NetCommands.h"

#include "database/Tables.h"
#include "k_standard/K_Refusal.h"
#include "net/NetSeams.h"
#include "world/WorldObject.h"

#include <cmath>
#include <cstring>

namespace netcommands_internal {

// Record sizes by id, command word included; 0: no machine executes the id.
constexpr uint8_t kSizes[kNetCommandCount] = {
    4, 4, 2, 4,  2,  8, 42, 14, 18, 2, 18, 8,  12, 2,  2,  18, 6,  4,  6, 6,  6,  4,  4, 4, 4, 4, 6,
    4, 4, 2, 14, 12, 4, 0,  4,  22, 4, 12, 14, 16, 16, 14, 14, 14, 12, 2, 10, 10, 14, 4, 4, 14};

// The largest record (id 6).
constexpr uint32_t kMaxRecordSize = 42;

// Shared default objects that the setters install in place of null, so the methods below can call
// through their seam pointers without testing them.
GameSessionSeam s_NoSession;
CommandUnitSeam s_NoUnits;
LobbySessionSeam s_NoLobbySession;
LobbySeam s_NoLobby;

// Builds a record field by field, little-endian, whatever the host's layout.
class RecordBuilder {
public:
    // Zeroing first means a field that a writer leaves out goes onto the wire as 0, never as stray
    // stack bytes. A nonzero variant only sets the flag in the command word, leaving the id
    // readable under the mask.
    RecordBuilder(uint32_t id, int variant) {
        std::memset(m_Bytes, 0, sizeof m_Bytes);
        U16(0, uint16_t(id | (variant ? kNetCommandVariantFlag : 0)));
    }
    // Keeps the low 16 bits only, low byte first: 0x1234 is stored as 34 12. The offset isn't
    // checked, so at + 2 must stay within kMaxRecordSize.
    RecordBuilder& U16(uint32_t at, uint32_t value) {
        m_Bytes[at] = uint8_t(value);
        m_Bytes[at + 1] = uint8_t(value >> 8);
        return *this;
    }
    // Low half first, so 0x00012345 becomes 45 23 01 00.
    RecordBuilder& U32(uint32_t at, uint32_t value) {
        U16(at, value & 0xFFFF);
        return U16(at + 2, value >> 16);
    }
    // Copies the bit pattern instead of converting the number, so ReadF32 gets back exactly the
    // same float.
    RecordBuilder& F32(uint32_t at, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(at, bits);
    }
    const uint8_t* Bytes() const { return m_Bytes; }

private:
    uint8_t m_Bytes[kMaxRecordSize];
};

// Reading byte by byte works at any address. Records follow each other without padding and some
// floats start at offset 2 or 6, so casting the pointer to a wider type could misalign.
uint32_t ReadU16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t ReadU32(const uint8_t* p) {
    return ReadU16(p) | ReadU16(p + 2) << 16;
}
float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The float fields of each id that carries any, by offset (0 ends a list).
struct FloatFields {
    uint32_t id;
    // Ten slots hold the longest list, the nine floats of id 6, plus its closing 0. Offset 0 can
    // serve as the end mark because the command word always sits there.
    uint8_t offsets[10];
};
const FloatFields kFloatFields[] = {
    {6, {4, 8, 12, 16, 20, 24, 28, 32, 36}},
    {7, {4, 8}},
    {8, {4, 8}},
    {10, {4, 8}},
    {12, {4, 8}},
    {15, {10, 14}},
    // Zero as written; the executor reads a point there for one building type.
    {30, {6, 10}},
    {31, {4, 8}},
    {35, {14, 18}},
    {37, {4, 8}},
    {38, {4, 8}},
    {39, {6, 10}},
    {40, {6, 10}},
    {41, {4, 8}},
    {42, {4, 8}},
    {43, {4, 8}},
    {44, {4, 8}},
    {46, {2, 6}},
    {47, {2, 6}},
    {48, {4, 8}},
    {51, {4, 8}},
};

// The field is unsigned 16-bit, so group -1 arrives as 0xFFFF; 10 up to 0xFFFE are refused.
bool IsGroupNumber(uint32_t value) {
    return value <= 9 || value == 0xFFFF;
} // -1..9

} // namespace netcommands_internal

using namespace netcommands_internal;

// Returns 0 for an id past the table as well as for a gap inside it such as 33, so callers need a
// single test for both.
uint32_t GetNetCommandSize(uint32_t id) {
    return id < kNetCommandCount ? kSizes[id] : 0;
}

// Returns null if the record is acceptable, otherwise the reason as a string literal that needs no
// freeing. The caller must already have made sure that the whole record is present, since the
// fields are read without a length. Ids with no case below have only their floats checked, if they
// have any.
const char* CheckNetCommandRecord(uint32_t id, const uint8_t* p) {
    for (const FloatFields& fields : kFloatFields) {
        if (fields.id != id) continue;
        for (uint8_t at : fields.offsets) {
            if (!at) break;
            if (!std::isfinite(ReadF32(p + at))) return "a float field is not finite";
        }
    }
    switch (id) {
    case 6:
        // The type serves as a table index, so a value equal to the capacity is already one too
        // far.
        if (ReadU16(p + 2) >= uint32_t(kDatTables[kDat_Buildings].m_Capacity))
            return "building type outside Data_Buildings";
        break;
    case 11:
        if (ReadU16(p + 6) > 1) return "target kind outside 0..1";
        break;
    case 15:
        if (ReadU16(p + 8) > 3) return "target kind outside 0..3";
        break;
    case 16:
        if (ReadU16(p + 2) >= uint32_t(kDatTables[kDat_Techniques].m_Capacity))
            return "technique outside Data_Techniques";
        break;
    case 21:
    case 22:
    case 23:
        if (!IsGroupNumber(ReadU16(p + 2))) return "group number outside -1..9";
        break;
    case 26:
        if (ReadU16(p + 2) >= uint32_t(kDatTables[kDat_Units].m_Capacity))
            return "unit type outside Data_Units";
        break;
    case 27:
        if (ReadU16(p + 2) > 2) return "special unit kind outside 0..2";
        break;
    case 35:
        if (ReadU32(p + 4) > 3) return "target kind outside 0..3";
        break;
    case 46:
    case 47: {
        const float x = ReadF32(p + 2), y = ReadF32(p + 6);
        // Written as a negated "inside" test, so a NaN would fail it too; both edges, 0 and 1, are
        // accepted.
        if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f))
            return "minimap point outside 0..1";
        break;
    }
    default:
        break;
    }
    return nullptr;
}

// The buffer starts out entirely free, and m_Used + m_Free stays equal to kCommandBufferSize from
// here on. The sender is -1 until something sets it.
NetCommands::NetCommands()
    : m_Sender(-1), m_Used(0), m_Free(kCommandBufferSize), m_pSession(&s_NoSession),
      m_pUnits(&s_NoUnits), m_pLobbySession(nullptr), m_pLobby(nullptr) {
    SetLobbySession(nullptr);
    SetLobby(nullptr);
    m_RequestedLevel[0] = 0;
    std::memset(m_Buffer, 0, sizeof m_Buffer);
    // A null executor is legal: records of that id are still checked and stepped over, but nothing
    // runs.
    for (NetCommandExecutor& executor : m_Executors) executor = nullptr;
}

NetCommands::~NetCommands() {
    m_Sender = -1;
    m_Used = 0;
    m_Free = 0;
}

// Only the pointer is kept and nothing here deletes it, so the session must outlive its use or be
// replaced by passing null. The other seam setters work the same way.
void NetCommands::SetSession(GameSessionSeam* pSession) {
    m_pSession = pSession ? pSession : &s_NoSession;
}

void NetCommands::SetUnitSeam(CommandUnitSeam* pUnits) {
    m_pUnits = pUnits ? pUnits : &s_NoUnits;
}

void NetCommands::SetLobbySession(LobbySessionSeam* pSession) {
    m_pLobbySession = pSession ? pSession : &s_NoLobbySession;
}

void NetCommands::SetLobby(LobbySeam* pLobby) {
    m_pLobby = pLobby ? pLobby : &s_NoLobby;
}

// Resets the two counters together; the old bytes stay in place and are overwritten by later
// writes.
void NetCommands::Clear() {
    m_Used = 0;
    m_Free = kCommandBufferSize;
}

// Hands out the internal buffer, not a copy. Only the first *pUsed bytes are meaningful, and a
// later Write or Clear changes what they stand for.
const uint8_t* NetCommands::GetContents(uint32_t* pUsed) const {
    if (pUsed) *pUsed = m_Used;
    return m_Buffer;
}

void NetCommands::SetExecutor(uint32_t id, NetCommandExecutor executor) {
    if (id < kNetCommandCount) m_Executors[id] = executor;
}

// Returns 1 once the whole area is consumed, which includes an empty one, and 0 at the first bad
// record after reporting its position. Records ahead of the bad one have already run and are not
// undone, while those behind it are never looked at.
int NetCommands::ExecuteCommandArea(const uint8_t* pArea, uint32_t length, const char* source,
                                    int64_t areaOffset) {
    uint32_t at = 0;
    while (at < length) {
        // The subtraction can't wrap because at < length holds here. At least two bytes are needed
        // before the command word can be read.
        if (length - at < 2) {
            K_ReportRefusal(source, "command word cut short", areaOffset + at);
            return 0;
        }
        const uint8_t* pRecord = pArea + at;
        // Bit 15 is the variant flag: it never changes which command runs.
        const uint32_t id = ReadU16(pRecord) & kNetCommandIdMask;
        const uint32_t size = GetNetCommandSize(id);
        // Must come before the advance below: a size of 0 would keep the loop on the same record
        // forever.
        if (!size) {
            K_ReportRefusal(source, "unknown command id", areaOffset + at);
            return 0;
        }
        // Has to precede CheckNetCommandRecord, which reads fields across the full record. With 10
        // bytes left, a 14-byte record stops here.
        if (length - at < size) {
            K_ReportRefusal(source, "command record cut short", areaOffset + at);
            return 0;
        }
        if (const char* check = CheckNetCommandRecord(id, pRecord)) {
            K_ReportRefusal(source, check, areaOffset + at);
            return 0;
        }
        // The executor gets the whole record, command word and variant flag included, so it can
        // tell the variants apart itself.
        if (m_Executors[id] && !m_Executors[id](pRecord, m_Sender)) {
            K_ReportRefusal(source, "command refused by its executor", areaOffset + at);
            return 0;
        }
        at += size;
    }
    return 1;
}

// Appends one complete record, or silently drops it outside a game; callers get no result either
// way. Field values aren't checked here, so one that is out of range is refused only when
// ExecuteCommandArea reads it.
void NetCommands::Write(const uint8_t* pRecord, uint32_t size) {
    if (!m_pSession->IsInGame()) return;
    // A full buffer leaves early as the next net turn's packet; the session empties the buffer
    // whether or not it could send at once (a refused packet waits in the session).
    if (m_Free < size) m_pSession->SendTurn();
    if (m_Free < size) return; // only a session that broke that promise gets here
    std::memcpy(m_Buffer + m_Used, pRecord, size);
    m_Used += size;
    m_Free -= size;
}

// Shared 14-byte layout of ids 38, 42, 43, 48 and 51: modifiers, the target's x and y at the
// moment of the order, then its handle. The id indexes kSizes unchecked, so pass only ids with
// this layout.
void NetCommands::WriteTargetAt(uint32_t id, uint16_t modifiers, WorldObject* pTarget) {
    if (!pTarget) return;
    K_Vector3 position;
    pTarget->GetPosition(position);
    RecordBuilder r(id, 0);
    r.U16(2, modifiers).F32(4, position.x).F32(8, position.y).U16(12, pTarget->GetHandle());
    Write(r.Bytes(), kSizes[id]);
}

// For the 4-byte ids that carry just a handle. A null object means no record at all.
void NetCommands::WriteHandleOnly(uint32_t id, WorldObject* pObject) {
    if (!pObject) return;
    RecordBuilder r(id, 0);
    r.U16(2, pObject->GetHandle());
    Write(r.Bytes(), kSizes[id]);
}

// For the 6-byte ids 16, 19, 20 and 26, with the value ahead of the building's handle.
void NetCommands::WriteValueAndBuilding(uint32_t id, uint16_t value, WorldObject* pBuilding) {
    if (!pBuilding) return;
    RecordBuilder r(id, 0);
    r.U16(2, value).U16(4, pBuilding->GetHandle());
    Write(r.Bytes(), kSizes[id]);
}

// The temporary builder lives until the end of the full statement, so the pointer from Bytes()
// stays valid while Write copies from it. The one-line writers below rely on this too.
void NetCommands::WriteSelectUnit(ObjectHandle unit) {
    Write(RecordBuilder(0, 0).U16(2, unit).Bytes(), 4);
}

void NetCommands::WriteDeselectUnit(ObjectHandle unit) {
    Write(RecordBuilder(1, 0).U16(2, unit).Bytes(), 4);
}

void NetCommands::WriteClearUnitSelection() {
    Write(RecordBuilder(2, 0).Bytes(), 2);
}

void NetCommands::WriteSelectBuilding(ObjectHandle building) {
    Write(RecordBuilder(3, 0).U16(2, building).Bytes(), 4);
}

void NetCommands::WriteDeselectBuilding() {
    Write(RecordBuilder(4, 0).Bytes(), 2);
}

void NetCommands::WriteDestroyBuilding(ObjectHandle building, uint32_t refund) {
    Write(RecordBuilder(5, 0).U16(2, building).U32(4, refund).Bytes(), 8);
}

// Sends the footprint as two corners instead of centre and half sizes: centre (10, 20) with halves
// 3 and 2 gives 7, 18, 13, 22. Height follows, then the rotation with w first; readers must keep
// that order.
void NetCommands::WritePlaceBuilding(uint16_t type, const K_Vector3& centre, float halfX,
                                     float halfY, const K_Quaternion& rotation, int variant,
                                     uint16_t modifiers) {
    RecordBuilder r(6, variant);
    r.U16(2, type)
        .F32(4, centre.x - halfX)
        .F32(8, centre.y - halfY)
        .F32(12, centre.x + halfX)
        .F32(16, centre.y + halfY)
        .F32(20, centre.z)
        .F32(24, rotation.w)
        .F32(28, rotation.x)
        .F32(32, rotation.y)
        .F32(36, rotation.z)
        .U16(40, modifiers);
    Write(r.Bytes(), 42);
}

void NetCommands::WriteDismount(int variant) {
    Write(RecordBuilder(9, variant).Bytes(), 2);
}

void NetCommands::WriteGuardTargetCommand(uint16_t modifiers, WorldObject* pTarget) {
    if (!pTarget) return;
    RecordBuilder r(11, 0);
    // The kind is the low half of the id word (0 unit, 1 building for a live object).
    r.U16(2, modifiers).U16(4, pTarget->GetHandle()).U16(6, pTarget->m_Id & 0xFFFF);
    Write(r.Bytes(), 8);
}

void NetCommands::WriteGuardPositionCommand(uint16_t modifiers, float x, float y) {
    Write(RecordBuilder(12, 0).U16(2, modifiers).F32(4, x).F32(8, y).Bytes(), 12);
}

void NetCommands::WriteHoldCommand() {
    Write(RecordBuilder(13, 0).Bytes(), 2);
}

void NetCommands::WriteStopCommand() {
    Write(RecordBuilder(14, 0).Bytes(), 2);
}

void NetCommands::WriteResearchTechnique(uint16_t technique, WorldObject* pBuilding) {
    WriteValueAndBuilding(16, technique, pBuilding);
}

void NetCommands::WriteToggleRiziruGear(WorldObject* pUnit) {
    WriteHandleOnly(17, pUnit);
}

void NetCommands::WriteCancelTraining(uint16_t value, WorldObject* pBuilding) {
    WriteValueAndBuilding(19, value, pBuilding);
}

void NetCommands::WriteCancelResearch(uint16_t value, WorldObject* pBuilding) {
    WriteValueAndBuilding(20, value, pBuilding);
}

void NetCommands::WriteDefineGroup(int group) {
    // Masking turns -1 into 0xFFFF, the form IsGroupNumber accepts.
    Write(RecordBuilder(21, 0).U16(2, uint32_t(group) & 0xFFFF).Bytes(), 4);
}

void NetCommands::WriteAddToGroup(int group) {
    Write(RecordBuilder(22, 0).U16(2, uint32_t(group) & 0xFFFF).Bytes(), 4);
}

void NetCommands::WriteSelectGroup(int group) {
    Write(RecordBuilder(23, 0).U16(2, uint32_t(group) & 0xFFFF).Bytes(), 4);
}

void NetCommands::WriteEvacuateTower(WorldObject* pBuilding) {
    WriteHandleOnly(24, pBuilding);
}

void NetCommands::WriteTogglePeasantHut(WorldObject* pBuilding) {
    WriteHandleOnly(25, pBuilding);
}

void NetCommands::WriteKeepProduction(int unitType, WorldObject* pBuilding) {
    // -1 means there is no unit type to send; without this test it would go out as type 0xFFFF.
    if (unitType == -1) return;
    WriteValueAndBuilding(26, uint16_t(unitType), pBuilding);
}

void NetCommands::WriteSpecialUnitRequest(uint16_t kind) {
    Write(RecordBuilder(27, 0).U16(2, kind).Bytes(), 4);
}

void NetCommands::WriteUpgradeKeep() {
    // The record is 4 bytes although nothing follows the command word; bytes 2 and 3 are the
    // builder's zeros.
    Write(RecordBuilder(28, 0).Bytes(), 4);
}

void NetCommands::WriteBuildingAbility(WorldObject* pBuilding) {
    if (!pBuilding || pBuilding->IsDead()) return;
    // Only the handle is filled in. Bytes 4 to 13 stay 0, so the two floats at 6 and 10 pass the
    // finite check.
    Write(RecordBuilder(30, 0).U16(2, pBuilding->GetHandle()).Bytes(), 14);
}

void NetCommands::WriteDockingTarget(WorldObject* pBuilding, float x, float y) {
    if (!pBuilding || pBuilding->IsDead()) return;
    Write(RecordBuilder(31, 0).U16(2, pBuilding->GetHandle()).F32(4, x).F32(8, y).Bytes(), 12);
}

void NetCommands::WriteTowerAbility(WorldObject* pBuilding) {
    // WriteHandleOnly handles null but not dead buildings, hence the test here; null must be ruled
    // out before IsDead is called.
    if (!pBuilding || pBuilding->IsDead()) return;
    WriteHandleOnly(32, pBuilding);
}

void NetCommands::WriteDockingRequest(uint16_t value) {
    Write(RecordBuilder(34, 0).U16(2, value).Bytes(), 4);
}

// The record has one handle slot per target kind, and only the slot matching targetKind is filled.
// For kind 2 the three slots hold 0xFFFF, 0xFFFF and the building's handle. If the matching
// pointer is null, its slot is 0xFFFF too and the record is still written.
void NetCommands::WriteUseRiziruGear(WorldObject* pUnit, WorldObject* pTargetUnit,
                                     uint32_t targetKind, WorldObject* pTargetBuilding,
                                     WorldObject* pTargetObject, float x, float y) {
    if (!pUnit || pUnit->IsDead()) return;
    auto handle = [](uint32_t kind, uint32_t wanted, WorldObject* pObject) -> uint32_t {
        return kind == wanted && pObject ? pObject->GetHandle() : 0xFFFF;
    };
    RecordBuilder r(35, 0);
    r.U16(2, pUnit->GetHandle())
        .U32(4, targetKind)
        .U16(8, handle(targetKind, 0, pTargetUnit))
        .U16(10, handle(targetKind, 1, pTargetObject))
        .U16(12, handle(targetKind, 2, pTargetBuilding));
    // The point counts only for kind 3; for the other kinds both floats stay 0.
    if (targetKind == 3) r.F32(14, x).F32(18, y);
    Write(r.Bytes(), 22);
}

void NetCommands::WriteTransferFollower(WorldObject* pUnit) {
    if (!pUnit || pUnit->IsDead()) return;
    const int category = m_pUnits->GetUnitTypeCategory(pUnit);
    // Units of any other category are ignored without a record, so the category must come from the
    // unit seam before anything is written.
    if (category != 1 && category != 5) return;
    WriteHandleOnly(36, pUnit);
}

void NetCommands::WriteMoveCommand(uint16_t modifiers, float x, float y) {
    Write(RecordBuilder(37, 0).U16(2, modifiers).F32(4, x).F32(8, y).Bytes(), 12);
}

void NetCommands::WriteUnitTargetCommand(uint16_t modifiers, WorldObject* pTarget) {
    WriteTargetAt(38, modifiers, pTarget);
}

// The point comes from the caller and need not be the building's own position, unlike
// WriteObjectTargetCommand, which uses the same 16-byte layout but asks the object.
void NetCommands::WriteBuildingTargetCommand(uint16_t modifiers, WorldObject* pBuilding, float x,
                                             float y, uint16_t targetMode) {
    if (!pBuilding) return;
    RecordBuilder r(39, 0);
    r.U16(2, modifiers).U16(4, targetMode).F32(6, x).F32(10, y).U16(14, pBuilding->GetHandle());
    Write(r.Bytes(), 16);
}

void NetCommands::WriteObjectTargetCommand(uint16_t modifiers, WorldObject* pObject,
                                           uint16_t targetMode) {
    if (!pObject) return;
    K_Vector3 position;
    pObject->GetPosition(position);
    RecordBuilder r(40, 0);
    r.U16(2, modifiers)
        .U16(4, targetMode)
        .F32(6, position.x)
        .F32(10, position.y)
        .U16(14, pObject->GetHandle());
    Write(r.Bytes(), 16);
}

void NetCommands::WriteFetchWaterCommand(uint16_t modifiers, uint16_t resourceKind, float x,
                                         float y) {
    // Same size as the WriteTargetAt layout, but offset 12 holds the resource kind instead of a
    // handle.
    Write(RecordBuilder(41, 0).U16(2, modifiers).F32(4, x).F32(8, y).U16(12, resourceKind).Bytes(),
          14);
}

void NetCommands::WriteAttackObjectCommand(uint16_t modifiers, WorldObject* pObject) {
    WriteTargetAt(42, modifiers, pObject);
}

void NetCommands::WriteAttackStaticObjectCommand(uint16_t modifiers, WorldObject* pObject) {
    WriteTargetAt(43, modifiers, pObject);
}

void NetCommands::WriteAttackPositionCommand(uint16_t modifiers, float x, float y) {
    Write(RecordBuilder(44, 0).U16(2, modifiers).F32(4, x).F32(8, y).Bytes(), 12);
}

void NetCommands::WriteOrder5Command() {
    Write(RecordBuilder(45, 0).Bytes(), 2);
}

// x and y are fractions of the minimap, so (0.5, 0.5) is its middle; anything outside 0..1 is
// refused on execution. With no modifiers field, the floats start right after the command word.
// WriteFightHereSignal follows the same rules.
void NetCommands::WriteLookHereSignal(float x, float y) {
    Write(RecordBuilder(46, 0).F32(2, x).F32(6, y).Bytes(), 10);
}

void NetCommands::WriteFightHereSignal(float x, float y) {
    Write(RecordBuilder(47, 0).F32(2, x).F32(6, y).Bytes(), 10);
}

void NetCommands::WriteAbilityOnUnitCommand(uint16_t modifiers, WorldObject* pUnit) {
    WriteTargetAt(48, modifiers, pUnit);
}

void NetCommands::WriteStartTransformation(WorldObject* pBuilding) {
    WriteHandleOnly(49, pBuilding);
}

void NetCommands::WriteCancelTransformation(WorldObject* pBuilding) {
    WriteHandleOnly(50, pBuilding);
}

void NetCommands::WriteMagicObjectTargetCommand(uint16_t modifiers, WorldObject* pObject) {
    WriteTargetAt(51, modifiers, pObject);
}
