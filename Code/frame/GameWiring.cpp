#include "frame/GameWiring.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "buildings/AreaDamage.h"
#include "frame/ConsoleWiring.h"
#include "K_Network/NetAddress.h"
#include "frontend/LobbyPage.h"
#include "frontend/OnlineLobby.h"
#include "frontend/SetupText.h"
#include "frontend/StagingPage.h"
#include "interface/Console.h"
#include "interface/MessageDialog.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerUnitSeam.h"
#include "buildings/SerpentManager.h"
#include "buildings/SplitPairManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "frame/GlobalObjects.h"
#include "interface/MessageList.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetCommandExecute.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "net/Turns.h"
#include "script/RiziruScriptManager.h"
#include "units/OrderSeams.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/PlayerSelections.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/SimulationSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelObjectSeam.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "world/Weather.h"
#include "render/ObjectPresentation.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/LightningManager.h"
#include "render/VisualBuilding.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace gamewiring_internal {


class FrameSessionGame : public SessionGameSeam {
public:
    int IsGameRunning() override {
        const int state = gGameApp.GetState();
        return state == kAppStateGameRunning || state == kAppStateInGameMenu;
    }
    int PlayerExists(int slot) override { return gPlayerManager.GetPlayer(slot) != nullptr; }
    int IsLoadingSavedGame() override { return !gGameSetup.m_SavedGameName.IsEmpty(); }
    // The set-up's network word names the role: 1 hosts; 2 (a direct join) and -1 (a join
    // through the lobby) join the host address the set-up holds.
    int GetNetworkRole() override {
        const int32_t word = gGameSetup.m_LobbyReturn;
        return word == 1 ? 1 : (word == 2 || word == -1) ? 2 : 0;
    }
    int GetConnectionType() override { return gGameSetup.m_LobbyReturn == -1 ? 5 : 3; } // online : local
    int GetJoinAddress(NetAddress* pAddress) override {
        if (!gGameSetup.m_HostAddress.IsIP() || !gGameSetup.m_HostAddress.GetPort()) return 0;
        *pAddress = gGameSetup.m_HostAddress;
        return 1;
    }
    // The shown lobby page's next listed host, at the game port.
    int GetNextServerPingAddress(NetAddress* pAddress) override {
        LobbyPage* page = OnlineLobby::GetActivePage();
        K_String address;
        while (page && page->NextPingTarget(address))
            if (pAddress->FromString(kNetTransportUDP, address, uint16_t(GetGamePort()))) return 1;
        return 0;
    }
    // The host's session description, from the set-up as the lobby shows it.
    int GetDescriptionFields(SessionDescriptionFields* f) override {
        const GameSetup& setup = gGameSetup;
        f->m_ConnectionType = GetConnectionType();
        m_Version = gVersionText.GetNarrow() ? gVersionText.GetNarrow() : "";
        if (setup.m_bExpansion) m_Version += "W";
        f->m_VersionText = m_Version.c_str();
        m_GameName = setup.m_GameName.GetNarrow() ? setup.m_GameName.GetNarrow() : "";
        f->m_GameName = m_GameName.c_str();
        K_String level;
        setup.m_LevelFile.GetFileName(level, 1);
        m_LevelName = level.GetNarrow() ? level.GetNarrow() : "";
        f->m_LevelName = m_LevelName.c_str();
        f->m_Option200 = int(setup.m_GameType);
        const int words[8] = {setup.m_ArmySize,  setup.m_TownSize,     setup.m_Resources, setup.m_Horses,
                              setup.m_PeasantCap, setup.m_RiceRegrowth, setup.m_TimeLimit, setup.m_YinYang};
        for (int i = 0; i < 8; ++i) f->m_OptionWords[i] = words[i];
        f->m_GameSpeed = int(setup.m_GameSpeed);
        f->m_PasswordFlag = int(setup.m_PasswordFlag);
        int playing = 0, closed = 0, usedPlaying = 0, usedOpen = 0, unusedOpen = 0;
        for (int i = 0; i < kGameSetupPlayingSlots; ++i) {
            const uint32_t state = setup.m_Slots[i].m_State;
            const int plays = state == kSlotComputer || state == kSlotHuman;
            const int used = i < int(setup.m_PlayerSlots);
            playing += plays;
            closed += state == kSlotClosed;
            usedPlaying += used && plays;
            usedOpen += used && state == kSlotOpen;
            unusedOpen += !used && state == kSlotOpen;
        }
        f->m_PlayingPlayers = playing;
        f->m_Capacity = kGameSetupPlayingSlots - closed;
        f->m_UsedPlaying = usedPlaying;
        f->m_UsedPlayingOpen = usedPlaying + usedOpen;
        f->m_UnusedOpen = setup.m_PlayerSlots > 7 ? 0 : unusedOpen;
        return 1;
    }

