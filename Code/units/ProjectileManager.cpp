/*
 * Keeps projectiles in a fixed pool and tracks them by slot number: m_FreeRing holds the slots to
 * hand out, m_Active the live ones. CreateProjectile takes a slot from the ring's front and
 * appends it to m_Active; UpdateTurn steps that list, and Free puts the slots of ended ones at the
 * ring's back. Init must succeed first, for without a pool creation returns null and the updates
 * do nothing. The functions at the top turn a projectile into a fixed byte record, which
 * WriteSyncDump sends to the log and CheckProjectileSyncRecord can test afterwards.
 */
#include "units/ProjectileManager.h"

#include "database/DatLoader.h"
#include "k_standard/K_Refusal.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"

#include <cstring>
#include <new>

namespace projectilemanager_internal {

// Shifting puts the lowest byte first whatever the machine's own byte order: 0x0102 at offset 40
// gives the bytes 2, 1, 0, 0 at 40 to 43.
void PutWord(uint8_t* p, uint32_t offset, uint32_t value) {
    for (uint32_t b = 0; b < 4; ++b) p[offset + b] = uint8_t(value >> (8 * b));
}
// The float's bits are copied, not converted to an integer, so 1.0 goes out as the word
// 0x3F800000.
void PutFloat(uint8_t* p, uint32_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutWord(p, offset, bits);
}
void PutVector(uint8_t* p, uint32_t offset, const K_Vector3& v) {
    PutFloat(p, offset, v.x);
    PutFloat(p, offset + 4, v.y);
    PutFloat(p, offset + 8, v.z);
}

} // namespace projectilemanager_internal

void FillProjectileSyncRecord(const Projectile& p, uint8_t* r) {
    using namespace projectilemanager_internal;
    // The Put calls below skip some bytes. Without this clearing they would keep whatever the
    // caller's buffer held, and CheckProjectileSyncRecord would refuse the record.
    std::memset(r, 0, kProjectileSyncRecordSize);
    PutVector(r, 0, p.m_Position);
    PutVector(r, 12, p.m_Motion);
    PutWord(r, 40, uint32_t(p.m_TypeId));
    PutWord(r, 44, uint32_t(p.m_State));
    PutWord(r, 48, p.m_StateTime);
    PutWord(r, 52, uint32_t(p.m_Player));
    PutWord(r, 56, p.m_FirerHandle);
    PutWord(r, 60, uint32_t(p.m_FirerKind));
    PutWord(r, 64, uint32_t(p.m_GroundContactTurns));
    PutWord(r, 68, uint32_t(p.m_ReversalCount));
    PutWord(r, 72, uint32_t(p.m_GroundHits));
    PutVector(r, 76, p.m_TargetPoint);
    PutVector(r, 88, p.m_HitOffset);
    PutVector(r, 100, p.m_HitPoint);
    PutWord(r, 112, p.m_TurnTime);
    PutFloat(r, 116, p.m_Scale);
    PutVector(r, 132, p.m_SpinAxis);
    PutFloat(r, 144, p.m_Spin.w);
    PutFloat(r, 148, p.m_Spin.x);
    PutFloat(r, 152, p.m_Spin.y);
    PutFloat(r, 156, p.m_Spin.z);
    PutFloat(r, 160, p.m_SpinRate);
    PutWord(r, 164, uint32_t(p.m_AtRest));
    PutWord(r, 168, uint32_t(p.m_BobPhase));
    PutFloat(r, 172, p.m_Attack.m_Damage);
    PutWord(r, 176, uint32_t(p.m_Attack.m_DamageKind));
    PutFloat(r, 180, p.m_Attack.m_SplashRadius);
    PutWord(r, 184, uint32_t(p.m_Attack.m_SplashHurtsAllies));
    PutWord(r, 188, uint32_t(p.m_Attack.m_SplashNoFalloff));
}

// Rows must stay in rising offset order and match the Put calls above: the check takes whatever
// lies between one row's end and the next row's start as bytes that must be 0.
const ProjectileSyncField kProjectileSyncFields[kProjectileSyncFieldCount] = {
    {"Position", 0, 3, 1},
    {"Motion", 12, 3, 1},
    {"TypeId", 40, 1, 0},
    {"State", 44, 1, 0},
    {"StateTime", 48, 1, 0},
    {"Player", 52, 1, 0},
    {"FirerHandle", 56, 1, 0},
    {"FirerKind", 60, 1, 0},
    {"GroundContactTurns", 64, 1, 0},
    {"ReversalCount", 68, 1, 0},
    {"GroundHits", 72, 1, 0},
    {"TargetPoint", 76, 3, 1},
    {"HitOffset", 88, 3, 1},
    {"HitPoint", 100, 3, 1},
    {"TurnTime", 112, 1, 0},
    {"Scale", 116, 1, 1},
    {"SpinAxis", 132, 3, 1},
    {"Spin", 144, 4, 1}, // w, x, y, z
    {"SpinRate", 160, 1, 1},
    {"AtRest", 164, 1, 0},
    {"BobPhase", 168, 1, 0},
    {"Damage", 172, 1, 1},
    {"DamageKind", 176, 1, 0},
    {"SplashRadius", 180, 1, 1},
    {"SplashHurtsAllies", 184, 1, 0},
    {"SplashNoFalloff", 188, 1, 0},
};

