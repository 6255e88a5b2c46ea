#pragma once
// Short-lived lightning bolts between two points: the bolt model (Data_Models row 275)
// stretched and turned to span them, effects at both ends and a sound at the end. Buildings,
// abilities and level scripts start bolts, the game turn expires them by game time, the frame
// animates and draws them. One global (gLightningManager). Bolts only draw: their models take
// their variants from the display stream and nothing simulated reads them.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DatLoader;
class Effect;
class ModelInstance;
class ModelSystem;

constexpr int32_t kBoltModelId = 275;

struct LightningBolt {
    K_Matrix m_WorldMatrix;
    int32_t m_InUse = 0;
    K_Vector3 m_Start, m_End;
    uint32_t m_StartTime = 0;
    uint32_t m_Duration = 0;
    std::unique_ptr<ModelInstance> m_pModel; // null while the bolt spans nothing (zero length)
    Effect* m_pStartEffect = nullptr;
    Effect* m_pEndEffect = nullptr;
};

class LightningManager {
public:
    static constexpr uint32_t kBoltCount = 64;

    LightningManager();
    ~LightningManager();
    LightningManager(const LightningManager&) = delete;
    LightningManager& operator=(const LightningManager&) = delete;

    // Where bolt models come from: the model system, the archives (null: the model system's
    // folder) and the game data; the model detail the options give.
    void SetModels(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives,
                   const DatLoader* pData);
    void SetModelDetail(int level) { m_ModelDetail = level; } // for bolts made from now on
    int GetModelDetail() const { return m_ModelDetail; }

    // 1 when the bolt started; 0 when 63 are in use, or its model could not be made (logged).
    int AddBolt(const K_Vector3& start, const K_Vector3& end, uint32_t duration,
                int32_t startEffect, int32_t endEffect, int32_t soundEvent);
    // A bolt asked for off the main thread (a level script's worker): it starts at the next
    // StartRequested, with the parameters as AddBolt's. At most a bolt pool's worth waits; more
    // are dropped.
    void RequestBolt(const K_Vector3& start, const K_Vector3& end, uint32_t duration,
                     int32_t startEffect, int32_t endEffect, int32_t soundEvent);
    void StartRequested(); // on the main thread, where models may load
    uint32_t GetRequestedCount();
    int HasModels() const { return m_pModels != nullptr; }
    void Update(uint32_t gameTime); // per turn: expired bolts go, the others' animations advance
    void Animate(uint32_t frameTime);
    void Render();
    void Clear();

    uint32_t GetCount() const { return m_Count; }
    const LightningBolt& GetBolt(uint32_t slot) const { return m_Bolts[slot]; }
    uint32_t GetDrawnCount() const { return m_DrawnCount; } // by the last Render

    // Whether the local player sees a point (the fog); unset, every point is seen.
    int (*m_pIsPointVisible)(const K_Vector3&) = nullptr;
    // The end point's sound; unset, none plays.
    void (*m_pPlaySound)(int32_t event, const K_Vector3& at) = nullptr;

private:
    void Free(LightningBolt& bolt);

    struct Request {
        K_Vector3 m_Start, m_End;
        uint32_t m_Duration;
        int32_t m_StartEffect, m_EndEffect, m_Sound;
    };
    std::mutex m_RequestLock;
    std::vector<Request> m_Requests;

    LightningBolt m_Bolts[kBoltCount];
    uint32_t m_Count;
    ModelSystem* m_pModels;
    const K_List<K_ArchiveNode*>* m_pArchives;
    const DatLoader* m_pData;
    int m_ModelDetail;
    uint32_t m_DrawnCount;
};

// The bolt's placement: scale (1, 1, length / height), rows x, y, z of the rotation with z
// along start - end (x and y from the x axis, or from +y when z lies along it), translation
// the midpoint. 0 (matrix untouched) for a zero length or height.
int BoltMatrix(const K_Vector3& start, const K_Vector3& end, float modelHeight, K_Matrix& out);

extern LightningManager& gLightningManager;

namespace lightning_manager_globals {
void BuildLightningManager();
void DestroyLightningManager();
} // namespace lightning_manager_globals