    // The front end's part: the joiner's page takes its slot, the session's dialogs (search and
    // join, late players, failures) are the message dialog, and the way back is the dispatcher's
    // next pass (state 4).
    void TellLocalPlayer(int id) override {
        if (StagingPage* pPage = OnlineLobby::GetStagingPage()) pPage->SetLocalPlayer(id);
    }
    // A player accepted, lost, or the first one active: the host's rows follow the session.
    void TellPlayerAccepted(int) override { RefreshStagingRows(); }
    void TellPlayerLost(int) override { RefreshStagingRows(); }
    void TellPlayerActive(int) override {
        if (StagingPage* pPage = OnlineLobby::GetStagingPage()) pPage->OnPlayerJoined();
    }
    void ReturnToFrontEnd() override { gGameApp.SetState(kAppStateGoToFrontEnd); }
    // A player that left: its set-up slot is reset keeping its kind (a computer slot is made a
    // computer player again, a human's slot opens); its name is kept for the notice.
    int ResetLeftSlot(int player) override {
        if (player < 0 || player >= kGameSetupSlotCount) return 0;
        m_LeftName = GetPlayerName(player);
        GameSetupSlot& slot = gGameSetup.m_Slots[player];
        const uint32_t kind = slot.m_State <= kSlotHuman ? slot.m_State : kSlotOpen;
        if (kind == kSlotComputer) {
            gNetCommands.MakeComputerSlot(player);
            if (StagingPage* pPage = OnlineLobby::GetStagingPage()) pPage->RefreshAllRows();
            return int(kind);
        }
        slot.Reset();
        slot.m_State = kind == kSlotClosed ? kSlotClosed : kSlotOpen;
        return int(kind);
    }
    // "name left": in a game a line of the game messages and the player is out of the game; in
    // the front end the lobby chat says it (a computer slot: its new name and the joined text)
    // and the rows follow.
    void ShowPlayerLeft(int player, int slotKind) override {
        std::string line = m_LeftName;
        const std::string left = GetText(kPlayerLeftText);
        if (!left.empty()) line += " " + left;
        K_String shown;
        if (IsGameRunning()) {
            shown.SetNarrow(line.c_str());
            gGameMessages.AddMessage(shown);
            gPlayerManager.SetPlayerActive(player, 0);
            return;
        }
        if (slotKind == int(kSlotHuman)) {
            gNetCommands.GetLobby().ShowLobbyChat(-1, line.c_str());
        } else if (slotKind == int(kSlotComputer) && player >= 0 && player < kGameSetupSlotCount) {
            std::string computer = GetPlayerName(player);
            const std::string joined = GetText(kComputerJoinedText);
            if (!joined.empty()) computer += " " + joined;
            gNetCommands.GetLobby().ShowLobbyChat(-1, computer.c_str());
        }
        RefreshStagingRows();
    }
    // The level this player lacks and asked the host for, while the set-up still names it.
    const char* GetExpectedLevel() override {
        const char* requested = gNetCommands.GetRequestedLevel();
        const char* level = gGameSetup.m_LevelFile.GetNarrow();
        return requested[0] && level && std::strcmp(requested, level) == 0 ? requested : "";
    }
    uint64_t GetExpectedLevelSize() override { return GetExpectedLevel()[0] ? gNetCommands.GetRequestedLevelSize() : 0; }
    // The offer is taken: the set-up's level name is cleared, so the host's level message that
    // follows the transfer is checked afresh against the file received.
    void TellLevelOffered() override {
        gGameSetup.m_LevelFile = K_String();
        gNetCommands.ClearRequestedLevel();
    }
    void ResendLevelName() override {
        if (gGameSession.GetNetworkRole() == 1) gGameSession.WriteCurrentLevel();
    }
    void ShowDialog(int layout, const char* text) override {
        if (MessageDialog::GetState().m_bOpen) MessageDialog::Close();
        K_String shown;
        shown.SetNarrow(text ? text : "");
        MessageDialog::SetButtonLayout(layout);
        MessageDialog::SetText(shown);
        MessageDialog::SetResultCallback(OnDialogButton, reinterpret_cast<void*>(intptr_t(layout)));
        MessageDialog::Show();
    }
    void SetDialogText(const char* text) override {
        K_String shown;
        shown.SetNarrow(text ? text : "");
        MessageDialog::SetText(shown);
    }
    void CloseDialog() override {
        if (MessageDialog::GetState().m_bOpen) MessageDialog::Close();
    }
    int IsDialogFree() override { return MessageDialog::GetState().m_bOpen ? 0 : 1; }
    // The session's dialog texts are ids of the front-end text table; "" without one.
    const char* GetText(uint32_t id) override {
        K_String text;
        if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
        // One string per id: a caller may format several texts together.
        std::string& kept = m_Texts[id];
        kept = text.GetNarrow() ? text.GetNarrow() : "";
        return kept.c_str();
    }
    // The late-player dialog's names: the set-up's name of the slot, else "Player N" (text 114
    // and the slot's number from 1).
    const char* GetPlayerName(int player) override {
        if (player < 0 || player >= kGameSetupSlotCount) return "";
        std::string& kept = m_Names[player];
        const K_String& name = gGameSetup.m_Slots[player].m_Name;
        kept = name.GetNarrow() ? name.GetNarrow() : "";
        if (kept.empty()) {
            kept = GetText(kPlayerNumberText);
            if (!kept.empty()) kept += " ";
            kept += std::to_string(player + 1);
        }
        return kept.c_str();
    }

private:
    static void RefreshStagingRows() {
        if (StagingPage* pPage = OnlineLobby::GetStagingPage()) pPage->RefreshAllRows();
    }
    // The join dialog's cancel (layout 1, button 1) and the late dialog's leave (layout 6,
    // button 5); other buttons only close.
    static int OnDialogButton(int32_t result, void* data) {
        const intptr_t layout = reinterpret_cast<intptr_t>(data);
        if (layout == 1 && result == 1) gGameSession.CancelJoin();
        if (layout == 6 && result == 5) gGameSession.LeaveLateGame();
        return 1;
    }
    std::string m_Version, m_GameName, m_LevelName;
    std::map<uint32_t, std::string> m_Texts;
    std::string m_Names[kGameSetupSlotCount];
    std::string m_LeftName;
    static constexpr uint32_t kPlayerLeftText = 192, kComputerJoinedText = 214;
};

