#pragma once
// The scenery, the world objects and the rice fields in the running game: the model system behind
// the world model's models (installed at start-up, so a headless game loads the same models as a
// drawn one), the objects' and scenery's drawn copies, and their passes in the game frame: the
// per-frame update before the scene, the solid pass before the units, the rice and the
// see-through passes after them, the late scenery after the particles.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"

#include <cstdint>

class ModelSystem;

int InstallSceneryDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives);
// Frees the scenery's shared models while the model system is still there.
void RemoveSceneryDrawing();

void SceneryUpdateFrame(uint32_t frameTime);
void SceneryDrawSolid();
void SceneryDrawSeeThrough();
void SceneryDrawLate();
