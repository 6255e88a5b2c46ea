#pragma once
// A combat presentation installed in front of the one already there: every call goes on to the
// next one (m_pNext, set by whoever installs it), and a derived hook overrides only what it adds.
#include "units/UnitSeams.h"

class CombatPresentationChain : public CombatPresentation {
public:
    void PlayHit(Unit* a, int32_t b, const K_Vector3& c) override { m_pNext->PlayHit(a, b, c); }
    void PlayImpact(Unit* a, WorldObject* b, int32_t c, int32_t d, int32_t e, int f, int32_t g) override {
        m_pNext->PlayImpact(a, b, c, d, e, f, g);
    }
    void PlaySpeech(Unit* a, int32_t b) override { m_pNext->PlaySpeech(a, b); }
    void AlertLocalPlayer(Unit* a, const K_Vector3& b) override { m_pNext->AlertLocalPlayer(a, b); }
    void AlertIdlePeasant(Unit* a, const K_Vector3& b) override { m_pNext->AlertIdlePeasant(a, b); }

    CombatPresentation* m_pNext = nullptr;
};