// Beams and bolts age with the game turns.
class FrameTurnPresentation : public TurnPresentation {
public:
    void UpdateBeams(uint32_t t) override { gBeamManager.Update(t); }
    void UpdateLightning(uint32_t t) override { gLightningManager.Update(t); }
};

using building_handles::BuildingOwner;
using building_handles::BuildingType;
using building_handles::IsBuildingGone;
using building_handles::LiveBuilding;
using building_handles::SpawnAt;

// The players' replicated selections of the running game are the selection manager's: the
// command executors change them, a unit released leaves them, and the pathing groups are formed
// from them. The selection manager is built after the game session, so the wiring only keeps its
// address; the manager empties them at a game's end.
PlayerSelections& Selections() {
    return gSelectionManager.GetPlayerSelections();
}

// The local player's defeat (the console's signal buttons and sound); the sound of points.
class FramePlayerPresentation : public PlayerPresentation {
public:
    void LocalPlayerDied() override { Console::OnLocalPlayerDefeated(); }
    // Sound event 0 for yang points, 1 for yin.
    void LocalPointsEarned(int32_t yang) override { SoundEventTable::PlayEvent(yang ? 0 : 1, -1.0f, 0.0f); }
};

// The cryp's show, where the game draws: its effects where they happen and on the units it
// raises and storms with, its minimap ping and sounds, and the storm's strikes (a bolt from
// over the target, the flash and the scorch left on the ground).
class FrameCrypPresentation : public CrypPresentation {
public:
    void ShowEffect(int32_t type, const K_Vector3& at) override {
        if (Effect* pEffect = gEffectManager.CreateEffect(type, nullptr)) pEffect->SetPosition(at);
    }
    void AttachEffect(Unit* pUnit, int32_t type) override {
        Effect* pEffect = pUnit ? gEffectManager.CreateEffect(type, nullptr) : nullptr;
        if (pEffect) pEffect->AttachToUnit(pUnit);
    }
    void PingMiniMap(uint32_t cryp) override {
        Building* pCryp = gBuildingManager.GetBuildingByHandle(cryp, 0);
        if (!pCryp || pCryp->IsDestroyed()) return;
        K_Vector3 at;
        pCryp->GetPosition(at);
        Console::AddMinimapPing(at.x, at.y);
    }
    void PlaceScorch(int32_t kind, const K_Vector3& at) override {
        K_Matrix where;
        where.SetTranslation(at.x, at.y, 0.0f);
        gDecalManager.CreateDecal(kind, &where);
    }
    void AddBolt(const K_Vector3& from, const K_Vector3& to) override {
        if (gLightningManager.HasModels()) gLightningManager.AddBolt(from, to, 500, 278, 278, 410);
    }
    void FlashLightning(const K_Vector3& at) override {
        if (gLightningManager.HasModels()) gWeather.FlashLightning(0, &at);
    }
    void PlaySound(int32_t event, const K_Vector3& at) override {
        const float point[3] = {at.x, at.y, at.z};
        SoundEventTable::PlayEventAt(event, point, 0.0f, 1, -1.0f, 20.0f, 40.0f);
    }
};

