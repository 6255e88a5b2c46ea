#pragma once
// The skeleton every per-slot drawing of pooled objects shares (units, magic objects, shots):
// the model system, archives and game data its models come from, the local view it answers to,
// one drawn state per pool slot (started afresh when another object takes the slot), the list
// the see-through pass draws and what the last passes drew. Main thread only; all of it is
// display state that nothing simulated reads.
//
// State gives m_Handle and ForgetModel() (the model is made again at the new detail on its next
// frame); Sight is the drawing's local view, whose defaults answer when none is installed. The
// operations that make or drop states live in SlotDrawingImpl.h: each drawing instantiates them
// once in its own source file, where its models' types are complete.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <vector>

class DatLoader;
class ModelSystem;

template <class Object, class State, class Sight, class Counts> class SlotDrawing {
public:
    explicit SlotDrawing(uint32_t slotCount) : m_SlotCount(slotCount) {}
    ~SlotDrawing();
    SlotDrawing(const SlotDrawing&) = delete;
    SlotDrawing& operator=(const SlotDrawing&) = delete;

    // The model system and archives the drawn models come from (null archives: the model
    // system's folder), and the game data. 1, or 0 without a model system.
    int Init(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives, const DatLoader* pData);
    void Shutdown();
    void Reset(); // end of a game: every drawn model released
    int IsReady() const { return m_pModels != nullptr; }
    void SetSight(Sight* pSight) { m_pSight = pSight ? pSight : &m_NoSight; }
    void SetModelDetail(int level); // every model made again at the level on its next frame
    int GetModelDetail() const { return m_ModelDetail; }

    const State* GetState(uint32_t slot) const {
        return slot < m_States.size() ? &m_States[slot] : nullptr;
    }
    const Counts& GetCounts() const { return m_Counts; }
    void ClearCounts() { m_Counts = Counts(); }

protected:
    // The object's slot state, null for a slot outside the pool. A slot that another object
    // held before starts afresh, keeping nothing of it (*pFresh is then 1).
    State* StateFor(const Object* pObject, int* pFresh = nullptr);

    ModelSystem* m_pModels = nullptr;
    const K_List<K_ArchiveNode*>* m_pArchives = nullptr;
    const DatLoader* m_pData = nullptr;
    Sight m_NoSight;
    Sight* m_pSight = &m_NoSight;
    int m_ModelDetail = 0;
    std::vector<State> m_States; // by pool slot
    std::vector<Object*> m_Deferred;
    Counts m_Counts;

private:
    uint32_t m_SlotCount;
};