int CheckProjectileSyncRecord(const uint8_t* r, uint32_t length, const char* pSource) {
    if (length != kProjectileSyncRecordSize) {
        // The number reported is the offset where the length goes wrong: 100 for a record of 100
        // bytes, 192 for one of 300.
        K_ReportRefusal(pSource, "projectile record is not 192 bytes",
                        int64_t(length < kProjectileSyncRecordSize ? length : kProjectileSyncRecordSize));
        return 0;
    }
    uint32_t named = 0; // the end of the last field
    // One pass more than there are fields, so that the stretch from the last field to the record's
    // end is tested too.
    for (uint32_t i = 0; i <= kProjectileSyncFieldCount; ++i) {
        const uint32_t next =
            i < kProjectileSyncFieldCount ? kProjectileSyncFields[i].m_Offset : kProjectileSyncRecordSize;
        for (uint32_t b = named; b < next; ++b)
            if (r[b]) {
                K_ReportRefusal(pSource, "byte the projectile record keeps 0 is not 0", b);
                return 0;
            }
        // Motion starts at 12 and has 3 words, so named becomes 24 and the next pass tests bytes
        // 24 to 39, up to TypeId at 40.
        if (i < kProjectileSyncFieldCount) named = next + 4 * kProjectileSyncFields[i].m_Words;
    }
    return 1;
}

ProjectileManager gProjectileManager;

ProjectileManager::ProjectileManager() {}

ProjectileManager::~ProjectileManager() {
    Shutdown();
}

// Can be called again: an existing pool is kept and its slots are set up afresh. m_Active needs no
// clearing, since only its first m_ActiveCount entries are read.
int ProjectileManager::Init() {
    if (!m_pPool) {
        m_pPool = new (std::nothrow) Projectile[kProjectilePoolSize];
        if (!m_pPool) return 0;
    }
    m_ActiveCount = 0;
    for (uint32_t i = 0; i < kProjectilePoolSize; ++i) {
        m_pPool[i].InitId(i, kObjectKindProjectile);
        m_pPool[i].Reset();
        m_FreeRing[i] = uint16_t(i);
    }
    m_FreeHead = 0;
    m_FreeCount = kProjectilePoolSize;
    std::memset(m_PlayerCounts, 0, sizeof m_PlayerCounts);
    ClearVisibleFlags();
    LoadTypes();
    return 1;
}

// Can be repeated, as deleting a null pool does nothing. The loaded types stay.
void ProjectileManager::Shutdown() {
    delete[] m_pPool;
    m_pPool = nullptr;
    m_ActiveCount = m_FreeCount = m_FreeHead = 0;
    std::memset(m_PlayerCounts, 0, sizeof m_PlayerCounts);
}

void ProjectileManager::LoadTypes() {
    for (int32_t id = 0; id < kProjectileTypeCount; ++id) {
        const Data_Projectiles* pRow = gDatLoader.FindProjectilesRecord(id);
        // An id without a row gets a default type and a cleared flag, and the flag is what makes
        // CreateProjectile refuse it.
        m_HasType[id] = pRow != nullptr;
        m_Types[id] = pRow ? ProjectileType::FromRow(*pRow) : ProjectileType();
    }
}

// A type set here lasts until the next LoadTypes, which overwrites the whole table. The id is
// stamped in so that the type agrees with its place in the table.
void ProjectileManager::SetType(int32_t id, const ProjectileType* pType) {
    if (id < 0 || id >= kProjectileTypeCount) return;
    m_HasType[id] = pType != nullptr;
    m_Types[id] = pType ? *pType : ProjectileType();
    if (pType) m_Types[id].m_Id = id;
}

// Does not touch m_Active: the caller must drop the entry itself. The player is read before Reset
// so that the right count goes down even if Reset clears it.
void ProjectileManager::Free(Projectile* p) {
    const int player = p->GetPlayer();
    p->Reset();
    if (player >= 0 && player < kProjectilePlayers && m_PlayerCounts[player] > 0)
        --m_PlayerCounts[player];
    // The back of the ring lies m_FreeCount places past the head, wrapping round: head 998 with 5
    // free writes at 3. The count must therefore go up only after the write.
    m_FreeRing[(m_FreeHead + m_FreeCount) % kProjectilePoolSize] =
        uint16_t(p - m_pPool);
    ++m_FreeCount;
}

void ProjectileManager::Reset() {
    if (!m_pPool) return;
    LoadTypes();
    // Freeing the live ones lowers the player counts, which are not cleared anywhere else here.
    // The ring order this leaves is overwritten by the loop below.
    for (uint32_t i = 0; i < m_ActiveCount; ++i) Free(&m_pPool[m_Active[i]]);
    m_ActiveCount = 0;
    for (uint32_t i = 0; i < kProjectilePoolSize; ++i) {
        m_pPool[i].InitId(i, kObjectKindProjectile);
        m_pPool[i].Reset();
        m_FreeRing[i] = uint16_t(i);
    }
    m_FreeHead = 0;
    m_FreeCount = kProjectilePoolSize;
    ClearVisibleFlags();
}

