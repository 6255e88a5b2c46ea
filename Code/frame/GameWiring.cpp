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
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "frame/GlobalObjects.h"
#include "units/AbilityWiring.h"
#include "units/HorseWiring.h"
#include "units/ProjectileWiring.h"
#include "frame/SavedGameWiring.h"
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
#include "render/EffectManager.h"
#include "render/LightningManager.h"
#include "render/VisualBuilding.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace gamewiring_internal {


class FramePlayerServices : public PlayerServices {
public:
    uint32_t GetGameTime() override { return gGameTimer.GetGameTime(); }
    // The Intelligence of the computer player's profile; 0 for a player without one.
    float GetComputerIntelligence(int32_t player) override {
        const AI* pAI = gAIManager.GetAI(player);
        return pAI ? pAI->GetProfileValue(kAIIntelligence) : 0.0f;
    }
    void KillPlayerUnits(int32_t player) override {
        if (gUnitManager.IsInitialised()) gUnitManager.KillPlayerUnits(player);
    }
    // Monk-ninjas, summoned heroes and the cryp's bound units do not count toward the limit.
    int32_t CountUnitsOutsideCap(int32_t player) override {
        return int32_t(gKeepManager.GetMonkNinjaCount(player)) +
               gKeepManager.CountSummonedHeroes(player) + gCrypManager.CountBoundUnits(player);
    }
    // A player removed may leave one side standing.
    void CheckForEndGame() override { gTurns.CheckVictory(); }
    // The local player's defeat (the console's signal buttons and sound); the sound of points.
    void LocalPlayerDied() override { Console::OnLocalPlayerDefeated(); }
    // Sound event 0 for yang points, 1 for yin.
    void LocalPointsEarned(int32_t yang) override { SoundEventTable::PlayEvent(yang ? 0 : 1, -1.0f, 0.0f); }
    // Walkers' paths (category 3) on the running game's level, once its finders exist.
    float GetPathLength(const K_Vector3& from, const K_Vector3& to) override {
        PathFinder* pFinder = GetGamePathFinders().Get(3);
        return pFinder ? pFinder->GetPathLength(from, to) : PlayerServices::GetPathLength(from, to);
    }
};

// The end of a game clears the in-game marker before it releases the units, so a twin released
// then only drops its pair.
class FrameSplitPairServices : public SplitPairServices {
public:
    int IsGameRunning() override { return gInGameMarker.IsSet(); }
};

class FrameSpawnerServices : public SpawnerServices {
public:
    int32_t GetHorseOption() override { return int32_t(gGameSetup.m_Horses); }
    // Horses (79) in the slots of the player's stables; the kind-11 animals (82) in its
    // type-68 buildings.
    int32_t CountStableAnimals(int32_t player, int32_t unitType) override {
        if (!gBuildingManager.IsInitialised() || (unitType != 79 && unitType != 82)) return 0;
        int32_t count = 0;
        for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode;
             pNode = pNode->m_pNext) {
            const Building* p = pNode->m_Data;
            if (p->GetOwner() != player || p->IsDestroyed()) continue;
            const int32_t n = unitType == 79 ? p->CountHorses() : p->GetStabledHorseCount();
            if (n > 0) count += n;
        }
        return count;
    }
};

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

class FrameCrypServices : public CrypServices {
public:
    // The storm's strikes, where the game draws: a bolt from over the target and the flash.
    void AddBolt(const K_Vector3& from, const K_Vector3& to) override {
        if (gLightningManager.HasModels()) gLightningManager.AddBolt(from, to, 500, 278, 278, 410);
    }
    void FlashLightning(const K_Vector3& at) override {
        if (gLightningManager.HasModels()) gWeather.FlashLightning(0, &at);
    }
    int32_t GetBuildingType(uint32_t handle) override { return BuildingType(handle); }
    int32_t GetBuildingOwner(uint32_t handle) override { return BuildingOwner(handle); }
    int IsBuildingDestroyed(uint32_t handle) override { return IsBuildingGone(handle); }
    Unit* SpawnUnit(uint32_t handle, int32_t unitType, int32_t player) override {
        return SpawnAt(handle, unitType, player);
    }
    void PlaySound(int32_t event, const K_Vector3& at) override {
        const float point[3] = {at.x, at.y, at.z};
        SoundEventTable::PlayEventAt(event, point, 0.0f, 1, -1.0f, 20.0f, 40.0f);
    }
    void WriteCrypUnit(int32_t slot) override { gNetCommands.WriteSpecialUnitRequest(uint16_t(slot)); }
};

