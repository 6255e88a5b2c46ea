// The console's hooks in a running game.
#include "frame/ConsoleWiring.h"

#include "audio/SoundManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "frontend/PlayerProfile.h"
#include "frontend/PlayerProfileList.h"
#include "interface/Console.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "savegame/LocalPlayerName.h"
#include "units/Projectile.h"
#include "units/Unit.h"
#include "units/CombatPresentationChain.h"
#include "units/UnitSeams.h"

#include <cstdint>
#include <typeinfo>

namespace console_wiring {

// The projectiles' presentation as before, with the local player's hit units alerting.
class ConsoleProjectiles : public ProjectilePresentation {
public:
    void CreateEffect(int32_t a, const K_Vector3& b) override { m_pNext->CreateEffect(a, b); }
    void ReleaseTrail(Projectile* p) override { m_pNext->ReleaseTrail(p); }
    void PlaceTrail(Projectile* p, int32_t a, const K_Vector3& b) override { m_pNext->PlaceTrail(p, a, b); }
    void StartBeam(Projectile* p, int32_t a) override { m_pNext->StartBeam(p, a); }
    void KeepBeam(Projectile* p, int32_t a) override { m_pNext->KeepBeam(p, a); }
    void CreateDecal(int32_t a, float b, float c) override { m_pNext->CreateDecal(a, b, c); }
    void PlaySound(int32_t a, const K_Vector3& b) override { m_pNext->PlaySound(a, b); }
    void AddMinimapAlert(const K_Vector3& at) override {
        Console::AddMinimapAlert(at);
        m_pNext->AddMinimapAlert(at);
    }
    int GetLocalPlayer() override { return gPlayerManager.GetLocalPlayerId(); }
    ProjectilePresentation* m_pNext = nullptr;
};
ConsoleProjectiles sProjectiles;

constexpr int kIdlePeasantClanSound = 17;

// Out of the view drawn last: beyond any side of its volume. Without a view nothing is.
int IsOutOfView(const K_Vector3& at) {
    const ViewFrustum& volume = Rasterizer::GetViewVolume();
    if (!volume.m_Valid) return 0;
    for (int plane = 0; plane < 6; ++plane)
        if (volume.Distance(plane, at) > 0.0001f) return 1;
    return 0;
}

// The combat presentation as before, with idle peasants out of view calling their owner.
class ConsoleCombat : public CombatPresentationChain {
public:
    void AlertIdlePeasant(Unit* pUnit, const K_Vector3& at) override {
        if (pUnit && IsOutOfView(at)) {
            // The clan sound plays for the local player only.
            SoundManager::PlayClanSound(pUnit->m_Player, kIdlePeasantClanSound, 0);
            if (pUnit->m_Player == gPlayerManager.GetLocalPlayerId()) Console::SetLastAlertPosition(at);
        }
        m_pNext->AlertIdlePeasant(pUnit, at);
    }
};
ConsoleCombat sCombat;

// The console's answers from the front end's profiles: the local player's chat-sound switch.
class FrameConsoleSeams : public ConsoleSeams {
public:
    int GetProfileChatSound() override {
        K_String name;
        GetLocalPlayerName(name);
        PlayerProfile profile;
        return PlayerProfileList::FindByName(&profile, name) && profile.m_ChatSound ? 1 : 0;
    }
};
FrameConsoleSeams sConsoleSeams;

} // namespace console_wiring

void InstallConsoleSeams() {
    // A test's own seams stay.
    const ConsoleSeams& current = GetConsoleSeams();
    if (typeid(current) == typeid(ConsoleSeams)) SetConsoleSeams(&console_wiring::sConsoleSeams);
}

void RemoveConsoleSeams() {
    if (&GetConsoleSeams() == &console_wiring::sConsoleSeams) SetConsoleSeams(nullptr);
}

void InstallConsoleHooks() {
    using namespace console_wiring;
    if (gProjectileSeams.m_pPresentation != &sProjectiles) {
        sProjectiles.m_pNext = gProjectileSeams.m_pPresentation;
        gProjectileSeams.m_pPresentation = &sProjectiles;
    }
    if (gCombatSeams.m_pPresentation != &sCombat) {
        sCombat.m_pNext = gCombatSeams.m_pPresentation;
        gCombatSeams.m_pPresentation = &sCombat;
    }
}

void RemoveConsoleHooks() {
    using namespace console_wiring;
    if (gProjectileSeams.m_pPresentation == &sProjectiles) gProjectileSeams.m_pPresentation = sProjectiles.m_pNext;
    if (gCombatSeams.m_pPresentation == &sCombat) gCombatSeams.m_pPresentation = sCombat.m_pNext;
}
