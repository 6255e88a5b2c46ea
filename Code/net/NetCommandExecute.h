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
class CommandObjectSeam;
class CommandGearSeam;
class CommandDockingSeam;
class CommandKeepSeam;
class CommandCrypSeam;
class CommandSignalSeam;

struct NetCommandServices {
    PlayerSelections* m_pSelections = nullptr; // required
    CommandPlayerSeam* m_pPlayers = nullptr;   // null: the empty seams
    CommandBuildingSeam* m_pBuildings = nullptr;
    CommandMoveSeam* m_pMoves = nullptr;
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