// The players' replicated selections of the running game are the selection manager's: the
// command executors change them, a unit released leaves them, and the pathing groups are formed
// from them. The selection manager is built after the game session, so the wiring only keeps its
// address; the manager empties them at a game's end.
PlayerSelections& Selections() {
    return gSelectionManager.GetPlayerSelections();
}

// Units working at a building take and give back its work positions through the building manager.
class FrameUnitBuildings : public BuildingSeam {
public:
    int BuildingExists(uint32_t building) override {
        const Building* p = LiveBuilding(building);
        return p && !p->IsDestroyed();
    }
    int32_t FindNearestFreeWorkPosition(uint32_t building, float x, float y) override {
        const Building* p = LiveBuilding(building);
        uint32_t index = 0;
        float distance = 0.0f;
        if (!p || p->IsDestroyed() ||
            !p->FindNearestFreeWorkPosition(K_Vector3(x, y, p->m_Position.z), index, distance))
            return -1;
        return int32_t(index);
    }
    void SetWorkPositionUnit(uint32_t building, int32_t position, Unit* pUnit) override {
        Building* p = LiveBuilding(building);
        if (p && !p->IsFree() && position >= 0)
            p->SetWorkPositionUnit(uint32_t(position),
                                   pUnit ? uint32_t(pUnit->GetHandle()) : kBuildingNoHandle);
    }
    void ReleaseWorkPositions(uint32_t building, Unit* pUnit) override {
        Building* p = LiveBuilding(building);
        if (p && !p->IsFree() && pUnit) p->ReleaseWorkPositions(uint32_t(pUnit->GetHandle()));
    }
};

// The units' players are the player manager's (clan, colour, learned techniques); a unit
// released leaves the local selection and the hover list too.
class FramePlayerUnits : public PlayersForUnits {
public:
    void DeselectLocalSilently(Unit* pUnit) override { gSelectionManager.ForgetUnit(pUnit); }
    void BeginAIUnitStep() override { gAIManager.BeginUnitTally(); }
    void ObserveUnitForAI(Unit* pUnit) override { gAIManager.ConsiderUnit(pUnit); }
};

// The units' answers to steering, with the player's replicated selection for the pathing
// groups, and the buildings, world objects and static objects that the steering and the
// free-position searches find in their indexes. The cursor is the index of the next selected
// unit.
class FramePathingSeam : public PathingSeam {
public:
    PathingSeam* m_pUnits = nullptr;
    FootprintEdges m_Footprint; // the last building asked for; read before the next question

