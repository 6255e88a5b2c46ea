#pragma once
// Serves the models the game data names to the simulation's unit and building models. The
// simulation reads animations, events, bones and boxes from definitions registered by model
// name (UnitModel, BuildingModel); this bridge loads each named model through the model system
// and registers what the simulation reads from it:
// - units: per animation-state index (the model's animation of that index) the variants with
//   their weights, lengths (the joint clip's duration) and root displacement over one cycle, and
//   the events the simulation runs: the melee hits (commands 0 and 1 with their factor, impact
//   kind and bone; command 0 is registered as command 1 with impact kind -1, which acts the
//   same, since a unit model's event list ends at id 0) and commands of up to two argument
//   words such as the launches and the sounds; the first kUnitModelBones (32) bones with their rest positions and flags; the hit boxes
//   (attach points of kind 4); the box of the selection attach point (kind 0) as the half size;
// - buildings, and the magic objects' models (registered alike): the lengths of the first
//   three animations (construction, complete, destroyed), the first forty bones with rest
//   positions, rotations and flags, and the attach points of kinds 0 to 6.
// Attach points that follow a joint are placed at the joint's rest position. The drawn model
// instance fires no events: the unit runs them all. The height offset is 0: models stand with
// their origin on the ground (the root joint's height is part of the pose, not a lift).
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"

#include <cstdint>

class DatLoader;
class JointAnimData;
class ModelDefinition;
class ModelSystem;
struct BuildingModelDefinition;
struct UnitModelDefinition;

// The conversions, from a loaded definition and its skeleton (null: none). 0 when the name
// does not fit the definition's name field.
int MakeUnitModelDefinition(const char* pName, const ModelDefinition& definition,
                            const JointAnimData* pJoints, UnitModelDefinition& out);
int MakeBuildingModelDefinition(const char* pName, const ModelDefinition& definition,
                                const JointAnimData* pJoints, BuildingModelDefinition& out);

struct ModelBridgeResult {
    uint32_t m_UnitModels = 0;     // distinct names registered for units
    uint32_t m_BuildingModels = 0; // distinct names registered for buildings
    uint32_t m_MagicObjectModels = 0; // distinct names of the magic objects' models (shared ones too)
    uint32_t m_Failed = 0;         // names that did not load (reported as refusals)
};

// For every unit type, building type and magic-object type with a row, and the buildings'
// shared models (rally flags, their second models and the stabled horse), loads the named model
// and its skeleton and registers its definition: from the archives of the list in list order
// when one is given (the game's model archives), else from the model system's folder (an
// absolute name as it stands).
// Call once the game data is loaded and the model system is initialised, before the building
// manager's Init and before any unit is made.
ModelBridgeResult RegisterGameModels(const DatLoader& loader, ModelSystem& system,
                                     const K_List<K_ArchiveNode*>* pArchives = nullptr);
