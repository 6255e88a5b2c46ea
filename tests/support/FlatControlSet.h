// A control set that makes the 3-D kinds (11 and up) plain stand-in controls that read, attach
// and start nothing, so a whole layout loads and draws its flat controls without a model system.
#pragma once

#include "screens/ScreenControl.h"
#include "screens/ScreenControlSet.h"

#include <cstdint>

namespace flat_control_set {

class StandIn : public ScreenControl {
public:
    explicit StandIn(int32_t type) : m_Type(type) {}
    int32_t GetType() const override { return m_Type; }
    bool Is3D() const override { return m_Type >= 11; }
    int32_t m_Type;
};

class FlatControlSet : public ScreenControlSet {
public:
    ScreenControl* Create(int32_t type) override {
        ScreenControl* control = type >= 11 ? nullptr : ScreenControlSet::Create(type);
        return control ? control : new StandIn(type);
    }
    int ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                   const ScreenLoadContext& context) override {
        if (dynamic_cast<StandIn*>(&control)) return 1;
        return ScreenControlSet::ReadRecord(control, record, at, context);
    }
    const K_String* GetTargetName(ScreenControl& control) override {
        return dynamic_cast<StandIn*>(&control) ? nullptr : ScreenControlSet::GetTargetName(control);
    }
    void Attach(ScreenControl& control, ScreenControl* target) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::Attach(control, target);
    }
    void StartEffect(ScreenControl& control, ParticleSystemPool& pool) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::StartEffect(control, pool);
    }
    void StopEffect(ScreenControl& control) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::StopEffect(control);
    }
    void ReleaseEffect(ScreenControl& control) override {
        if (!dynamic_cast<StandIn*>(&control)) ScreenControlSet::ReleaseEffect(control);
    }
};

} // namespace flat_control_set
