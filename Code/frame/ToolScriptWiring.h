#pragma once
// The animation-event commands that change a model (child models, effects, material sets) act
// on the model the screen draws for their owner: a unit's drawn instance while it was made for
// that unit, a building's copy. Nothing of the simulation reads these models, so a game drawn
// or headless keeps the same turns; headless, no model answers and the commands do nothing.

class ModelInstance;
class WorldObject;

// The drawn model of a unit or building owner; null for other kinds, a unit whose drawn state
// belongs to another handle, or a building without a copy.
ModelInstance* FindDrawnOwnerModel(WorldObject* pOwner);
// Installs FindDrawnOwnerModel as the tool scripts' owner-model lookup (game set-up).
void InstallToolScriptOwnerModels();
// The drawn game's decals, effects, speech and sounds for the commands (game set-up); a
// headless game keeps the empty hooks.
void InstallToolScriptPresentation();
