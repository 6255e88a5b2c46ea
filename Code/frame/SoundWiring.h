#pragma once
// The game's sound joined to the game around it: what the sound asks (the local player's fog,
// player, clan and fighting units, the game time, whether the front end shows, whether alerts
// may sound, the subtitle lists, the level's placed sounds and the map-sounds option), the
// presentation hooks through which fights, projectiles, buildings, players and level objects ask
// for sounds, and the scripts' switches of dialogue speech and subtitles. Every hook passes the
// calls it does not take to the hook it replaced, so it goes on top of the drawing hooks
// (start-up installs it after them and removes it before them). Nothing here writes simulation
// state.

// Installs the audio seams and the sound hooks; a second call changes nothing.
void InstallSoundWiring();
void RemoveSoundWiring();
// The script commands' dialogue, music and sound (ScriptSoundWiring.cpp); with the above.
void InstallScriptSoundWiring();
void RemoveScriptSoundWiring();

// The animation-event commands that sound: 39 and 40 a sound event at the owner (unless it
// loops), 41 a speech event at the owner, 42 the owner unit's speech of a kind. Bound at game
// set-up with the other handlers.
void RegisterSoundCommands();

// Per game frame, after the cameras: the listener stands at the point the game camera (or the
// script camera while it runs) looks at, facing along its view.
void UpdateSoundListener();

