#pragma once
// The executors of the game commands that act on units and on the replicated selections. They
// run on every machine in the same order for the player whose packet carried the command, so
// they read only replicated state: that player's selection, the units, the command's fields.
// A command acts only with the sender's own units (selecting others' units stays allowed), and
// does nothing for a sender without a player record or a handle that no longer resolves.
#include <cstdint>

class NetCommands;
class PlayerSelections;
class CommandPlayerSeam;
class CommandBuildingSeam;
class CommandMoveSeam;

struct NetCommandServices {
    PlayerSelections* m_pSelections = nullptr; // required
    CommandPlayerSeam* m_pPlayers = nullptr;   // null: the empty seams
    CommandBuildingSeam* m_pBuildings = nullptr;
    CommandMoveSeam* m_pMoves = nullptr;
};

// Fills the executor table of `commands` for ids 0-4, 9, 11-14, 21-23, 37, 44 and 45; the
// services stay in use until the next call. Nothing is installed without a selection object.
void InstallNetCommandExecutors(NetCommands& commands, const NetCommandServices& services);
