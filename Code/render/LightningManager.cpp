/*
 * Draws lightning bolts as one model stretched between two points. Requests wait in a locked queue
 * until StartRequested passes them to AddBolt, which takes a free entry of a fixed pool and fills
 * it with the model, its placement and optional effects. Update then ages and frees bolts, Animate
 * moves the models to the frame's time, and Render draws them. Only the queue is locked; the pool
 * and its count are not, so the calls that touch them must not overlap.
 */
#include "render/LightningManager.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "database/Data_Graphics.h"
#include "effects/ParticleSystem.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/EffectManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/GlobalSlot.h"

#include <cmath>
#include <string>

// Makes z the long axis, pointing from end to start, and centres the model between them. With
// start (0,0,10), end (0,0,0) and modelHeight 4, the length is 10, the stretch 2.5 and the
// translation (0,0,5).
int BoltMatrix(const K_Vector3& start, const K_Vector3& end, float modelHeight, K_Matrix& out) {
    const float length = (start - end).Length();
    const float height = std::fabs(modelHeight);
    // Written as negated comparisons so that NaN is refused too; the last test catches a quotient
    // that overflows on a tiny height. On 0, out is left untouched.
    if (!(length > 0.0f) || !(height > 0.0f) || !std::isfinite(length / height)) return 0;
    K_Vector3 z = start - end;
    z.Normalize();
    const K_Vector3 unitX(1.0f, 0.0f, 0.0f), unitY(0.0f, 1.0f, 0.0f);
    K_Vector3 x, y;
    // Along either x direction the first rule's cross product vanishes: the second rule.
    if ((z - unitX).Length() >= 0.01f && (z + unitX).Length() >= 0.01f) {
        y.Cross(z, unitX);
        y.Normalize();
        // Needs no Normalize: z and y are already perpendicular unit vectors.
        x.Cross(z, y);
    } else {
        x.Cross(z, unitY);
        x.Normalize();
        y.Cross(z, x);
    }
    // Only the z row is scaled, so a longer bolt does not get thicker.
    const float stretch = length / height;
    out.SetIdentity();
    const K_Vector3 rows[3] = {x, y, z * stretch};
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = rows[r].x;
        out.m[r][1] = rows[r].y;
        out.m[r][2] = rows[r].z;
    }
    const K_Vector3 middle = (start + end) * 0.5f;
    out.SetTranslation(middle);
    return 1;
}

LightningManager::LightningManager()
    : m_Count(0), m_pModels(nullptr), m_pArchives(nullptr), m_pData(nullptr), m_ModelDetail(0),
      m_DrawnCount(0) {}

LightningManager::~LightningManager() {
    Clear();
}

// Keeps bare pointers without owning them, so they must outlive their use in AddBolt. A null
// pArchives selects the model's plain Init.
void LightningManager::SetModels(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives,
                                 const DatLoader* pData) {
    m_pModels = pModels;
    m_pArchives = pArchives;
    m_pData = pData;
}

