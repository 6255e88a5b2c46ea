/*
 * Supplies the plain bodies of the seam classes through which the net code reaches the session,
 * the simulation, the front end and the lobby. Most queries give a neutral answer, such as 0, -1
 * or 0xFFFF, and most actions do nothing, so code holding one of these objects can call it without
 * a null test. TurnUpdateSeam is the main exception: several of its steps forward to the global
 * managers. The bodies keep no state of their own, so calls need no order here, except that the
 * managers behind the forwarding steps must be built.
 */
#include "net/NetSeams.h"

#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/SerpentManager.h"
#include "net/GameLogFile.h"
#include "units/MagicAbilityManager.h"
#include "units/ProjectileManager.h"

// Answers as a session that has not started. With IsInGame at 0 the game command writers of
// NetCommands write nothing, so no record piles up in a buffer that SendTurn here would not send.
GameSessionSeam::~GameSessionSeam() = default;
int GameSessionSeam::IsStarted() {
    return 0;
}
int GameSessionSeam::IsInGame() {
    return 0;
}
int GameSessionSeam::IsNextPacketInGame() {
    return 0;
}
void GameSessionSeam::Pump() {}
int GameSessionSeam::ReceiveTurn() {
    return 0;
}
int GameSessionSeam::SendTurn() {
    return 0;
}
int GameSessionSeam::GetNetTurn() {
    // -1 lies below turn 0, so no real net turn is claimed. Against the start turn 0 of
    // TurnFrameSeam, -1 < 0 still reads as before the start.
    return -1;
}
int GameSessionSeam::GetSentNetTurn() {
    return -1;
}
int GameSessionSeam::GetSlowestLag() {
    return 0;
}
int GameSessionSeam::IsPlayerInSession(int) {
    return 0;
}
void GameSessionSeam::RefreshLobby() {}
int GameSessionSeam::SendPing(int) {
    return 0;
}
int GameSessionSeam::IsWritingGameLog() {
    return 0;
}
void GameSessionSeam::FlushGameLog() {}

CommandUnitSeam::~CommandUnitSeam() = default;
// The unit is not looked at, so a null pointer does no harm here, and each unit gets the same
// category 0.
int CommandUnitSeam::GetUnitTypeCategory(WorldObject*) {
    return 0;
}

// The steps of a simulation turn. A step with an empty body leaves its part of the world
// unchanged; the others pass the turn on to a global manager. The order in which the steps run is
// the caller's, not fixed here.
TurnUpdateSeam::~TurnUpdateSeam() = default;
void TurnUpdateSeam::UpdateFOW() {}
void TurnUpdateSeam::UpdateMagicObjects(uint32_t) {}
void TurnUpdateSeam::UpdateMagicAbilities(uint32_t t) {
    // The step is skipped until the manager is initialised, so a turn may run before that.
    if (gMagicAbilityManager.IsInitialised()) gMagicAbilityManager.UpdateTurn(t);
}
void TurnUpdateSeam::UpdateRiziruGear(uint32_t) {}
void TurnUpdateSeam::UpdatePathingGroups() {}
void TurnUpdateSeam::UpdateUnits(uint32_t) {}
void TurnUpdateSeam::UpdateBuildings(uint32_t) {}
void TurnUpdateSeam::UpdateStaticObjects(uint32_t) {}
void TurnUpdateSeam::UpdateObjects(uint32_t) {}
void TurnUpdateSeam::UpdatePeasants(uint32_t) {}
void TurnUpdateSeam::UpdateKeeps(uint32_t) {}
void TurnUpdateSeam::UpdateCryps(uint32_t t) {
    // No readiness test stands here, unlike the magic ability step, so the manager object must
    // already exist when a turn reaches this call. The docking and map spawner steps rely on the
    // same.
    gCrypManager.Update(t);
}
void TurnUpdateSeam::UpdateSerpents(uint32_t) {
    // The manager's Update takes no argument, so the turn value stops here.
    gSerpentManager.Update();
}
void TurnUpdateSeam::UpdateDocking(uint32_t t) {
    gDockingManager.Update(t);
}
void TurnUpdateSeam::UpdateMapSpawner(uint32_t t) {
    gMapSpawner.Update(t);
}
void TurnUpdateSeam::UpdateProjectiles(uint32_t t) {
    gProjectileManager.UpdateTurn(t); // nothing before the manager's start-up
}
void TurnUpdateSeam::UpdateScripts() {}
void TurnUpdateSeam::UpdateBeams(uint32_t) {}
void TurnUpdateSeam::UpdateLightning(uint32_t) {}
void TurnUpdateSeam::UpdateWeather() {}
void TurnUpdateSeam::UpdateTerrain(uint32_t) {}
void TurnUpdateSeam::UpdateAI(uint32_t) {}
void TurnUpdateSeam::UpdateSelections() {}
void TurnUpdateSeam::UpdatePlayers(uint32_t) {}
// A constant, so these two checksums agree on machines that both use this body, whatever their
// units or buildings do. Equal values from here are no evidence that two simulations match.
uint32_t TurnUpdateSeam::ComputeUnitChecksum() {
    return 0;
}
uint32_t TurnUpdateSeam::ComputeBuildingChecksum() {
    return 0;
}
void TurnUpdateSeam::WriteSyncDump(uint32_t turnRemainder) {
    // Forwards to the writer of the dump instead of doing nothing; the turn remainder passes
    // through unchanged.
    WriteSimulationSyncDump(turnRemainder);
}