// A keep's minimap ping where it stands, and the console's keep buttons and hero slots shown
// again at once (the card is otherwise refreshed with the next frame).
class FrameKeepPresentation : public KeepPresentation {
public:
    void PingMiniMap(uint32_t keep) override {
        Building* pKeep = gBuildingManager.GetBuildingByHandle(keep, 0);
        if (!pKeep || pKeep->IsDestroyed()) return;
        K_Vector3 at;
        pKeep->GetPosition(at);
        Console::AddMinimapPing(at.x, at.y);
    }
    void UpdateKeepButtons() override { Console::UpdateCard(); }
    void RefreshHeroSlot(int32_t) override { Console::UpdateCard(); }
};

// A serpent charge's effects: one where the corpse lay, one at the charging unit.
class FrameSerpentPresentation : public SerpentPresentation {
public:
    void ShowEffect(int32_t type, const K_Vector3& at, const K_Quaternion& rotation) override {
        Effect* pEffect = gEffectManager.CreateEffect(type, nullptr);
        if (!pEffect) return;
        pEffect->SetPosition(at);
        pEffect->SetRotation(rotation);
    }
};

// What the world objects show and sound: the drawn images, models and rice pass of the object
// presentation, the objects' sounds and effects, and the console's markers.
class FrameObjectPresentation : public ObjectPresentationSeam {
public:
    // The objects' sounds (rolling boulders, splashes, hits); the handles only ever come back
    // here.
    int32_t PlayEventAt(int32_t event, const K_Vector3& at, float fade) override {
        const float point[3] = {at.x, at.y, at.z};
        return int32_t(SoundEventTable::PlayEventAt(event, point, fade, 1, -1.0f, 20.0f, 40.0f));
    }
    void PlayEvent2D(int32_t event) override { SoundEventTable::PlayEvent(event, -1.0f, 0.0f); }
    int IsSoundPlaying(int32_t handle) override { return SoundEffects::IsSoundActive(uint32_t(handle)); }
    void StopSound(int32_t handle, float fade) override { SoundEventTable::StopSound(uint32_t(handle), fade); }
    void MoveSound(int32_t handle, const K_Vector3& at) override {
        const float point[3] = {at.x, at.y, at.z};
        SoundEventTable::SetSoundPosition(uint32_t(handle), point);
    }
    void AddObjectMarker(const K_Vector3& at) override { Console::AddObjectMarker(at); }
    // The effects objects start (boulder trails, splashes, debris) only draw.
    void SetEffectTransform(Effect* pEffect, const K_Vector3& position, const K_Quaternion& orientation) override {
        if (!pEffect) return;
        pEffect->SetPosition(position);
        pEffect->SetRotation(orientation);
    }
    void AttachEffect(Effect* pEffect, WorldObject* pObject) override {
        if (pEffect) pEffect->AttachToObject(pObject);
    }
    void DetachEffect(Effect* pEffect) override {
        if (pEffect) pEffect->Detach();
    }
    void SetEffectDirection(Effect* pEffect, const K_Vector3& direction) override {
        if (pEffect && pEffect->m_pParticleSystem) pEffect->m_pParticleSystem->SetDirection(direction);
    }
    void SetEffectRotation(Effect* pEffect, const K_Quaternion& rotation) override {
        if (pEffect) pEffect->SetRotation(rotation);
    }
};

