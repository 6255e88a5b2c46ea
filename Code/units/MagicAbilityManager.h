#pragma once
// The one owner of every ability object: a pool of 4000 made at start-up (free list taken from
// the front, the live ones in creation order), 20000 link records between abilities and the
// effects they put on targets, the effects that play on after their ability let go of them,
// and each player's summoned units (left out of the player's population).
//
// The manager also answers the units' and the battle gear's ability questions (the default
// ability of a unit type, releasing a unit's abilities, making an ability for a gear item):
// Init installs those answers and Shutdown takes them back.
#include "k_standard/K_List.h"
#include "units/MagicAbility.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kMagicAbilityPoolSize = 4000;
constexpr uint32_t kAbilityLinkCount = 20000;
constexpr int32_t kMagicAbilityManagerVersion = 101;
constexpr int32_t kAbilityPlayers = 10;

struct RetiringEffect {
    uint32_t m_Effect;
    uint32_t m_Time;
    int32_t m_Done;
};

class MagicAbilityManager {
public:
    MagicAbilityManager();
    ~MagicAbilityManager();
    MagicAbilityManager(const MagicAbilityManager&) = delete;
    MagicAbilityManager& operator=(const MagicAbilityManager&) = delete;

    int Init(); // 1, or 0 when memory runs out
    void Shutdown();
    void Reset(); // end of a game: every object released, the free list in slot order

    // The creators: none when the pool (or the handle's slot) is not free, the id has no row or
    // the player lies outside 0..9 (a placed ability of no player gets -1 only without owner).
    MagicAbility* CreateAtPosition(int32_t ability, int player, const K_Vector3& position,
                                   int32_t handle);
    MagicAbility* CreateAtTransform(int32_t ability, int player, const K_Vector3& position,
                                    const K_Quaternion& rotation, int32_t handle);
    // A unit's ability: its gear keeps it, or the caller adds it to the unit's carried list.
    MagicAbility* CreateOnUnit(int32_t ability, int player, Unit* pOwner, int32_t handle);
    MagicAbility* CreateOnHolder(int32_t ability, int player, WorldObject* pHolder, int32_t handle);
    void Release(MagicAbility* pAbility);
    void UpdateTurn(uint32_t now);
    MagicAbility* GetSlot(uint32_t index) {
        return index < kMagicAbilityPoolSize && m_pPool ? &m_pPool[index] : nullptr;
    }

    // Link records: -1 when all 20000 are in use.
    int32_t TakeLink(int32_t target, int32_t kind);
    void ReturnLink(int32_t link);
    AbilityLink* GetLink(int32_t link);
    uint32_t GetFreeLinkCount() const { return m_FreeLinks.GetCount(); }

    void AddRetiringEffect(uint32_t effect, uint32_t time);
    void MarkRetiringDone(uint32_t effect);
    uint32_t GetRetiringCount() const { return m_RetiringEffects.GetCount(); }

    void AddSummoned(int player, Unit* pUnit);
    uint32_t GetSummonedCount(int player) const;
    int IsSummonedBy(int player, const Unit* pUnit) const;

    K_List<MagicAbility*>& GetActiveList() { return m_ActiveList; }
    uint32_t GetFreeCount() const { return m_FreeList.GetCount(); }
    int IsInitialised() const { return m_Initialised; }

    // The shared scratch list of target gathering (not re-entrant).
    K_List<int32_t>& GetScratch() { return m_Scratch; }

private:
    MagicAbility* Allocate(int32_t handle);
    void RebuildFreeList();

    MagicAbility* m_pPool;
    K_List<MagicAbility*> m_ActiveList;
    K_List<MagicAbility*> m_FreeList;
    K_List<RetiringEffect> m_RetiringEffects;
    K_List<int32_t> m_SummonedUnits[kAbilityPlayers]; // handles
    AbilityLink* m_pLinks;
    K_List<int32_t> m_FreeLinks;
    K_List<int32_t> m_Scratch;
    struct WalkEntry {
        MagicAbility* m_pAbility;
        uint32_t m_Handle;
    };
    std::vector<WalkEntry> m_Walk; // the turn walk's abilities, taken before any step runs
    int32_t m_Version;
    int32_t m_Initialised;
};

extern MagicAbilityManager& gMagicAbilityManager;
// The live ability object of a handle (bound 4000); null for another generation.
MagicAbility* GetLiveMagicAbility(uint32_t handle);

namespace magic_ability_globals {
void BuildMagicAbilityManager();
void DestroyMagicAbilityManager();
} // namespace magic_ability_globals
