#pragma once
// The split-unit pairs: in expansion games an ability splits a unit of type 116 into two units of
// type 117, and when either dies the survivor turns back into type 116. One global
// (gSplitPairManager) that lives for the process; its pairs are not saved, leave the list when
// one of their units dies or is released, and are dropped when a game ends. Main thread only.
//
// What it asks of subsystems that are not built yet goes through gSplitPairServices:
//   game set-up    whether the game is of the expansion, and whether a game is running (at the
//                  end of a game every unit is released, and a twin then only drops its pair)
#include "k_standard/K_List.h"

#include <cstdint>

class Unit;

constexpr int32_t kSplitPairVersion = 100;

class SplitPairServices {
public:
    virtual ~SplitPairServices() {}
    virtual int IsExpansionGame(); // the world seams' expansion flag
    virtual int IsGameRunning() { return 1; }
};

extern SplitPairServices* gSplitPairServices;
void ResetSplitPairServices();

struct SplitPair {
    Unit* m_pUnit; // the unit that was split
    Unit* m_pTwin;
};

class SplitPairManager {
public:
    SplitPairManager();
    ~SplitPairManager();
    SplitPairManager(const SplitPairManager&) = delete;
    SplitPairManager& operator=(const SplitPairManager&) = delete;

    void Split(Unit* pUnit);
    void OnUnitGone(Unit* pUnit);
    // End of a game: no pair outlives it, whatever the released units still told the list.
    void Reset() { m_Pairs.RemoveAll(); }

    uint32_t GetPairCount() const { return m_Pairs.GetCount(); }
    const K_List<SplitPair>& GetPairs() const { return m_Pairs; }

    int32_t m_Version;
    K_List<SplitPair> m_Pairs;
};

extern SplitPairManager gSplitPairManager;
