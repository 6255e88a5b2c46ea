#pragma once
// The executors of the game commands that act on units and on the replicated selections. They
// run on every machine in the same order for the player whose packet carried the command, so
// they read only replicated state: that player's selection, the units, the command's fields.
// A command acts only with the sender's own units (selecting others' units stays allowed), and
// does nothing for a sender without a player record or a handle that no longer resolves.
#include "net/NetSeams.h"

#include <cstdint>

class NetCommands;
class PlayerSelections;

struct NetCommandServices {
    PlayerSelections* m_pSelections = nullptr; // required
    CommandPlayerSeam* m_pPlayers = nullptr;   // null: the empty seams
    CommandBuildingSeam* m_pBuildings = nullptr;
    CommandMoveSeam* m_pMoves = nullptr; // null: UnitCommandMoves
    CommandObjectSeam* m_pObjects = nullptr;
    CommandGearSeam* m_pGear = nullptr;
    CommandDockingSeam* m_pDocking = nullptr;
    CommandKeepSeam* m_pKeep = nullptr;
    CommandCrypSeam* m_pCryps = nullptr;
    CommandSignalSeam* m_pSignals = nullptr;
};

// Fills the executor table of `commands` for every id but 29 (which does nothing) and 33 (which
// no machine executes); the services stay in use until the next call. Nothing is installed
// without a selection object.
void InstallNetCommandExecutors(NetCommands& commands, const NetCommandServices& services);
// Empties the executor table and forgets the services (GetNetCommandServices gives the empty
// seams and no selection object again).
void RemoveNetCommandExecutors(NetCommands& commands);
// The services in use (the empty seams in place of the null ones given).
const NetCommandServices& GetNetCommandServices();

// The units' own move orders behind the move seam: a move is Unit::OrderMove, QueueMoveOrder or
// DeferMoveOrder (mode 1, the unit's radius as the arrival distance, no callback), the pathing
// groups are the pathing-group manager's, and the close-combat weapon is the unit's. Attacks and
// the checks of the combat orders stay the empty seam's until those orders exist.
class UnitCommandMoves : public CommandMoveSeam {
public:
    void CreatePathingGroupForMove(int player, int queued, float x, float y) override;
    void Move(CommandIssue issue, Unit* pUnit, float x, float y, int commanded,
              int commandValue) override;
    int GetMeleeWeapon(Unit* pUnit) override;
    int CanMountHorse(Unit* pUnit, Unit* pHorse) override;
    void SetLeadsWildHorse(Unit* pUnit, int on) override;
};