// A building destroyed or released leaves this machine's selection and highlight without a
// command (every peer's building goes alike). It sits at the bottom of the buildings'
// presentation chain (installed with the global objects, before the sound and drawing hooks
// stack theirs on it, which pass the call down).
class FrameBuildingSelection : public BuildingPresentation {
public:
    void ClearLocalSelection(Building* p) override {
        const uint32_t handle = uint32_t(p->GetHandle());
        if (gSelectionManager.GetSelectedBuilding() == handle) gSelectionManager.DeselectBuilding(1);
        if (gSelectionManager.GetHighlightedBuilding() == handle) gSelectionManager.ClearHighlightedBuilding();
    }
};

FramePlayerPresentation s_PlayerPresentation;
FrameCrypPresentation s_CrypPresentation;
FrameKeepPresentation s_KeepPresentation;
FrameSerpentPresentation s_SerpentPresentation;
FrameObjectPresentation s_ObjectPresentation;
FrameBuildingSelection s_BuildingSelection;
BuildingPresentation* s_pPreviousBuildingPresentation = nullptr;
FrameTurnPresentation s_TurnPresentation;
FrameSessionGame s_SessionGame;

} // namespace gamewiring_internal

using namespace gamewiring_internal;

void InstallGameWiring() {
    gpPlayerPresentation = &s_PlayerPresentation;
    gpCrypPresentation = &s_CrypPresentation;
    gpKeepPresentation = &s_KeepPresentation;
    gpSerpentPresentation = &s_SerpentPresentation;
    SetObjectPresentation(&s_ObjectPresentation);
    if (gBuildingSeams.m_pPresentation != &s_BuildingSelection) {
        s_pPreviousBuildingPresentation = gBuildingSeams.m_pPresentation;
        gBuildingSeams.m_pPresentation = &s_BuildingSelection;
    }
    gGameSession.SetGame(&s_SessionGame);
    gpTurnPresentation = &s_TurnPresentation;
}

PlayerSelections& GetGameSelections() {
    return Selections();
}

void RemoveGameWiring() {
    ResetPlayerPresentation();
    ResetCrypPresentation();
    ResetKeepPresentation();
    ResetSerpentPresentation();
    SetObjectPresentation(nullptr);
    ResetOrderSeams();
    ResetCombatSeams();
    if (gBuildingSeams.m_pPresentation == &s_BuildingSelection)
        gBuildingSeams.m_pPresentation = s_pPreviousBuildingPresentation;
    gGameSession.SetGame(nullptr);
    if (gpTurnPresentation == &s_TurnPresentation) ResetTurnPresentation();
}

SessionGameSeam& GetFrameSessionGame() {
    return s_SessionGame;
}
