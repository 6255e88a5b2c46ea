#pragma once
// What game commands and the game-turn driver ask of the subsystems around them, each operation
// declared once under its owner's name. Until an owner installs its implementation (tests install
// recording fakes) a seam answers as nothing is there: no session, no units, updates that do
// nothing.
//
// Still seams (their owners replace them):
//   CommandSessionSeam  the game session as the command buffer sees it: the in-game flag and
//                       the early send of a full buffer (GameSession::SendTurn)
//   CommandUnitSeam     what a writer checks on a unit: its type's category value
#include <cstdint>

class WorldObject;

class CommandSessionSeam {
public:
    virtual ~CommandSessionSeam();
    // 1 while game commands may be written (the session's in-game flag).
    virtual int IsInGame();
    // GameSession::SendTurn: sends the buffer as the next net turn's packet and empties it (a
    // refused packet is kept by the session and sent again, so the buffer is empty either way).
    virtual int SendTurn();
};

class CommandUnitSeam {
public:
    virtual ~CommandUnitSeam();
    // The category value of the unit's type (Data_Units), 0 without units.
    virtual int GetUnitTypeCategory(WorldObject* pUnit);
};
