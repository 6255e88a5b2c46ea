#include "screens/ScreenControlSet.h"

#include "screens/ScreenButton.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenLabel.h"

ScreenControl* ScreenControlSet::Create(int32_t type) {
    switch (type) {
    case 0: return new ScreenImage();
    case 1: return new ScreenButton();
    case 2: return new ScreenLabel();
    default: return nullptr;
    }
}

int ScreenControlSet::ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                                 const ScreenLoadContext& context) {
    switch (control.GetType()) {
    case 0: return static_cast<ScreenImage&>(control).ReadRecord(record, at, context);
    case 1: return static_cast<ScreenButton&>(control).ReadRecord(record, at, context);
    case 2: return static_cast<ScreenLabel&>(control).ReadRecord(record, at, context);
    default: return 0;
    }
}

void ScreenControlSet::FinishLoad(ScreenControl& control, const ScreenLoadContext& context) {
    const int32_t type = control.GetType();
    if (type == 1 || type == 2) control.SetTextById(context.m_pTextTable);
}

ScreenControlSet& GetScreenControlSet() {
    static ScreenControlSet s_Set;
    return s_Set;
}