// Answers for the frame around the turns: no network game, no players and no online lobby. Setters
// drop their value, so a state given to SetApplicationState is not read back: after a call with 3,
// GetApplicationState still returns 0.
TurnFrameSeam::~TurnFrameSeam() = default;
int TurnFrameSeam::GetApplicationState() {
    return 0;
}
void TurnFrameSeam::SetApplicationState(int) {}
uint32_t TurnFrameSeam::GetSetupSpeed() {
    return 0;
}
int TurnFrameSeam::IsNetworkGame() {
    return 0;
}
int TurnFrameSeam::GetStartNetTurn() {
    return 0;
}
// With a count of 0, a loop over the players runs no pass; a caller must not divide by it.
int TurnFrameSeam::GetPlayerCount() {
    return 0;
}
int TurnFrameSeam::HasPlayerName(int) {
    return 0;
}
int TurnFrameSeam::IsWaitingForFirstTurn() {
    return 0;
}
void TurnFrameSeam::ClearWaitingForFirstTurn() {}
int TurnFrameSeam::IsPingSlot(int) {
    return 0;
}
void TurnFrameSeam::RunEndChecks() {}
void TurnFrameSeam::CentreMousePointer() {}
void TurnFrameSeam::RefreshMiniMap() {}
void TurnFrameSeam::UpdateFrontEnd(uint32_t) {}
int TurnFrameSeam::IsOnlineLobbyUp() {
    return 0;
}
int TurnFrameSeam::GetOnlineLobbyPageMode() {
    return 0;
}
void TurnFrameSeam::RefreshOnlineLobbyPage() {}
void TurnFrameSeam::ThinkMatchmaking() {}
int TurnFrameSeam::PumpMessages() {
    // The one answer in this class that is not 0, so a caller that tests the result takes its
    // nonzero branch.
    return 1;
}
void TurnFrameSeam::ShowGameMessage(uint32_t, int, int) {}