    WorldObject* GetUnitByHandle(uint32_t h) override { return m_pUnits->GetUnitByHandle(h); }
    // Keys are pool slots (the static objects' index: -1).
    WorldObject* GetIndexedObject(int index, uint32_t key) override {
        if (index == kSweepBuildings) {
            Building* pBuilding =
                gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingAt(key) : nullptr;
            return pBuilding && !pBuilding->IsDestroyed() ? pBuilding : nullptr;
        }
        if (index == kSweepObjects) {
            Object* pObject = gObjectManager.GetObjectBySlot(key);
            return pObject && !pObject->IsFree() && !pObject->m_Removed ? pObject : nullptr;
        }
        if (index == -1) {
            StaticObject* pStatic = gStaticObjectManager.GetObjectBySlot(int32_t(key));
            return pStatic && !pStatic->IsFree() ? pStatic : nullptr;
        }
        return m_pUnits->GetIndexedObject(index, key);
    }
    UnitMotion* GetMotion(WorldObject* p) override { return m_pUnits->GetMotion(p); }
    UnitPathingFields* GetPathingFields(WorldObject* p) override {
        return m_pUnits->GetPathingFields(p);
    }
    Path* GetPath(WorldObject* p) override { return m_pUnits->GetPath(p); }
    PathFinder* GetFinder(WorldObject* p) override { return m_pUnits->GetFinder(p); }
    float GetRadius(WorldObject* p) override { return m_pUnits->GetRadius(p); }
    WorldObject* GetMount(WorldObject* p) override { return m_pUnits->GetMount(p); }
    WorldObject* GetRider(WorldObject* p) override { return m_pUnits->GetRider(p); }
    WorldObject* GetClaimedHorse(WorldObject* p) override { return m_pUnits->GetClaimedHorse(p); }
    int MovesAsPair(WorldObject* p) override { return m_pUnits->MovesAsPair(p); }
    int IsDeadOrDying(WorldObject* p) override { return m_pUnits->IsDeadOrDying(p); }
    int IsBadlyWounded(WorldObject* p) override { return m_pUnits->IsBadlyWounded(p); }
    int GetCurrentOrderType(WorldObject* p) override { return m_pUnits->GetCurrentOrderType(p); }
    int HasMoveOrderSpeed(WorldObject* p) override { return m_pUnits->HasMoveOrderSpeed(p); }
    int GetMoveDestination(WorldObject* p, K_Vector3& out) override {
        return m_pUnits->GetMoveDestination(p, out);
    }
    float GetMoveSpeed(WorldObject* p) override { return m_pUnits->GetMoveSpeed(p); }
    float GetTypeSpeed(WorldObject* p) override { return m_pUnits->GetTypeSpeed(p); }
    WorldObject* GetFirstSelectedUnit(int player, int& cursor) override {
        cursor = 0;
        return GetNextSelectedUnit(player, cursor);
    }
    WorldObject* GetNextSelectedUnit(int player, int& cursor) override {
        K_List<Unit*>::Node* pNode = nullptr;
        Unit* pUnit = Selections().GetFirstSelectedUnit(player, pNode);
        for (int i = 0; pUnit && i < cursor; ++i)
            pUnit = Selections().GetNextSelectedUnit(player, pNode);
        if (pUnit) ++cursor;
        return pUnit;
    }
    int BlocksMovement(WorldObject* p) override {
        if (p && p->GetKind() == kObjectKindObject) return static_cast<Object*>(p)->BlocksMovement();
        if (p && p->GetKind() == kObjectKindStaticObject)
            return static_cast<StaticObject*>(p)->BlocksMovement();
        return m_pUnits->BlocksMovement(p);
    }
    // A standing building's footprint rectangle round its position, turned with it; a model
    // without a footprint point gives the body's box instead (the one the index holds).
    FootprintEdges* GetFootprint(WorldObject* p) override {
        if (!p || p->GetKind() != kObjectKindBuilding) return m_pUnits->GetFootprint(p);
        const Building* pBuilding = static_cast<const Building*>(p);
        if (pBuilding->IsDestroyed()) return nullptr;
        pBuilding->GetFootprintEdges(m_Footprint);
        return &m_Footprint;
    }
    int HasLineOfSight(WorldObject* p, const K_Vector3& from, const K_Vector3& to) override {
        return m_pUnits->HasLineOfSight(p, from, to);
    }
    PathRejectList* GetRejectList(WorldObject* p) override { return m_pUnits->GetRejectList(p); }
};

