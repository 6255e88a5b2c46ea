#pragma once
// The control types the interface is built with, filling the screen's control-type seam: making
// a control of each built type, reading its type record, its texts after loading and its steps
// of the input handling. InitUi installs it when no other set is installed.
#include "screens/K_Screen.h"

class ScreenControlSet : public ScreenControlTypes {
public:
    ScreenControl* Create(int32_t type) override;
    int ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                   const ScreenLoadContext& context) override;
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override;
    uint32_t Input(ScreenControl& control, ScreenInputStep step, float x, float y, uint32_t mods,
                   int32_t value) override;
    const K_String* GetTargetName(ScreenControl& control) override;
    void Attach(ScreenControl& control, ScreenControl* target) override;
    void StartEffect(ScreenControl& control, ParticleSystemPool& pool) override;
    void StopEffect(ScreenControl& control) override;
    void ReleaseEffect(ScreenControl& control) override;
    ScreenElement* CreateElement() override;
    int ReadElement(ScreenElement& element, const LayoutRecord& record,
                    const ScreenLoadContext& context) override;
};

ScreenControlSet& GetScreenControlSet();