// The exchange of turn data with nobody on the other side: nothing is sent, no turn can be taken
// and no player takes part in one.
TurnExchangeSeam::~TurnExchangeSeam() = default;
int TurnExchangeSeam::SendTurnData(const uint8_t*, uint32_t) {
    return 0;
}
int TurnExchangeSeam::GetSentNetTurn() {
    return -1;
}
int TurnExchangeSeam::GetNetTurn() {
    return -1;
}
int TurnExchangeSeam::TakeTurn(int) {
    return 0;
}
int TurnExchangeSeam::IsPlayerInTurn(int) {
    return 0;
}
int TurnExchangeSeam::GetTurnData(int, const uint8_t**, uint32_t*) {
    // Returns 0 and leaves both output pointers unwritten, so a caller must test the result before
    // it reads the data or the length.
    return 0;
}
int TurnExchangeSeam::IsPlayerInSession(int) {
    return 0;
}
void TurnExchangeSeam::DropPlayer(int, int) {}
void TurnExchangeSeam::SetStallInterval(uint32_t) {}
void TurnExchangeSeam::Pump() {}
int TurnExchangeSeam::PlayerExists(int) {
    return 0;
}
int TurnExchangeSeam::ReadLobbyMessages(int, const uint8_t*, uint32_t) {
    // 1 matches what NetCommands::ExecuteLobbyArea returns for an area read to its end. Its 0
    // stands for malformed input and costs the sender its place, so a 0 here could read as a
    // refusal.
    return 1;
}

// The session's view of the game. Its text queries return string literals, so the pointers are not
// null, stay valid for the whole process and must not be freed or written to.
SessionGameSeam::~SessionGameSeam() = default;
int SessionGameSeam::GetNetworkRole() {
    return 0;
}
int SessionGameSeam::IsLoadingSavedGame() {
    return 0;
}
const char* SessionGameSeam::GetGameName() {
    return "";
}
const char* SessionGameSeam::GetText(uint32_t) {
    return "";
}
int SessionGameSeam::IsGameRunning() {
    return 0;
}
void SessionGameSeam::TellLocalPlayer(int) {}
void SessionGameSeam::TellPlayerAccepted(int) {}
void SessionGameSeam::TellPlayerLost(int) {}
void SessionGameSeam::TellPlayerActive(int) {}
int SessionGameSeam::ResetLeftSlot(int) {
    return 0;
}
void SessionGameSeam::ShowPlayerLeft(int, int) {}
void SessionGameSeam::ReturnToFrontEnd() {}
int SessionGameSeam::PlayerExists(int) {
    return 0;
}
int SessionGameSeam::GetConnectionType() {
    return 0;
}
int SessionGameSeam::GetJoinAddress(NetAddress*) {
    // No address is filled in with the 0; the caller's NetAddress keeps whatever it held, and the
    // same goes for the ping address and the description fields.
    return 0;
}
int SessionGameSeam::GetNextServerPingAddress(NetAddress*) {
    return 0;
}
int SessionGameSeam::IsGameClockPaused() {
    return 0;
}
void SessionGameSeam::ShowDialog(int, const char*) {}
void SessionGameSeam::SetDialogText(const char*) {}
void SessionGameSeam::CloseDialog() {}
int SessionGameSeam::IsDialogFree() {
    // The dialog counts as free at any time, because ShowDialog opens nothing that could occupy
    // it. Showing one dialog after another therefore never has to wait.
    return 1;
}
const char* SessionGameSeam::GetPlayerName(int) {
    return "";
}
const char* SessionGameSeam::GetExpectedLevel() {
    return "";
}
uint64_t SessionGameSeam::GetExpectedLevelSize() {
    return 0;
}
void SessionGameSeam::TellLevelOffered() {}
void SessionGameSeam::ResendLevelName() {}
void SessionGameSeam::TellLevelCancelled(uint32_t) {}
int SessionGameSeam::GetDescriptionFields(SessionDescriptionFields*) {
    return 0;
}

