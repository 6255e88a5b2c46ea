#pragma once
// The one owner of every projectile: a pool of 1000 made at start-up, a free list taken from the
// front and given back at the back, the live ones in creation order, at most 100 live ones per
// player. The turn walk steps them in creation order and gives ended ones back in the same walk,
// so an ended projectile's handle no longer resolves by the next turn.
#include "units/Projectile.h"

#include <cstdint>

constexpr uint32_t kProjectilePoolSize = 1000;
constexpr uint32_t kProjectilesPerPlayer = 100;
constexpr int32_t kProjectilePlayers = 10;
constexpr uint32_t kProjectileSyncRecordSize = 192;
constexpr uint32_t kProjectileLogKind = 3;

// The 192 bytes of a live projectile in the game log's sync dump, little-endian words.
void FillProjectileSyncRecord(const Projectile& projectile, uint8_t* pRecord);

// The record's fields in byte order, named as the projectile's members: each a run of words at
// an offset, floats or integers. The bytes between them (24..39 and 120..131) are 0.
struct ProjectileSyncField {
    const char* m_Name;
    uint32_t m_Offset;
    uint32_t m_Words;
    int m_Float;
};
constexpr uint32_t kProjectileSyncFieldCount = 26;
extern const ProjectileSyncField kProjectileSyncFields[kProjectileSyncFieldCount];
// The log's tools read a record back: 1 when the bytes are what FillProjectileSyncRecord can
// make (192 bytes, the unnamed ones 0); otherwise 0 and a refusal line naming pSource.
int CheckProjectileSyncRecord(const uint8_t* pRecord, uint32_t length, const char* pSource);

class ProjectileManager {
public:
    ProjectileManager();
    ~ProjectileManager();
    ProjectileManager(const ProjectileManager&) = delete;
    ProjectileManager& operator=(const ProjectileManager&) = delete;

    int Init(); // 1, or 0 when memory runs out
    void Shutdown();
    // The types as rows of the loaded data (read again at each Reset and Init).
    void LoadTypes();
    void Reset(); // every projectile back to the pool in slot order; handles restart
    // Null for a type outside the table, a player outside 0..9, a full player list or pool.
    Projectile* CreateProjectile(int32_t type, int player, uint32_t firerHandle,
                                 int32_t firerKind, float targetHeight);
    void UpdateTurn(uint32_t now);
    void UpdateFrame(uint32_t frameTime);
    void ClearVisibleFlags();
    void MarkVisible(const Projectile* pProjectile);
    Projectile* GetSlot(uint32_t slot);
    Projectile* GetProjectileByHandle(uint32_t handle, int anyGeneration);
    // Each live projectile not stuck or floating, in creation order, as a kind-3 data record.
    void WriteSyncDump();

    uint32_t GetActiveCount() const { return m_ActiveCount; }
    uint32_t GetFreeCount() const { return m_FreeCount; }
    uint32_t GetPlayerCount(int player) const;
    Projectile* GetActive(uint32_t index) const; // creation order
    uint32_t GetFreeFront() const; // the slot the next creation takes (kProjectilePoolSize none)
    // Tests install types by hand; a null clears it.
    void SetType(int32_t id, const ProjectileType* pType);
    int HasType(int32_t id) const { return id >= 0 && id < kProjectileTypeCount && m_HasType[id]; }

private:
    friend struct ProjectileSavedPart; // the saved game's projectile part rebuilds the pool
    void Free(Projectile* pProjectile);

    Projectile* m_pPool = nullptr;
    uint16_t m_Active[kProjectilePoolSize];
    uint32_t m_ActiveCount = 0;
    uint16_t m_FreeRing[kProjectilePoolSize];
    uint32_t m_FreeHead = 0;
    uint32_t m_FreeCount = 0;
    uint32_t m_PlayerCounts[kProjectilePlayers] = {};
    uint8_t m_Visible[kProjectilePoolSize] = {};
    ProjectileType m_Types[kProjectileTypeCount];
    uint8_t m_HasType[kProjectileTypeCount] = {};
};

extern ProjectileManager gProjectileManager;