Projectile* ProjectileManager::CreateProjectile(int32_t type, int player, uint32_t firerHandle,
                                                int32_t firerKind, float targetHeight) {
    if (!m_pPool || player < 0 || player >= kProjectilePlayers) return nullptr;
    if (type < 0 || type >= kProjectileTypeCount || !m_HasType[type]) return nullptr;
    if (m_PlayerCounts[player] >= kProjectilesPerPlayer || m_FreeCount == 0) return nullptr;
    // The slot is only looked at here. It leaves the ring further down, once the set-up has
    // succeeded, so an early end costs neither a slot nor a place in the player's count.
    const uint32_t slot = m_FreeRing[m_FreeHead];
    Projectile* p = &m_pPool[slot];
    p->Init(&m_Types[type], player, firerHandle, firerKind, targetHeight);
    if (p->IsEnded()) {
        p->Reset(); // a set-up that ended early: the slot stays free
        return nullptr;
    }
    // The head wraps from 999 to 0.
    m_FreeHead = (m_FreeHead + 1) % kProjectilePoolSize;
    --m_FreeCount;
    m_Active[m_ActiveCount++] = uint16_t(slot);
    ++m_PlayerCounts[player];
    return p;
}

// In creation order; ended ones go back to the free list at once, and projectiles created
// during the walk are appended behind and stepped in the same walk.
void ProjectileManager::UpdateTurn(uint32_t now) {
    if (!m_pPool) return;
    uint32_t kept = 0;
    // The count is read again on each pass, which is how projectiles appended by CreateProjectile
    // during the walk get their step.
    for (uint32_t i = 0; i < m_ActiveCount; ++i) {
        Projectile* p = &m_pPool[m_Active[i]];
        p->UpdateTurn(now);
        // Survivors move down over the gaps in the same array. kept never passes i, so no unread
        // entry is overwritten: 4, 7, 9 with 7 ending becomes 4, 9 and kept is 2.
        if (p->IsEnded()) Free(p);
        else m_Active[kept++] = m_Active[i];
    }
    m_ActiveCount = kept;
}

// Steps only projectiles marked since the last ClearVisibleFlags. The flags are not cleared here,
// so a mark holds for later frames until someone clears it.
void ProjectileManager::UpdateFrame(uint32_t frameTime) {
    if (!m_pPool) return;
    for (uint32_t i = 0; i < m_ActiveCount; ++i)
        if (m_Visible[m_Active[i]]) m_pPool[m_Active[i]].UpdateFrame(frameTime);
}

void ProjectileManager::ClearVisibleFlags() {
    std::memset(m_Visible, 0, sizeof m_Visible);
}

// The flag belongs to the slot, not to the projectile's generation. The masked handle is checked
// against the pool size before it is used as an index.
void ProjectileManager::MarkVisible(const Projectile* p) {
    const uint32_t slot = uint32_t(p->GetHandle()) & kHandleSlotMask;
    if (slot < kProjectilePoolSize) m_Visible[slot] = 1;
}

// Returns the record whether it is live or free; GetProjectileByHandle is the lookup that takes
// the record's state into account.
Projectile* ProjectileManager::GetSlot(uint32_t slot) {
    return m_pPool && slot < kProjectilePoolSize ? &m_pPool[slot] : nullptr;
}

Projectile* ProjectileManager::GetProjectileByHandle(uint32_t handle, int anyGeneration) {
    return ResolveHandle<Projectile>(
        handle, anyGeneration, m_pPool ? kProjectilePoolSize : 0,
        [this](uint32_t slot) { return &m_pPool[slot]; },
        [](Projectile* p) { return p->IsFree() || p->IsEnded(); });
}

void ProjectileManager::WriteSyncDump() {
    uint8_t record[kProjectileSyncRecordSize];
    for (uint32_t i = 0; i < m_ActiveCount; ++i) {
        const Projectile& p = m_pPool[m_Active[i]];
        if (p.m_State == kProjectileStuck || p.m_State == kProjectileFloating) continue;
        FillProjectileSyncRecord(p, record);
        Log::WriteDataRecord(kProjectileLogKind, record, kProjectileSyncRecordSize);
    }
}

uint32_t ProjectileManager::GetPlayerCount(int player) const {
    return player >= 0 && player < kProjectilePlayers ? m_PlayerCounts[player] : 0;
}

// Needs no test of the pool, because m_ActiveCount is 0 whenever there is none.
Projectile* ProjectileManager::GetActive(uint32_t index) const {
    return index < m_ActiveCount ? &m_pPool[m_Active[index]] : nullptr;
}

uint32_t ProjectileManager::GetFreeFront() const {
    return m_FreeCount ? m_FreeRing[m_FreeHead] : kProjectilePoolSize;
}