// What command executors can ask about a player. PlayerExists and IsDefeated both answer 0, so a
// player who is not defeated is not thereby one who exists; the two need separate tests.
CommandPlayerSeam::~CommandPlayerSeam() {}
int CommandPlayerSeam::PlayerExists(int) {
    return 0;
}
int CommandPlayerSeam::AreAllied(int a, int b) {
    // A player is allied with itself and nobody else: (2, 2) gives 1, (2, 3) gives 0. The numbers
    // are not checked for range, so (-1, -1) gives 1 as well.
    return a == b;
}
int CommandPlayerSeam::IsDefeated(int) {
    return 0;
}
int CommandPlayerSeam::IsActive(int) {
    return 0;
}
int CommandPlayerSeam::GetSlotState(int) {
    return 0;
}
int CommandPlayerSeam::GetClan(int) {
    return 0;
}
int CommandPlayerSeam::CanAffordBuilding(int, int32_t) {
    return 0;
}
void CommandPlayerSeam::AddRice(int, int32_t) {}
void CommandPlayerSeam::AddWater(int, int32_t) {}
void CommandPlayerSeam::ResearchTechnique(int, int32_t, uint32_t) {}
int CommandPlayerSeam::OwnsCompletedBuilding(int, int32_t) {
    return 0;
}
int CommandPlayerSeam::IsRiceWateringOn() {
    return 0;
}
int CommandPlayerSeam::IsExpansionGame() {
    return 0;
}

// No handle names a building here: lookups fail, and the actions ignore the handle without testing
// it.
CommandBuildingSeam::~CommandBuildingSeam() {}
int CommandBuildingSeam::GetBuildingOwner(uint32_t) {
    // -1 and not 0, since 0 is a valid player slot and would make that player the owner of each
    // building.
    return -1;
}
void CommandBuildingSeam::SetRallyPoint(uint32_t, float, float, int, int) {}
int CommandBuildingSeam::GetBuildingPosition(uint32_t, float*, float*) {
    // On this 0 the two coordinates are not written, so they must not be used unless the caller
    // set them beforehand. GetBuilding and GetBonePositionXY leave their outputs alone in the same
    // way.
    return 0;
}
int CommandBuildingSeam::GetBuilding(uint32_t, CommandBuildingFacts*) {
    return 0;
}
int32_t CommandBuildingSeam::GetTrainingResult(uint32_t, int32_t) {
    // Negative, so it cannot be taken for an index from 0 up.
    return -1;
}
int CommandBuildingSeam::AcceptsUnit(uint32_t, Unit*) {
    return 0;
}
int CommandBuildingSeam::GetBonePositionXY(uint32_t, int32_t, float*, float*) {
    return 0;
}
void CommandBuildingSeam::RefreshImage(uint32_t) {}
void CommandBuildingSeam::ApplyDamage(uint32_t, int32_t) {}
void CommandBuildingSeam::CancelTraining(uint32_t) {}
void CommandBuildingSeam::CancelResearch(uint32_t) {}
void CommandBuildingSeam::FlipPeasantProduction(uint32_t) {}
void CommandBuildingSeam::KeepOneHutOn(int, int32_t) {}
void CommandBuildingSeam::UseAreaAbility(uint32_t) {}
void CommandBuildingSeam::UseTowerPower(uint32_t) {}
void CommandBuildingSeam::StartTransformation(uint32_t) {}
void CommandBuildingSeam::CancelTransformation(uint32_t) {}

// Orders to units vanish here, and the tests that precede an order answer no. The unit pointers
// are not dereferenced.
CommandMoveSeam::~CommandMoveSeam() {}
void CommandMoveSeam::CreatePathingGroupForMove(int, int, float, float) {}
void CommandMoveSeam::Move(CommandIssue, Unit*, float, float, int, int) {}
void CommandMoveSeam::AttackPoint(CommandIssue, Unit*, float, float, int) {}
int CommandMoveSeam::GetMeleeWeapon(Unit*) {
    // -1 keeps the answer apart from weapon index 0.
    return -1;
}
void CommandMoveSeam::Attack(CommandIssue, Unit*, int32_t, uint32_t, int) {}
int CommandMoveSeam::CanAttackTarget(Unit*, int32_t, uint32_t) {
    return 0;
}
int CommandMoveSeam::CanMountHorse(Unit*, Unit*) {
    return 0;
}
int CommandMoveSeam::CanFreeCaptives(Unit*) {
    return 0;
}
int CommandMoveSeam::AcceptsQueuedAbsorb(int32_t) {
    return 0;
}
void CommandMoveSeam::SetLeadsWildHorse(Unit*, int) {}
int32_t CommandMoveSeam::GetAttachedCount(Unit*) {
    // Count and limit are both 0, so a test for room such as count < limit fails (0 < 0) and no
    // follower would be accepted.
    return 0;
}
int32_t CommandMoveSeam::GetAttachedLimit(Unit*) {
    return 0;
}
void CommandMoveSeam::TransferFollower(Unit*, Unit*) {}

