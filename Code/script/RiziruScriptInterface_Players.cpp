// The player, computer-player and shared-rule members of the script interface: each forwards to
// the interface's command object and does nothing (reads 0) before Init or after a clear.
#include "buildings/PlayerManager.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"

#ifndef KSCRIPT_FORWARD
// Forwards one call if the command object exists and otherwise evaluates nothing. An earlier
// definition in the same translation unit takes precedence. Unlike the read macro, this one is not
// undefined at the end of the file.
#define KSCRIPT_FORWARD(call) \
    do {                      \
        if (m_pCommands) m_pCommands->call; \
    } while (0)
#endif
// The reading counterpart is an expression, so it can stand in a return statement. The second
// argument is the value given when there is no command object, and the call is not evaluated in
// that case.
#define KSCRIPT_READ(call, none) (m_pCommands ? m_pCommands->call : (none))

using RSI = RiziruScriptInterface;

// Rice and water share their commands, with the last argument choosing between them: 0 for rice, 1
// for water. The same choice runs through set, get, add and the returning readers below.
void RSI::ResourceSetRice(unsigned int p, unsigned int n) { KSCRIPT_FORWARD(ResourceSet(p, n, 0)); }
// out is written only by the command, so without a command object it keeps the caller's value.
// GetPlayerRice returns 0 in that situation.
void RSI::ResourceGetRice(unsigned int p, unsigned int& out) { KSCRIPT_FORWARD(ResourceGet(p, out, 0)); }
void RSI::ResourceAddRice(unsigned int p, unsigned int n) { KSCRIPT_FORWARD(ResourceAdd(p, n, 0)); }
void RSI::ResourceSetWater(unsigned int p, unsigned int n) { KSCRIPT_FORWARD(ResourceSet(p, n, 1)); }
void RSI::ResourceGetWater(unsigned int p, unsigned int& out) { KSCRIPT_FORWARD(ResourceGet(p, out, 1)); }
void RSI::ResourceAddWater(unsigned int p, unsigned int n) { KSCRIPT_FORWARD(ResourceAdd(p, n, 1)); }
unsigned int RSI::GetPlayerRice(unsigned int p) { return KSCRIPT_READ(GetPlayerResource(p, 0), 0u); }
unsigned int RSI::GetPlayerWater(unsigned int p) { return KSCRIPT_READ(GetPlayerResource(p, 1), 0u); }
// The last argument is 0 for yin and 1 for yang, in both the score and the points commands. Score
// amounts are floats, points are whole numbers.
void RSI::AddYinToScore(unsigned int p, float amount) { KSCRIPT_FORWARD(AddToScore(p, amount, 0)); }
void RSI::AddYangToScore(unsigned int p, float amount) { KSCRIPT_FORWARD(AddToScore(p, amount, 1)); }
void RSI::AddToYinPoints(unsigned int p, unsigned int n) { KSCRIPT_FORWARD(AddToPoints(p, n, 0)); }
void RSI::AddToYangPoints(unsigned int p, unsigned int n) { KSCRIPT_FORWARD(AddToPoints(p, n, 1)); }
void RSI::EnableYinYang(int on) { KSCRIPT_FORWARD(EnableYinYang(on)); }

// Generates one whole member function per counter, all reading through GetPlayerStat and differing
// only in the stat code. To add a counter, add one line to the list; a missing command object then
// reads as 0 without further code.
#define KSCRIPT_STAT(member, stat) \
    unsigned int RSI::member(unsigned int p) { return KSCRIPT_READ(GetPlayerStat(p, stat), 0u); }
KSCRIPT_STAT(GetPlayerNumUnitsKilled, kStatUnitsKilled)
KSCRIPT_STAT(GetPlayerNumUnitsLost, kStatUnitsLost)
KSCRIPT_STAT(GetPlayerNumBuildingsDestroyed, kStatBuildingsDestroyed)
KSCRIPT_STAT(GetPlayerNumBuildingsLost, kStatBuildingsLost)
KSCRIPT_STAT(GetPlayerYinYangAcquired, kStatYinYang)
KSCRIPT_STAT(GetPlayerTotalRiceCollected, kStatRiceCollected)
KSCRIPT_STAT(GetPlayerTotalWaterCollected, kStatWaterCollected)
KSCRIPT_STAT(GetPlayerNumTechniquesLearned, kStatTechniques)
KSCRIPT_STAT(GetPlayerNumRiziruGearAcquired, kStatGear)
KSCRIPT_STAT(GetPlayerNumPeasantsGenerated, kStatPeasants)
KSCRIPT_STAT(GetPlayerNumUnitsTrained, kStatUnitsTrained)
KSCRIPT_STAT(GetPlayerNumHorsesCollected, kStatHorses)
KSCRIPT_STAT(GetPlayerNumHerosKilled, kStatHeroesKilled)
KSCRIPT_STAT(GetPlayerTotalRiceWatered, kStatRiceWatered)
#undef KSCRIPT_STAT
unsigned int RSI::GetPlayerNumHerosSummoned(unsigned int p) {
    // Written out instead of listed above, because it calls a command of its own and has no stat
    // code to pass.
    return KSCRIPT_READ(GetPlayerNumHerosSummoned(p), 0u);
}
// The fallback is 0.0f to match the float result; this value is not one of the integer counters.
float RSI::GetPlayerEfficiency(unsigned int p) { return KSCRIPT_READ(GetPlayerEfficiency(p), 0.0f); }
unsigned int RSI::GetPlayerFavoriteHero(unsigned int p) { return KSCRIPT_READ(GetPlayerFavoriteHero(p), 0u); }