// The world objects' seam in a running game: the level's placement lists, and the units and
// buildings as the unit and building managers have them.
class FrameObjectSeam : public ObjectPresentationSeam {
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
    void SetEffectTransform(Effect* pEffect, const K_Vector3& position,
                            const K_Quaternion& orientation) override {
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
    WorldObject* GetUnitBySlot(uint32_t slot) override {
        Unit* pUnit = slot < kUnitPoolSize ? gUnitManager.GetUnitByIndex(slot) : nullptr;
        return pUnit && !pUnit->IsInactive() ? pUnit : nullptr;
    }
    int GetUnitOwner(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->m_Player : -1;
    }
    int IsUnitDeadOrDying(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return !pUnit || pUnit->IsDeadOrDying();
    }
    void KillUnit(WorldObject* p) override {
        if (Unit* pUnit = AsUnit(p)) pUnit->Kill();
    }
    // The set-up's rice regrowth: 0 none, 1 half rate, 3 double, any other the normal rate.
    int32_t GetRiceGrowthOption() override { return int32_t(gGameSetup.m_RiceRegrowth); }
    // A rolling boulder's blow: no player and no attacking unit, so nobody earns by it.
    int DamageUnit(WorldObject* p, int32_t amount, const K_Vector3& at, const K_Vector3& direction) override {
        Unit* pUnit = AsUnit(p);
        if (!pUnit || pUnit->IsDeadOrDying()) return 0;
        pUnit->TakeDamage(-1, nullptr, amount, 0, 0, at, direction, 0, 0, 0);
        return pUnit->IsDeadOrDying();
    }
    float GetUnitSightRange(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->UnitData::GetSightRange() : 0.0f;
    }
    // A unit running (or carried by a runner) startles the creatures of a forest alert.
    int IsInAlertAnimState(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit && pUnit->IsRunning();
    }
    WorldObject* CreateUnit(int32_t type, int player, const K_Vector3& position,
                            const K_Quaternion& rotation) override {
        return gUnitManager.IsInitialised()
                   ? gUnitManager.CreateUnit(type, player, position, rotation, -1)
                   : nullptr;
    }
    void StartAmbientCreature(WorldObject* p, float spawnHeight, uint32_t now) override {
        if (Unit* pUnit = AsUnit(p)) pUnit->StartTemporaryCreature(spawnHeight, now);
    }
    WorldObject* GetBuildingBySlot(uint32_t slot) override {
        Building* p = gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingAt(slot)
                                                       : nullptr;
        return p && !p->IsFree() ? p : nullptr;
    }
    int GetBuildingOwner(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return pBuilding ? pBuilding->GetOwner() : -1;
    }
    int IsBuildingDestroyed(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return !pBuilding || pBuilding->IsDestroyed();
    }
    void AddBuildingHitPoints(WorldObject* p, int32_t amount) override {
        if (Building* pBuilding = AsBuilding(p)) pBuilding->ChangeHitPoints(amount);
    }
    int32_t GetBuildingHitPoints(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return pBuilding ? pBuilding->m_HitPoints : 0;
    }
    int IsExpansionGame() override { return gGameSetup.m_bExpansion != 0; }

private:
    static Unit* AsUnit(WorldObject* p) {
        return p && p->GetKind() == kObjectKindUnit ? static_cast<Unit*>(p) : nullptr;
    }
    static Building* AsBuilding(WorldObject* p) {
        return p && p->GetKind() == kObjectKindBuilding ? static_cast<Building*>(p) : nullptr;
    }
};

// The world's questions about players (which take part, who is allied) answered by the player
// manager: the units' sync value covers the units of the players in the game.
class FrameWorldPlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return gPlayerManager.IsPlayerActive(player); }
    int AreAllied(int a, int b) override { return gPlayerManager.AreAllies(a, b); }
    int GetExposureState(int player) override {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        return pPlayer ? pPlayer->GetExposureState() : 0;
    }
    int GetSetupSlotTeam(int player) override {
        return player >= 0 && player < int(kGameSetupSlotCount) ? gGameSetup.m_Slots[player].m_Team : 0;
    }
    int GetLocalPlayer() override { return gPlayerManager.GetLocalPlayerId(); }
    // The fog walks a player's standing buildings in slot order; the cursor is the slot.
    SightObject* GetFirstPlayerBuilding(int player, int& cursor) override {
        cursor = -1;
        return GetNextPlayerBuilding(player, cursor);
    }
    SightObject* GetNextPlayerBuilding(int player, int& cursor) override {
        if (!gBuildingManager.IsInitialised()) return nullptr;
        for (uint32_t slot = uint32_t(cursor + 1); slot < kBuildingPoolSize; ++slot) {
            Building* pBuilding = gBuildingManager.GetBuildingAt(slot);
            if (!pBuilding || pBuilding->IsDestroyed() || pBuilding->GetOwner() != player) continue;
            cursor = int(slot);
            return pBuilding;
        }
        cursor = int(kBuildingPoolSize);
        return nullptr;
    }
    int GetBuildingPlayer(SightObject* pBuilding) override {
        return pBuilding ? static_cast<Building*>(pBuilding)->GetOwner() : -1;
    }
};