// A world without objects: the lookup fails with its facts unwritten, and both searches find no
// source.
CommandObjectSeam::~CommandObjectSeam() {}
int CommandObjectSeam::GetObject(int32_t, uint32_t, CommandObjectFacts*) {
    return 0;
}
uint32_t CommandObjectSeam::FindNearestSourceFrom(float, float, float, float, int32_t, int32_t) {
    // 0xFFFF is the value that command records use for an unfilled handle. Returning 0 instead
    // could be read as the handle of a real object, so callers must compare with 0xFFFF and not
    // test for zero.
    return 0xFFFF;
}
uint32_t CommandObjectSeam::FindNearestSource(float, float, int32_t, int32_t) {
    return 0xFFFF;
}

CommandGearSeam::~CommandGearSeam() {}
int CommandGearSeam::CanToggle(Unit*) {
    return 0;
}
void CommandGearSeam::SetRequest(Unit*, int) {}
// Not empty like its neighbours: a toggle is a request with the value 1, so both go through
// SetRequest and need only one place that handles them.
void CommandGearSeam::Toggle(Unit* pUnit) { SetRequest(pUnit, 1); }
int CommandGearSeam::HasGear(Unit*) {
    return 0;
}
int CommandGearSeam::CanGetGearAt(Unit*, int32_t) {
    return 0;
}
void CommandGearSeam::UseOnUnit(Unit*, Unit*) {}
void CommandGearSeam::UseOnObject(Unit*, uint32_t) {}
void CommandGearSeam::UseOnBuilding(Unit*, uint32_t) {}
void CommandGearSeam::UseAtPosition(Unit*, float, float) {}

// No building is accepted for docking and no point is visible, so a caller that asks first stops
// before the two action calls, which do nothing anyway.
CommandDockingSeam::~CommandDockingSeam() {}
int CommandDockingSeam::AcceptsBuilding(uint32_t) {
    return 0;
}
void CommandDockingSeam::DockingAction(uint32_t, float, float, float) {}
void CommandDockingSeam::DockingRequest(uint32_t, uint32_t) {}
int CommandDockingSeam::IsPointVisible(int, float, float) {
    return 0;
}

// No unit type counts as a hero slot, and production and upgrade requests are dropped without a
// result the caller could see.
CommandKeepSeam::~CommandKeepSeam() {}
int CommandKeepSeam::IsHeroSlot(int, int32_t) {
    return 0;
}
void CommandKeepSeam::StartProduction(int, int32_t, uint32_t) {}
void CommandKeepSeam::UpgradeKeep(int) {}

CommandCrypSeam::~CommandCrypSeam() {}
void CommandCrypSeam::RequestUnit(int, int32_t) {}

CommandSignalSeam::~CommandSignalSeam() {}
void CommandSignalSeam::TellComputerPlayer(int, int, float, float, float) {}
int CommandSignalSeam::GetLocalPlayer() {
    // -1 matches no player slot, so a comparison of a signal's sender or receiver with the local
    // player fails for each real player.
    return -1;
}
void CommandSignalSeam::PlaceMarker(int, float, float, float) {}