// The pair is sent once, in the order given. The opposite pair, o towards p, is not sent
// separately from here. On and off differ only in the last argument, as they do for the
// cease-fire.
void RSI::SetAllianceOn(unsigned int p, unsigned int o) { KSCRIPT_FORWARD(SetAlliance(p, o, 1)); }
void RSI::SetAllianceOff(unsigned int p, unsigned int o) { KSCRIPT_FORWARD(SetAlliance(p, o, 0)); }
void RSI::SetCeaseFireOn(unsigned int p, unsigned int o) { KSCRIPT_FORWARD(SetCeaseFire(p, o, 1)); }
void RSI::SetCeaseFireOff(unsigned int p, unsigned int o) { KSCRIPT_FORWARD(SetCeaseFire(p, o, 0)); }
void RSI::MakeEveryoneNeutral() { KSCRIPT_FORWARD(MakeEveryoneNeutral()); }
void RSI::RestoreAlliances() { KSCRIPT_FORWARD(RestoreAlliances()); }
void RSI::ConvertPlayer(unsigned int from, unsigned int to) { KSCRIPT_FORWARD(ConvertPlayer(from, to)); }
void RSI::SetPlayerTechLevel(unsigned int p, unsigned int level) { KSCRIPT_FORWARD(SetPlayerTechLevel(p, level)); }
void RSI::GainTechnique(unsigned int p, unsigned int t) { KSCRIPT_FORWARD(GainTechnique(p, t)); }
void RSI::SetMaxUnits(unsigned int p, unsigned int max) { KSCRIPT_FORWARD(SetMaxUnits(p, max)); }
// Both monk and ninja members end in the same command with the same player and flag. The last
// argument tells them apart: 1 for the active form, 0 for the plain one.
void RSI::SetMonkNinjaActive(unsigned int p, int on) { KSCRIPT_FORWARD(SetMonkNinja(p, on, 1)); }
void RSI::SetMonkNinja(unsigned int p, int on) { KSCRIPT_FORWARD(SetMonkNinja(p, on, 0)); }
void RSI::ActivateHero(unsigned int p, unsigned int hero) { KSCRIPT_FORWARD(ActivateHero(p, hero)); }
void RSI::DeactivateHero(unsigned int p, unsigned int hero) { KSCRIPT_FORWARD(DeactivateHero(p, hero)); }
void RSI::SetHeroAsAlreadyActive(unsigned int p, unsigned int hero) {
    KSCRIPT_FORWARD(SetHeroAsAlreadyActive(p, hero));
}
void RSI::KillPlayer(unsigned int p) { KSCRIPT_FORWARD(KillPlayer(p)); }
void RSI::SetPlayerDead(unsigned int p, int state) { KSCRIPT_FORWARD(SetPlayerDead(p, state)); }
void RSI::ShareLOS(unsigned int p, unsigned int o, int on) { KSCRIPT_FORWARD(ShareLOS(p, o, on)); }
// Enabling and disabling are one command with a fixed 1 or 0.
void RSI::EnablePeasantCreation(int p) { KSCRIPT_FORWARD(SetPeasantCreation(p, 1)); }
void RSI::DisablePeasantCreation(int p) { KSCRIPT_FORWARD(SetPeasantCreation(p, 0)); }
// Gives 0 when there is no command object, so a 0 alone does not show that a level was really
// read.
unsigned int RSI::GetDifficultyLevel() { return KSCRIPT_READ(GetDifficultyLevel(), 0u); }
void RSI::GetDifficultyLevel(unsigned int& out) {
    // This overload leaves out untouched without a command object, instead of writing 0 like the
    // returning one. A script should preset the variable if it may run that early.
    if (m_pCommands) out = m_pCommands->GetDifficultyLevel();
}

