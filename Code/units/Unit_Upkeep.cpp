#include "units/Unit.h"

#include "units/RiziruGear.h"

void Unit::ReleaseRiziruGear() {
    if (!m_pRiziruGear) return;
    RiziruGear* pGear = m_pRiziruGear;
    m_pRiziruGear = nullptr;
    gRiziruGearManager.ReleaseRiziruGear(pGear);
}
