#pragma once
// The lobby messages' view of the running program: the front end's lobby pages answer every call
// but the in-game chat's, which this layer answers from the game: a received chat line goes to
// the chat message list, the console's mute boxes ignore a sender, and the player manager says
// who is defeated and who is allied.
class LobbySeam;

// The seam to give NetCommands::SetLobby; every other call goes on to `inner`.
LobbySeam& ChatLobbySeam(LobbySeam& inner);
