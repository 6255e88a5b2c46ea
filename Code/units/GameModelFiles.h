#pragma once
// The model data the simulation reads from the model files the game data names, without drawing
// anything: for the units' models (UnitModel) and the buildings' and magic objects' models
// (BuildingModel), registered by model name.
// - units: per animation index every variant with its weight, length (the joint clip's
//   duration), root displacement over one cycle, clip (for posed bones) and the events the
//   simulation runs: the melee hits (commands 0 and 1 with their factor, impact kind and bone;
//   command 0 is registered as command 1 with impact kind -1, which acts the same, since a unit
//   model's event list ends at id 0) and commands of up to kUnitModelEventWords argument words
//   such as the launches and the sounds; every bone with its rest position and flags, and the
//   skeleton for posed ones; the hit boxes (attach points of kind 4), the pick boxes (kind 2)
//   and the box of the selection attach point (kind 0) as the half size;
// - buildings, and the magic objects' models (registered alike): the lengths of the first
//   three animations (construction, complete, destroyed), every bone with its rest position,
//   rotation and flags, and the attach points of kinds 0 to 6.
// Attach points that follow a joint are placed at the joint's rest position. The height offset
// is 0: models stand with their origin on the ground (the root joint's height is part of the
// pose, not a lift).
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <memory>

class DatLoader;
class JointAnimData;
class ModelDefinition;
struct BuildingModelDefinition;
struct UnitModelDefinition;

// The conversions, from a loaded definition and its skeleton (null: none). 0 when the name
// does not fit the definition's name field.
int MakeUnitModelDefinition(const char* pName, const ModelDefinition& definition,
                            std::shared_ptr<const JointAnimData> pJoints, UnitModelDefinition& out);
int MakeBuildingModelDefinition(const char* pName, const ModelDefinition& definition,
                                const JointAnimData* pJoints, BuildingModelDefinition& out);

struct GameModelsResult {
    uint32_t m_UnitModels = 0;     // distinct names registered for units
    uint32_t m_BuildingModels = 0; // distinct names registered for buildings
    uint32_t m_MagicObjectModels = 0; // distinct names of the magic objects' models (shared ones too)
    uint32_t m_Failed = 0;         // names that did not load (reported as refusals)
};

// For every unit type, building type and magic-object type with a row, and the buildings'
// shared models (rally flags, their second models and the stabled horse), reads the named model
// and its skeleton and registers its definition: from the archives of the list in list order
// when one is given (the game's model archives), else from the folder (an absolute name as it
// stands).
// Call once the game data is loaded, before the building manager's Init and before any unit is
// made.
GameModelsResult RegisterGameModels(const DatLoader& loader, const K_String& folder,
                                    const K_List<K_ArchiveNode*>* pArchives = nullptr);