// Moving and attacking units ask the player manager who is an enemy or an ally, and the
// managers for the objects they target.
class FrameMovePlayers : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return gPlayerManager.AreEnemies(a, b); }
    int AreAllies(int a, int b) override { return a == b || gPlayerManager.AreAllies(a, b); }
};

class FrameMoveObjects : public MoveObjectSeam {
public:
    WorldObject* GetObject(int32_t kind, uint32_t handle) override {
        WorldObject* p = nullptr;
        switch (kind) {
        case kObjectKindBuilding: {
            Building* pBuilding = LiveBuilding(handle);
            return pBuilding && !pBuilding->IsDestroyed() ? pBuilding : nullptr;
        }
        case 2:
            p = GetObjectByHandle(handle, 0);
            break;
        case 3:
            p = GetStaticObjectByHandle(handle, 0);
            break;
        case 11:
            p = GetMagicObjectByHandle(handle, 0);
            break;
        default:
            break;
        }
        return p && !p->IsFree() ? p : nullptr;
    }
};

FrameWorldPlayers s_WorldPlayers;
PlayerSeam* s_pPreviousWorldPlayers = nullptr;

// The buildings tell the fog through their presentation hooks when what a player's buildings
// see may have changed. This one sits at the bottom of that chain (installed with the global
// objects, before the sound and drawing hooks stack theirs on it, which pass the call down), so
// a headless game's fog hears it too.
class FrameBuildingSight : public BuildingPresentation {
public:
    void InvalidateBuildingSight(int32_t player) override { gFOW.InvalidateBuildingSight(player); }
    // A building destroyed or released leaves this machine's selection and highlight without a
    // command (every peer's building goes alike).
    void ClearLocalSelection(Building* p) override {
        const uint32_t handle = uint32_t(p->GetHandle());
        if (gSelectionManager.GetSelectedBuilding() == handle) gSelectionManager.DeselectBuilding(1);
        if (gSelectionManager.GetHighlightedBuilding() == handle) gSelectionManager.ClearHighlightedBuilding();
    }
};
FrameBuildingSight s_BuildingSight;
BuildingPresentation* s_pPreviousBuildingPresentation = nullptr;

// Likewise the units, when what their cached sight covers may have changed (a unit coming to
// rest, leaving, changing hands or its sight).
class FrameUnitSight : public UnitPresentation {
public:
    void InvalidateUnitSight(int player) override { gFOW.InvalidateUnitSight(player); }
};
FrameUnitSight s_UnitSight;
UnitPresentation* s_pPreviousUnitPresentation = nullptr;
FrameMovePlayers s_MovePlayers;
FrameMoveObjects s_MoveObjects;
MovePlayerSeam* s_pPreviousMovePlayers = nullptr;
MoveObjectSeam* s_pPreviousMoveObjects = nullptr;
FrameObjectSeam s_ObjectSeam;
FramePathingSeam s_PathingSeam;

FrameUnitBuildings s_UnitBuildings;
BuildingSeam* s_pPreviousUnitBuildings = nullptr;
FramePlayerUnits s_PlayerUnits;
PlayerUnitSeam* s_pPreviousPlayerUnits = nullptr;
FramePlayerServices s_PlayerServices;
FrameCrypServices s_CrypServices;


WorldObject* LiveMagicObject(uint32_t handle, int anyGeneration) {
    return GetLiveMagicObject(handle, anyGeneration);
}
FrameTurnPresentation s_TurnPresentation;
FrameSplitPairServices s_SplitPairServices;
FrameSpawnerServices s_SpawnerServices;
FrameSessionGame s_SessionGame;

} // namespace gamewiring_internal

using namespace gamewiring_internal;