// The computer-player switches share one command: the middle argument names the switch and the
// last one sets it, 0 for off and 1 for on. A new switch needs a constant in RiziruScriptCommands
// and a pair of members like these.
void RSI::DisableAIBuilding(unsigned int p) { KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIBuilding, 0)); }
void RSI::EnableAIBuilding(unsigned int p) { KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIBuilding, 1)); }
void RSI::DisableAIFighting(unsigned int p) { KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIFighting, 0)); }
void RSI::EnableAIFighting(unsigned int p) { KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIFighting, 1)); }
void RSI::DisableAITraining(unsigned int p) { KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAITraining, 0)); }
void RSI::EnableAITraining(unsigned int p) { KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAITraining, 1)); }
void RSI::DisableAIHarvesting(unsigned int p) {
    KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIHarvesting, 0));
}
void RSI::EnableAIHarvesting(unsigned int p) {
    KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIHarvesting, 1));
}
// Takes the value from the script, so this one member turns the switch both on and off; there is
// no separate disabling member.
void RSI::EnableAIPeasantFighting(unsigned int p, int value) {
    KSCRIPT_FORWARD(SetAISwitch(p, RiziruScriptCommands::kAIPeasantFighting, value));
}
// Reads back the switch set by the members above, so the constant here must match the one used
// there. Without a command object the switch reads as off.
int RSI::IsAIBuildingEnabled(unsigned int p) { return KSCRIPT_READ(IsAISwitchOn(p, RiziruScriptCommands::kAIBuilding), 0); }
int RSI::IsAIFightingEnabled(unsigned int p) { return KSCRIPT_READ(IsAISwitchOn(p, RiziruScriptCommands::kAIFighting), 0); }
int RSI::IsAITrainingEnabled(unsigned int p) { return KSCRIPT_READ(IsAISwitchOn(p, RiziruScriptCommands::kAITraining), 0); }
int RSI::IsAIHarvestingEnabled(unsigned int p) {
    return KSCRIPT_READ(IsAISwitchOn(p, RiziruScriptCommands::kAIHarvesting), 0);
}
int RSI::IsAIPeasantFightingEnabled(unsigned int p) {
    return KSCRIPT_READ(IsAISwitchOn(p, RiziruScriptCommands::kAIPeasantFighting), 0);
}
void RSI::ForceAIUpdate(unsigned int p) { KSCRIPT_FORWARD(ForceAIUpdate(p)); }
void RSI::EnableAIUnitTraining(unsigned int p, unsigned int type, int on) {
    KSCRIPT_FORWARD(EnableAIUnitTraining(p, type, on));
}
void RSI::LimitAIBuildings(unsigned int p, unsigned int type, unsigned int max) {
    KSCRIPT_FORWARD(LimitAIBuildings(p, type, max));
}
void RSI::ResetAIBuildingsDefault(unsigned int p) { KSCRIPT_FORWARD(ResetAIBuildingsDefault(p)); }
void RSI::CreateNewWarParty(unsigned int p, unsigned int& outParty) {
    // Set before forwarding, so that without a command object the caller gets 0xFFFFFFFF and not
    // an old party number that a later AddUnitToWarParty could use.
    outParty = 0xFFFFFFFFu;
    KSCRIPT_FORWARD(CreateNewWarParty(p, outParty));
}
void RSI::AddUnitToWarParty(unsigned int p, unsigned int party, unsigned int unit) {
    KSCRIPT_FORWARD(AddUnitToWarParty(p, party, unit));
}
// The destination is a fixed point. Units, buildings and players have commands of their own and
// are passed as ids, while a waypoint is turned into a point and comes through this same command.
void RSI::DeployWarPartyToPosition(unsigned int p, unsigned int party, int mission, int approach,
                                   float x, float y) {
    KSCRIPT_FORWARD(DeployWarPartyToPosition(p, party, mission, approach, x, y));
}
void RSI::DeployWarPartyToUnit(unsigned int p, unsigned int party, int mission, int approach,
                               unsigned int unit) {
    KSCRIPT_FORWARD(DeployWarPartyToUnit(p, party, mission, approach, unit));
}
void RSI::DeployWarPartyToBuilding(unsigned int p, unsigned int party, int mission, int approach,
                                   unsigned int building) {
    KSCRIPT_FORWARD(DeployWarPartyToBuilding(p, party, mission, approach, building));
}
// Resolves the waypoint when the order is given and then sends an ordinary deployment to a
// position, so the party receives coordinates and not the waypoint id.
void RSI::DeployWarPartyToWayPoint(unsigned int p, unsigned int party, int mission, int approach,
                                   unsigned int waypoint) {
    // A waypoint id past the list gives (0, 0).
    float x = 0.0f, y = 0.0f;
    GetWaypoint(waypoint, x, y);
    // mission and approach go through unchanged, so a party sent to a waypoint at (30, 40) gets
    // the same command as one sent with DeployWarPartyToPosition and 30, 40.
    KSCRIPT_FORWARD(DeployWarPartyToPosition(p, party, mission, approach, x, y));
}
void RSI::DeployWarPartyToPlayerID(unsigned int p, unsigned int party, int mission, int approach,
                                   unsigned int target) {
    KSCRIPT_FORWARD(DeployWarPartyToPlayerID(p, party, mission, approach, target));
}
// The flag comes from the script, so the same member allows and forbids a building type. No player
// is passed, here or in the training form below.
void RSI::EnableBuildingType(int type, int on) { KSCRIPT_FORWARD(EnableBuildingType(type, on)); }
void RSI::EnableBuildingTypeTraining(unsigned int type, int on) {
    KSCRIPT_FORWARD(EnableBuildingTypeTraining(type, on));
}
void RSI::SetRoadblockPassability(unsigned int roadblock, int open) {
    KSCRIPT_FORWARD(SetRoadblockPassability(roadblock, open));
}
void RSI::AllowUnreachableTeleporting(int on) { KSCRIPT_FORWARD(AllowUnreachableTeleporting(on)); }

#undef KSCRIPT_READ
