// Defeat, victory and the time limit. Both checks run on every peer after the same received net
// turn and change the simulation alike everywhere; only the message choice draws, from the
// general stream, which the sync log does not count.
#include "net/Turns.h"

#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "net/NetSeams.h"
#include "world/GameGlobals.h"

namespace turns_victory {

EndCheckSeam s_IdleEndChecks;

constexpr int kCheckedPlayers = 9; // player 9, the wild creatures' owner, is never checked
constexpr uint32_t kQuietGameTurns = 10;
constexpr uint32_t kEndDelayNetTurns = 25;
constexpr uint64_t kTimeLimitUnit = 600000; // game ms
constexpr int kWinSoundKind = 22;

// Unit types that never keep a player in the game.
constexpr int32_t kUncountedTypes[] = {79, 81, 82, 129, 133, 134};

constexpr uint32_t kTextPlayerEliminated = 0;
constexpr uint32_t kTextLocalEliminated = 5;
constexpr uint32_t kTextGameWon = 10;
constexpr uint32_t kTextOwnSideWon = 15;
constexpr uint32_t kTextTimeUp1 = 195;
constexpr uint32_t kTextTimeUp2 = 196;
constexpr uint32_t kTextPlayerWord = 197;
constexpr uint32_t kTextTeamWord = 51;

struct BuildingWalk {
    uint32_t m_Mode;
    int m_Lost;
};

int KeepsPlayerByBuilding(const EndCheckBuilding& b, void* user) {
    BuildingWalk& walk = *static_cast<BuildingWalk*>(user);
    switch (walk.m_Mode) {
    case 0:
        if (!b.m_Destroyed && ((b.m_Finished && b.m_PeasantHut) || b.m_Training || b.m_HoldsDocked))
            walk.m_Lost = 0;
        break;
    case 1:
        walk.m_Lost = 0;
        break;
    case 2:
        if (!b.m_Destroyed && b.m_Finished && b.m_Keep) walk.m_Lost = 0;
        break;
    default:
        break;
    }
    return walk.m_Lost;
}

struct UnitWalk {
    uint32_t m_Mode;
    int m_Lost;
};

int KeepsPlayerByUnit(int32_t type, int deadOrDying, void* user) {
    UnitWalk& walk = *static_cast<UnitWalk*>(user);
    for (int32_t uncounted : kUncountedTypes)
        if (type == uncounted) return 1;
    if ((walk.m_Mode == 0 || walk.m_Mode == 3) && !deadOrDying) walk.m_Lost = 0;
    return walk.m_Lost;
}

// Set while the defeat check walks the players: an elimination's own victory check is left to the
// check that follows the walk, so sides that fall in the same net turn fall together and none of
// them is named the winner for having been walked last.
int s_WalkingDefeats = 0;

// A side still playing: in the game (an empty set-up seat never is) and not eliminated.
int IsRemaining(int32_t i) {
    const Player* p = gPlayerManager.GetPlayer(i);
    return p && gPlayerManager.IsPlayerActive(i) && !p->IsDead();
}

} // namespace turns_victory

EndCheckSeam::~EndCheckSeam() = default;
int EndCheckSeam::IsGameCameraActive() {
    return 0;
}
void EndCheckSeam::WalkPlayerBuildings(int, EndCheckBuildingVisitor, void*) {}
void EndCheckSeam::WalkPlayerUnits(int, EndCheckUnitVisitor, void*) {}
int EndCheckSeam::CountBuildingsWithUnitInside(int) {
    return 0;
}
int EndCheckSeam::CountDockedForPlayer(int) {
    return 0;
}
int EndCheckSeam::GetFrontEndText(uint32_t, K_String& out) {
    out.Clear();
    return 0;
}
void EndCheckSeam::AddEventMessage(const K_String&) {}
void EndCheckSeam::AddGameMessage(const K_String&) {}
void EndCheckSeam::PlayClanSound(int, int) {}
void EndCheckSeam::SetGameWinner(int, int) {}

void Turns::SetEndChecks(EndCheckSeam* pEndChecks) {
    m_pEndChecks = pEndChecks;
}

int Turns::CanCheckEnd() {
    if (!m_pEndChecks) m_pEndChecks = &turns_victory::s_IdleEndChecks;
    if (!m_EndChecksEnabled || !IsGameRunning() || !m_pEndChecks->IsGameCameraActive()) return 0;
    if (!m_MessageTableTried) {
        m_MessageTableTried = 1;
        K_String path;
        path.SetToProgramDirectory();
        path += u"\\Interface\\Text\\EMFL_Ingame_Messages";
        m_MessageTable = K_LoadTextTable(path);
    }
    return 1;
}

int Turns::GetMessageText(uint32_t id, K_String& out) {
    K_TextTable* table = K_GetTextTable(m_MessageTable);
    if (table && table->GetText(out, id)) return 1;
    out.Clear();
    return 0;
}

namespace turns_victory {

// The slot's name, or the player word, a blank and the player's number.
K_String PlayerName(EndCheckSeam& seam, int32_t i) {
    K_String name;
    if (i >= 0 && i < kGameSetupSlotCount) name = gGameSetup.m_Slots[i].m_Name;
    if (name.IsEmpty()) {
        seam.GetFrontEndText(kTextPlayerWord, name);
        name += u" ";
        name += int(i + 1);
    }
    return name;
}

} // namespace turns_victory

