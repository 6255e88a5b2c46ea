#pragma once
// The drawn side of the docking buildings: the two docking models the visual buildings show the
// waiting units in (loaded at game set-up, their animation advanced by turns and posed by
// frames) and each docked unit's two textures, its unit model's skin and its team texture in the
// owner's colour, kept with its entry while it waits. Goes over the docking presentation before
// it (gDockingPresentation) and passes on every call, so the sounds installed over it still
// play. Display state only: nothing here reaches the docking list's saved or checked words.
#include "buildings/DockingManager.h"

#include <map>
#include <memory>

class ModelInstance;

class DockingDrawing : public DockingPresentation {
public:
    DockingDrawing();
    ~DockingDrawing() override;

    void Install();  // over the current presentation, once
    void Remove();   // when it is the current one; the unit models let go
    int IsInstalled() const { return m_Installed; }

    int LoadModels(int32_t& failed, const char*& pName) override;
    void AdvanceModels(uint32_t time) override;
    void UpdateModelsFrame(uint32_t time) override;
    void ShowFullLook(uint32_t building) override { m_pNext->ShowFullLook(building); }
    void ResetLook(uint32_t building) override { m_pNext->ResetLook(building); }
    void UpdateImageLook(uint32_t building, int full, uint32_t time, int frame) override {
        m_pNext->UpdateImageLook(building, full, time, frame);
    }
    int IsImageVisible(uint32_t building) override;
    int32_t GetOwnerColour(int32_t player) override;
    void MakeTextures(DockingEntry& entry, int32_t unitType, int32_t colour) override;
    void ReleaseTextures(DockingEntry& entry) override;
    int32_t PlayLaunchSound(const K_Vector3& at) override { return m_pNext->PlayLaunchSound(at); }
    void CreateLaunchEffect(int32_t type, const K_Vector3& at) override;
    uint32_t GetFrameTime() override { return m_pNext->GetFrameTime(); }

    DockingPresentation* m_pNext = nullptr;

private:
    ModelInstance* GetUnitModel(int32_t unitType);

    int m_Installed = 0;
    // One model per docked unit type, kept for its skin while units of the type wait.
    std::map<int32_t, std::unique_ptr<ModelInstance>> m_UnitModels;
};

extern DockingDrawing gDockingDrawing;