int LightningManager::AddBolt(const K_Vector3& start, const K_Vector3& end, uint32_t duration,
                              int32_t startEffect, int32_t endEffect, int32_t soundEvent) {
    // Stops one short of the pool: at most kBoltCount - 1 bolts live at once.
    if (m_Count >= kBoltCount - 1) return 0;
    LightningBolt* pBolt = nullptr;
    for (LightningBolt& bolt : m_Bolts)
        if (!bolt.m_InUse) {
            pBolt = &bolt;
            break;
        }
    if (!pBolt) return 0;

    // A model that cannot be made refuses the bolt: a missing bolt is no reason to end a game.
    const Data_Models* pRow = m_pData ? m_pData->FindModelsRecord(kBoltModelId) : nullptr;
    // Held locally until the model is made, so a refusal leaves the pool entry still free.
    auto model = std::make_unique<ModelInstance>();
    int made = 0;
    if (pRow && m_pModels) {
        ModelInitParams params;
        params.pModelSystem = m_pModels;
        params.name = pRow->m_Name;
        params.level = m_ModelDetail;
        model->StoreTwelfthMember(1);
        made = m_pArchives ? model->InitFromArchives(params, m_pArchives) : model->Init(params);
    }
    if (!made) {
        const char* pName = pRow ? pRow->m_Name.GetNarrow() : nullptr;
        const std::string message =
            std::string("Model Initialization Failed : (") + (pName ? pName : "") + ")";
        K_ReportRefusal("lightning bolt", message.c_str(), -1);
        return 0;
    }
    const uint32_t now = gGameTimer.GetGameTime();
    model->StoreTwelfthMember(1);
    model->SetEventsOn(0);
    const int animation = model->FindFirstAnimation();
    if (animation >= 0) {
        model->PlayAnimation(animation, now, 0, 0);
        model->UpdateAnimation(now, 0, 0, -1);
    }
    model->Update(now, K_Matrix());

    pBolt->m_InUse = 1;
    pBolt->m_Start = start;
    pBolt->m_End = end;
    pBolt->m_StartTime = now;
    pBolt->m_Duration = duration;
    const AttachPoint* pPoint = model->GetAttachPointRecord(0, 0);
    // The box stores half sizes: a half extent of 3 gives height 6, and a bolt 24 long is then
    // stretched 4 times. Without an attach point the height is 0, which BoltMatrix refuses.
    const float height = pPoint ? 2.0f * pPoint->box.m_HalfExtents.z : 0.0f;
    // Zero length or height has no placement: the bolt lives its time (effects, sound) unseen.
    if (BoltMatrix(start, end, height, pBolt->m_WorldMatrix))
        pBolt->m_pModel = std::move(model);
    else
        pBolt->m_WorldMatrix.SetIdentity();

    // A negative id means no effect. The effect is given the address of the bolt's own pointer, so
    // a bolt must stay at its place in the pool while it lives.
    if (startEffect >= 0)
        if (Effect* pEffect = gEffectManager.CreateEffect(startEffect, &pBolt->m_pStartEffect))
            pEffect->SetPosition(start);
    if (endEffect >= 0)
        if (Effect* pEffect = gEffectManager.CreateEffect(endEffect, &pBolt->m_pEndEffect))
            pEffect->SetPosition(end);
    if (soundEvent >= 0 && m_pPlaySound) m_pPlaySound(soundEvent, end);
    ++m_Count;
    return 1;
}

// Leaves m_Count alone; the callers correct it.
void LightningManager::Free(LightningBolt& bolt) {
    // The effects play out on their own; their owner slots are this bolt's no longer.
    for (Effect* pEffect : {bolt.m_pStartEffect, bolt.m_pEndEffect}) {
        if (!pEffect) continue;
        if (pEffect->m_pParticleSystem) pEffect->m_pParticleSystem->StopEmitting();
        // Otherwise the effect would still point into an entry that the next bolt may reuse.
        pEffect->m_ppOwnerSlot = nullptr;
    }
    bolt.m_pModel.reset();
    bolt.m_InUse = 0;
    bolt.m_Start = bolt.m_End = K_Vector3();
    bolt.m_StartTime = bolt.m_Duration = 0;
    bolt.m_pStartEffect = bolt.m_pEndEffect = nullptr;
    bolt.m_WorldMatrix.SetIdentity();
}

void LightningManager::Update(uint32_t gameTime) {
    for (LightningBolt& bolt : m_Bolts) {
        if (!bolt.m_InUse) continue;
        // Strictly greater: a bolt of duration 500 still lives at age 500 and goes at 501.
        if (gGameTimer.GetTimeSince(bolt.m_StartTime) > bolt.m_Duration) {
            Free(bolt);
            m_Count = m_Count == 0 ? kBoltCount : m_Count - 1;
            if (m_Count > kBoltCount) m_Count = kBoltCount;
            continue;
        }
        if (bolt.m_pModel) bolt.m_pModel->UpdateAnimation(gameTime, 0, 0, -1);
    }
}