void Turns::CheckDefeats() {
    using namespace turns_victory;
    if (!CanCheckEnd()) return;
    EndCheckSeam& seam = *m_pEndChecks;
    const uint32_t mode = gGameSetup.m_GameType;
    s_WalkingDefeats = 1;
    for (int32_t i = 0; i < kCheckedPlayers; ++i) {
        Player* player = gPlayerManager.GetPlayer(i);
        if (!player) continue;
        if (player->IsDead()) {
            gPlayerServices->KillPlayerBuildings(i);
            gPlayerServices->KillPlayerUnits(i);
            continue;
        }
        if (!gPlayerManager.IsPlayerActive(i)) continue;

        BuildingWalk buildings{mode, 1};
        seam.WalkPlayerBuildings(i, KeepsPlayerByBuilding, &buildings);
        int lost = buildings.m_Lost;
        if (lost) {
            UnitWalk units{mode, 1};
            seam.WalkPlayerUnits(i, KeepsPlayerByUnit, &units);
            lost = units.m_Lost;
        }
        if (lost && (mode == 0 || mode == 3) &&
            (seam.CountBuildingsWithUnitInside(i) > 0 || seam.CountDockedForPlayer(i) > 0))
            lost = 0;
        if (!lost) continue;

        // Eliminating also asks for CheckVictory (through the player manager); during the walk
        // it waits for the turn driver's own check right after this one.
        gPlayerManager.RemovePlayer(i);
        const int local = i == gPlayerManager.GetLocalPlayerId();
        const uint32_t k =
            gRand.NextBelow(5) + (local ? kTextLocalEliminated : kTextPlayerEliminated);
        K_String text;
        GetMessageText(k, text);
        text.Replace(K_String("<PlayerName>"), PlayerName(seam, i));
        text.Replace(K_String("<PlayerNumber>"), K_String(int(i + 1)));
        // The first turns' eliminations are of players the set-up left with nothing: carried
        // out, not announced.
        if (m_GameTurn > kQuietGameTurns) {
            if (local)
                seam.AddEventMessage(text);
            else
                seam.AddGameMessage(text);
        }
    }
    s_WalkingDefeats = 0;
}

void Turns::CheckVictory() {
    using namespace turns_victory;
    if (m_EndTurn >= m_GameTurn || s_WalkingDefeats) return;
    if (!CanCheckEnd()) return;
    EndCheckSeam& seam = *m_pEndChecks;
    const uint32_t endTurn =
        m_GameTurn + uint32_t(float(kEndDelayNetTurns) * m_GameTurnsPerNetTurn[m_GameSpeed]);

    // 64 bits: a time limit of 65535 is far beyond 32-bit game milliseconds.
    const uint64_t limit = gGameSetup.m_TimeLimit;
    if (limit && uint64_t(m_GameTurn) * kTurnMilliseconds > limit * kTimeLimitUnit) {
        K_String text;
        seam.GetFrontEndText(kTextTimeUp1, text);
        seam.AddGameMessage(text);
        seam.GetFrontEndText(kTextTimeUp2, text);
        seam.AddGameMessage(text);
        m_EndTurn = endTurn;
    }

    int allied = 1;
    for (int32_t i = 0; i < kCheckedPlayers && allied; ++i) {
        if (!gPlayerManager.IsPlayerActive(i) || !IsRemaining(i)) continue;
        for (int32_t j = i + 1; j < kCheckedPlayers; ++j)
            if (gPlayerManager.IsPlayerActive(j) && !gPlayerManager.AreAllies(i, j)) allied = 0;
    }
    if (!allied) return;

    int32_t winner = -1;
    for (int32_t i = 0; i < kCheckedPlayers && winner < 0; ++i)
        if (IsRemaining(i)) winner = i;
    if (winner < 0) {
        // Every player fell in the same net turn: the game ends without a winner to name.
        seam.SetGameWinner(0, -1);
        m_EndTurn = endTurn;
        return;
    }

    m_GameWon = 1;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    const uint32_t k = gRand.NextBelow(5) + (IsRemaining(local) ? kTextOwnSideWon : kTextGameWon);
    K_String text;
    GetMessageText(k, text);

    const uint16_t team = gGameSetup.m_Slots[winner].m_Team;
    int teamWon = 0;
    if (team)
        for (int s = 0; s < kGameSetupSlotCount; ++s)
            if (s != winner && gGameSetup.m_Slots[s].m_InUse &&
                gGameSetup.m_Slots[s].m_Team == team)
                teamWon = 1;
    int localWon = 0;
    if (teamWon) {
        K_String name;
        seam.GetFrontEndText(kTextTeamWord, name);
        name += u" ";
        name += int(team);
        text.Replace(K_String("<PlayerName>"), name);
        localWon = local >= 0 && local < kGameSetupSlotCount &&
                   gGameSetup.m_Slots[local].m_Team == team && IsRemaining(local);
    } else {
        text.Replace(K_String("<PlayerName>"), PlayerName(seam, winner));
        localWon = winner == local;
    }
    if (localWon) {
        const Player* p = gPlayerManager.GetPlayer(local);
        seam.PlayClanSound(p ? p->GetClan() : 0, kWinSoundKind);
        seam.AddEventMessage(text);
    } else {
        seam.AddGameMessage(text);
    }
    seam.SetGameWinner(team, winner);
    m_EndTurn = endTurn;
}
