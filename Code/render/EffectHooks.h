#pragma once
// The simulation's presentation hooks for effects, decals and beams: projectiles' launch,
// impact and trail effects, their beams and impact decals, the effects objects and static
// objects start, and the abilities' effects. Installed at start-up by the frame and removed at shutdown; a headless game
// without them runs the same turns. Nothing a hook returns changes simulated state.
void InstallEffectHooks();
void RemoveEffectHooks();