void LightningManager::Animate(uint32_t frameTime) {
    for (LightningBolt& bolt : m_Bolts)
        if (bolt.m_InUse && bolt.m_pModel) bolt.m_pModel->Update(frameTime, bolt.m_WorldMatrix);
}

void LightningManager::Render() {
    // Reset before the early return, so a frame that draws nothing reports 0.
    m_DrawnCount = 0;
    if (!m_Count || !Rasterizer::IsReady()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    // The setters hand back the previous state, which is restored after the loop; either table
    // entry may be null.
    const int zWrite = table.SetZWrite ? table.SetZWrite(0) : 1;
    uint32_t source = 0, destination = 0;
    const int blend =
        table.SetAlphaBlendEx ? table.SetAlphaBlendEx(1, &source, &destination, 2, 2) : 0;
    for (LightningBolt& bolt : m_Bolts) {
        if (!bolt.m_InUse || !bolt.m_pModel) continue;
        // Skipped only when both ends are out of sight. With no visibility hook, no bolt is
        // skipped here.
        if (m_pIsPointVisible && !m_pIsPointVisible(bolt.m_Start) && !m_pIsPointVisible(bolt.m_End))
            continue;
        bolt.m_pModel->Draw(bolt.m_WorldMatrix);
        ++m_DrawnCount;
    }
    if (table.SetAlphaBlendEx) table.SetAlphaBlendEx(blend, nullptr, nullptr, source, destination);
    if (table.SetZWrite) table.SetZWrite(zWrite);
}

void LightningManager::Clear() {
    for (LightningBolt& bolt : m_Bolts)
        if (bolt.m_InUse) Free(bolt);
    m_Count = 0;
    const std::lock_guard<std::mutex> lock(m_RequestLock);
    m_Requests.clear();
}

void LightningManager::RequestBolt(const K_Vector3& start, const K_Vector3& end, uint32_t duration,
                                   int32_t startEffect, int32_t endEffect, int32_t soundEvent) {
    const std::lock_guard<std::mutex> lock(m_RequestLock);
    // A full queue drops the request silently.
    if (m_Requests.size() >= kBoltCount) return;
    m_Requests.push_back(Request{start, end, duration, startEffect, endEffect, soundEvent});
}

void LightningManager::StartRequested() {
    std::vector<Request> requests;
    {
        const std::lock_guard<std::mutex> lock(m_RequestLock);
        // Swapping empties the queue in one short step. AddBolt then runs unlocked, so loading a
        // model does not hold up requesters, and a RequestBolt made meanwhile on this thread
        // cannot deadlock on the mutex.
        requests.swap(m_Requests);
    }
    // Started in order of arrival; one that AddBolt refuses is lost, not retried.
    for (const Request& r : requests)
        AddBolt(r.m_Start, r.m_End, r.m_Duration, r.m_StartEffect, r.m_EndEffect, r.m_Sound);
}

uint32_t LightningManager::GetRequestedCount() {
    const std::lock_guard<std::mutex> lock(m_RequestLock);
    return uint32_t(m_Requests.size());
}

namespace lightning_manager_globals {
GlobalSlot<LightningManager> sLightningManager;
void BuildLightningManager() {
    BuildGlobalSlot<LightningManager, sLightningManager>();
}
void DestroyLightningManager() {
    DestroyGlobalSlot<LightningManager, sLightningManager>();
}
} // namespace lightning_manager_globals

// Bound at compile time, so the reference is valid before any dynamic initialiser runs; the object
// behind it is usable only between BuildLightningManager and DestroyLightningManager.
constinit LightningManager& gLightningManager =
    lightning_manager_globals::sLightningManager.m_Object;
