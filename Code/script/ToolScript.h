#pragma once
// The tool-script command table: the commands that model definitions and particle systems
// carry at points of their animations (a u32 command id, then 32-bit argument words) become
// calls of the handler registered for that id, with the world object that owns the animation.
// One table per process; the names come from the game data file's Data_ScriptCommands rows.
// Handlers read their arguments through BeginArgs and ReadArg (one reader, not reentrant).
//
// Init binds the game's handlers to their fixed ids. Those that only change the owner's drawn
// model (child models shown or hidden, the variant's masks, material sets, the shown switch, the
// gear's groups), decals, effects, sounds and speech go through the presentation hooks the frame
// installs; a headless game leaves them empty, and nothing they answer changes the game. The ids whose
// handlers belong to other subsystems (melee hits, launches, sound events) are bound by those.
#include "k_standard/K_String.h"

#include <cstdint>

class K_Matrix;
class K_Quaternion;
class K_Vector3;
class Unit;
class WorldObject;

// What the commands ask of the presentation. Nothing a hook does changes the game.
class ToolScriptPresentation {
public:
    virtual ~ToolScriptPresentation() {}
    virtual void CreateDecal(int32_t, const K_Matrix&) {} // DecalManager::CreateDecal
    // EffectManager::CreateEffect, then its rotation and position; it follows the unit given
    // (null: it stays where it was made).
    virtual void CreateEffect(int32_t, const K_Vector3&, const K_Quaternion&, Unit*) {}
    virtual void PlayUnitSpeech(Unit*, int32_t) {}
    // SoundEventTable::PlayEventAt (event, point, 0, 1, -1, 20, 40); a looping event is left
    // out when asked.
    virtual void PlaySoundAt(int32_t, const K_Vector3&, int /*skipLooping*/) {}
    // The player's maturity option (GameOptions::GetMaturity): non-zero shows mature content.
    virtual uint32_t GetMaturity() { return 0; }
    // The commands that change only the owner's drawn model (7, 8, 9, 12, 13, 15, 27, 31, 46,
    // 47, 50, 52), with their argument words; 1 when they changed it.
    virtual int ChangeOwnerModel(uint32_t, const uint8_t*, uint32_t, WorldObject*) { return 0; }
    // A bone of the owner's drawn model, in the model's frame; 0 when there is none.
    virtual int GetOwnerModelBone(WorldObject*, int32_t /*bone*/, K_Vector3& /*at*/) { return 0; }
    // The child models and effects of one group shown or hidden on both sets; 0 without a model.
    virtual int ShowOwnerModelGroup(WorldObject*, int32_t /*group*/, int /*show*/) { return 0; }
    virtual void HideOwnerModel(WorldObject*) {} // every child model and the mesh
    // The child models hung on one joint of the owner's drawn model hidden.
    virtual void HideOwnerChildrenAt(WorldObject*, int32_t /*joint*/) {}
};

using ToolScriptHandler = int (*)(uint32_t id, const uint8_t* args, uint32_t length,
                                  WorldObject* pOwner);

// The world-changing handlers of the script library (objects dropped, units made, owners killed,
// heals, bursts, thrown pieces, battle gear) and those that reach the presentation (decals,
// effects, ground and horse sounds).
void RegisterWorldToolScriptCommands();
void RegisterUnitToolScriptCommands(); // part of the above

class ToolScript {
public:
    // Frees any earlier table, reads the names from the data file and makes one empty handler
    // slot per command. 1 ok, 0 (table empty) when the file or the table cannot be read or a
    // row's id is not its row number.
    static int Open(const K_String& dataFilePath);
    // Game set-up: the table from the program folder's "Kaidomar.dat" and the game's handlers.
    // 0 when the table cannot be read (set-up stops: "ToolScript Executor could not be
    // initialized.").
    static int Init();
    // The game's handlers of this library into the open table (Init's second step).
    static void RegisterHandlers();
    // Null puts back the empty hooks.
    static void SetPresentation(ToolScriptPresentation* pPresentation);
    static ToolScriptPresentation& GetPresentation() { return *s_pPresentation; }
    static void Release();
    static void SetHandler(uint32_t id, ToolScriptHandler handler); // ids past the table ignored
    // Calls the handler of the record's id with the argument bytes. A record too short for its
    // id, an id past the table and an id without a handler do nothing and give 0.
    static int Execute(const uint8_t* record, uint32_t length, WorldObject* pOwner);
    // The same for a record a frame raises (a particle system's event): the commands that change
    // the world (melee hits, heals, objects and units made, bursts, launches, kills, thrown
    // pieces, battle gear) are turned away, so that only the turn's model events change the game.
    static int ExecuteFromFrame(const uint8_t* record, uint32_t length, WorldObject* pOwner);
    static int ChangesWorld(uint32_t id);
    // Makes the arguments the reader's; 1 when both are non-zero. Otherwise the reader is
    // emptied (so a command without arguments never reads the previous command's) and 0 given.
    static int BeginArgs(const uint8_t* args, uint32_t length);
    // The next 32-bit word (little-endian) while at least 4 bytes are left; 0 leaves out as it is.
    static int ReadArg(uint32_t& out);
    static int ReadArg(int32_t& out);
    static int ReadArg(float& out);

    static uint32_t GetCount() { return s_Count; }
    static const K_String* GetName(uint32_t id) { return id < s_Count ? &s_pNames[id] : nullptr; }

private:
    static uint32_t s_Count;
    static K_String* s_pNames;
    static ToolScriptHandler* s_pHandlers;
    static const uint8_t* s_pArg;
    static uint32_t s_ArgBytes;
    static ToolScriptPresentation* s_pPresentation;

    friend struct ToolScriptHandlers;
};