// The lobby's session with nobody in it: this machine is not the host, and sending a direct
// message or offering a file fails with 0.
LobbySessionSeam::~LobbySessionSeam() = default;
int LobbySessionSeam::IsHost() {
    return 0;
}
int LobbySessionSeam::GetHostPlayer() {
    // Host and local player are both -1, so comparing the two for equality would succeed although
    // IsHost says 0. IsHost is the query that tells whether this machine is the host.
    return -1;
}
int LobbySessionSeam::GetLocalPlayer() {
    return -1;
}
int LobbySessionSeam::GetMaxPlayers() {
    // Covers the slots 0..7, the range that PickFreeColour searches; it is a capacity and says
    // nothing about who is present.
    return 8;
}
int LobbySessionSeam::IsPlayerInSession(int) {
    return 0;
}
void LobbySessionSeam::DropPlayer(int) {}
void LobbySessionSeam::LeaveToFrontEnd(uint32_t) {}
void LobbySessionSeam::UpdateDescription() {}
void LobbySessionSeam::OpenSessionSlot(int) {}
void LobbySessionSeam::CloseSessionSlot(int) {}
void LobbySessionSeam::StopJoining(int) {}
int LobbySessionSeam::IsReceivingFile(const char*) {
    return 0;
}
int LobbySessionSeam::OfferFile(int, const char16_t*) {
    return 0;
}
int LobbySessionSeam::SendDirect(int, const uint8_t*, uint32_t) {
    return 0;
}
void LobbySessionSeam::TellPingAnswered(int, uint16_t) {}
uint32_t LobbySessionSeam::GetLead() {
    return 3;
}
uint32_t LobbySessionSeam::GetGameTime() {
    return 0;
}
void LobbySessionSeam::SchedulePasswordKick(int, int) {}
void LobbySessionSeam::TellOwnSlotMessage(int) {}

// A lobby with no screen behind it: redraws, chat lines and sounds are dropped. The two answers of
// 1 below, ready to start and dialog free, keep a caller from being held up by an interface that
// cannot respond.
LobbySeam::~LobbySeam() = default;
const char* LobbySeam::GetText(uint32_t) {
    return "";
}
void LobbySeam::ShowLobbyChat(int, const char*) {}
void LobbySeam::RefreshSlotRow(int) {}
void LobbySeam::RedrawColours() {}
void LobbySeam::Redraw() {}
void LobbySeam::ShowOption(uint32_t, uint32_t) {}
void LobbySeam::TellSlotKind(int, uint32_t) {}
int LobbySeam::IsReadyToStart() {
    return 1;
}
void LobbySeam::TellStartFailed() {}
void LobbySeam::StartGame(uint32_t) {}
void LobbySeam::UpdateMatchmaking() {}
void LobbySeam::StopMatchmaking() {}
int LobbySeam::IsDialogFree() {
    return 1;
}
void LobbySeam::CloseDialog() {}
// The handler and its context are dropped and not called, so no button press ever comes back. Code
// must not count on the handler to release what the context points to.
void LobbySeam::ShowDialog(int, const char*, LobbyDialogHandler, void*) {}
int LobbySeam::GetLocalProfile(LobbyProfile*) {
    return 0;
}
uint32_t LobbySeam::GetFrontEndSlotType() {
    return 1;
}
const char* LobbySeam::GetLevelDisplayName(const char*) {
    return "";
}
int LobbySeam::GetLevelPlayerCount(const char*) {
    return 0;
}
const char* LobbySeam::GetProgramFolder() {
    return "";
}
uint32_t LobbySeam::AddComputerProfile(const float*, const char*) {
    // 0 is returned for each profile and nothing is stored. Passing that 0 on to
    // GetComputerProfile gives 0 again, with the values and the name unwritten, so its result has
    // to be tested before they are read.
    return 0;
}
int LobbySeam::GetComputerProfile(uint32_t, float*, const char**) {
    return 0;
}
int LobbySeam::IsIgnored(int) {
    return 0;
}
int LobbySeam::IsDefeated(int) {
    return 0;
}
int LobbySeam::AreAllied(int a, int b) {
    // The same rule as in CommandPlayerSeam: only equal numbers are allied, so chat meant for
    // allies finds no other player.
    return a == b;
}
void LobbySeam::ShowChat(const char*) {}
int LobbySeam::IsChatSoundOn() {
    return 0;
}
void LobbySeam::PlayChatSound() {}