void InstallGameWiring() {
    InstallSavedGameWiring();
    InstallHorseWiring();
    InstallAbilityWiring();
    InstallProjectileWiring();
    gPlayerServices = &s_PlayerServices;
    gSplitPairServices = &s_SplitPairServices;
    gSpawnerServices = &s_SpawnerServices;
    gCrypServices = &s_CrypServices;
    SetMagicObjectLookup(LiveMagicObject);
    if (gMoveSeams.m_pPlayers != &s_MovePlayers) s_pPreviousMovePlayers = gMoveSeams.m_pPlayers;
    if (gMoveSeams.m_pObjects != &s_MoveObjects) s_pPreviousMoveObjects = gMoveSeams.m_pObjects;
    gMoveSeams.m_pPlayers = &s_MovePlayers;
    if (gWorldSeams.m_pPlayers != &s_WorldPlayers) s_pPreviousWorldPlayers = gWorldSeams.m_pPlayers;
    gWorldSeams.m_pPlayers = &s_WorldPlayers;
    if (gBuildingSeams.m_pPresentation != &s_BuildingSight) {
        s_pPreviousBuildingPresentation = gBuildingSeams.m_pPresentation;
        gBuildingSeams.m_pPresentation = &s_BuildingSight;
    }
    if (gUnitSeams.m_pPresentation != &s_UnitSight) {
        s_pPreviousUnitPresentation = gUnitSeams.m_pPresentation;
        gUnitSeams.m_pPresentation = &s_UnitSight;
    }
    gMoveSeams.m_pObjects = &s_MoveObjects;
    gCombatSeams.m_pSelections = &Selections();
    if (gUnitSeams.m_pPlayers != &s_PlayerUnits) s_pPreviousPlayerUnits = gUnitSeams.m_pPlayers;
    gUnitSeams.m_pPlayers = &s_PlayerUnits;
    if (gUnitSeams.m_pBuildings != &s_UnitBuildings) s_pPreviousUnitBuildings = gUnitSeams.m_pBuildings;
    gUnitSeams.m_pBuildings = &s_UnitBuildings;
    gGameSession.SetGame(&s_SessionGame);
    gpTurnPresentation = &s_TurnPresentation;
}

void InstallGameObjectSeam(LevelMap* pLevel) {
    s_ObjectSeam.SetLevelMap(pLevel);
    if (pLevel)
        gObjectSeam = &s_ObjectSeam;
    else if (gObjectSeam == &s_ObjectSeam)
        ResetObjectSeam();
}

void InstallGamePathingSeam() {
    if (gpPathingSeam == &s_PathingSeam) return;
    s_PathingSeam.m_pUnits = gpPathingSeam;
    gpPathingSeam = &s_PathingSeam;
}

PlayerSelections& GetGameSelections() {
    return Selections();
}

void RemoveGameWiring() {
    RemoveHorseWiring();
    RemoveAbilityWiring();
    RemoveProjectileWiring();
    ResetPlayerServices();
    ResetSplitPairServices();
    ResetSpawnerServices();
    ResetCrypServices();
    ResetOrderSeams();
    ResetCombatSeams();
    SetMagicObjectLookup(nullptr);
    if (gMoveSeams.m_pPlayers == &s_MovePlayers) gMoveSeams.m_pPlayers = s_pPreviousMovePlayers;
    if (gWorldSeams.m_pPlayers == &s_WorldPlayers) gWorldSeams.m_pPlayers = s_pPreviousWorldPlayers;
    if (gBuildingSeams.m_pPresentation == &s_BuildingSight)
        gBuildingSeams.m_pPresentation = s_pPreviousBuildingPresentation;
    if (gUnitSeams.m_pPresentation == &s_UnitSight) gUnitSeams.m_pPresentation = s_pPreviousUnitPresentation;
    if (gMoveSeams.m_pObjects == &s_MoveObjects) gMoveSeams.m_pObjects = s_pPreviousMoveObjects;
    if (gUnitSeams.m_pPlayers == &s_PlayerUnits) gUnitSeams.m_pPlayers = s_pPreviousPlayerUnits;
    if (gUnitSeams.m_pBuildings == &s_UnitBuildings)
        gUnitSeams.m_pBuildings = s_pPreviousUnitBuildings;
    gGameSession.SetGame(nullptr);
    if (gpTurnPresentation == &s_TurnPresentation) ResetTurnPresentation();
}

SessionGameSeam& GetFrameSessionGame() {
    return s_SessionGame;
}
