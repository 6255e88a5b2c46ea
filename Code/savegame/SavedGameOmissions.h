/*
 * Holds one constant table of plain text and no logic. Each row names an owner, the state
 * concerned and what becomes of that state over a save and a load. The reasons fall into a few
 * kinds: no part has room for the value, it is written but dropped when read, it is built again
 * from other data, or it belongs to this machine or to the presentation. Since a comparison is
 * meant to pass over what is listed, each added row also hides real differences in that state.
 */
#pragma once
// What a loaded game does not get back exactly: state the file's layouts leave out, or that a
// load drops, zeroes or derives again. A loaded game is a faithful continuation of the saved one,
// not a bit-identical copy; a comparison of a game before saving and after loading (the tests'
// hash of every stored field) skips exactly these members and compares everything else.
struct SavedGameOmission {
    // A label for the owner, not a key: "Unit", "AI" and "Weather" each head several rows, so a
    // search by this text has to go on past the first match. Some labels, such as "object pools",
    // name a group of things and not one class.
    const char* m_Manager;
    // A description in words, not an identifier, so it cannot be matched against field names by a
    // program. One row may cover several members, as the Weather row with its timers does, and the
    // number of rows is therefore not the number of members left out.
    const char* m_Member;
    // Says what the loaded game has in place of the old value. Being listed does not mean being
    // absent from the file: the join address is written and not read back, and the creation
    // counters per kind are written as 0.
    const char* m_Why;
};

// The size comes from the rows, so adding one needs no count to be changed, and inline lets
// several sources include the header and share one array. Each row needs three strings; a missing
// third would leave m_Why null. Long reasons are neighbouring literals that the language joins
// without a space, so each piece carries its own, and a comma between two pieces would make a
// fourth value that does not compile. When a part starts to store and restore a listed member, its
// row has to go, or comparisons keep skipping it.
inline constexpr SavedGameOmission kSavedGameOmissions[] = {
    {"K_Random streams", "generator positions", "no part stores them; each stream runs on"},
    {"object pools", "free-list order", "pools are rebuilt on load, objects back in their slots"},
    {"Turns", "the twelve members the turn part leaves out",
     "zeroed on load (wait time among them)"},
    {"Turns", "net turn", "the session's own count: a loaded game's session counts from its start"},
    {"Weather", "target and lightning timers, thunder timer, humidity step, last update time",
     "the record holds none: the first update after a load picks a new target"},
    {"Weather", "humidity range and change time set by a script", "back to the level's values"},
    {"RiziruScriptManager", "the player's camera switched off by a script's camera",
     "the scripts part has no room for it: a game saved during a scene loads with the player's "
     "camera on, so the end-of-game checks run for the rest of that scene"},
    {"AI", "working lists of each computer player", "rebuilt by the player's next turns"},
    {"FOW", "next player to update and the sight planes", "planes recomputed after the load"},
    {"PathingGroupManager", "active-list order", "each loaded group goes to the list's head"},
    {"GameTimer", "real-time base", "restarted at the saved turn start"},
    {"GameSetup", "word at header offset 3092", "written, read back as 0"},
    {"GameSetup", "join address", "written, never read back"},
    {"PlayerManager", "resource-checks flag",
     "always set in this build: written as 1, read and dropped"},
    {"Player", "creation counters per kind", "written as 0: the players keep totals only"},
    {"BuildingManager", "completed-building counts and the order of each type's list",
     "derived again as the loaded buildings join their lists in active-list order"},
    {"Building", "work-position holders, fire points, effect and sound switches, carried orders",
     "rebuilt from the model at creation; the units claim their places again"},
    {"Building", "local and replicated control groups",
     "the record has no room for them: loaded buildings start in no group, as loaded units do in "
     "the replicated selections"},
    {"CrypManager", "second per-player word", "this build keeps none: written as 0, dropped"},
    {"CrypManager", "storm units and their strike times", "no part stores them"},
    {"KeepManager", "fifth per-player table", "this build keeps none: written as 0, dropped"},
    {"Unit", "pending order (a command held through its short delay)",
     "the record has no room for it: the delay runs out and nothing is issued"},
    {"Unit", "replicated-selection mark", "selections are not in the file; loaded units start unselected"},
    {"Unit", "local selection and hover marks", "this machine's only"},
    {"Unit", "horse coat", "drawn again from the horse stream at every load"},
    {"Unit", "collision switch a script set", "the record has no room for it: back to on"},
    {"Unit", "temporary-creature mark and release time, fade-in start",
     "the record has no room for them: a creature a forest released stays as a plain creature "
     "after a load, and game set-up puts every fade-in start back to 0"},
    {"MapSpawner", "its counters and timers",
     "no part stores them: the targets are read from the level again, the living animals "
     "counted, and the spawn and reaction timers start at the load"},
    {"Unit", "path-reject cache and the last step's scratch positions", "recomputed by the next moves"},
    {"Unit", "the model's end, loop and event flags of the last update", "set again by the next update"},
    {"Unit", "battle gear item and ability objects",
     "the gear and ability parts put them back; the units' part keeps their types and slots"},
    {"UnitManager", "extra-draw lists and the manager words this build lacks",
     "written empty or 0, read and dropped"},
    {"UnitManager", "per-type and per-job list order, creation serials",
     "relinked in active-list order"},
    {"MagicAbility", "area lists of the last gathering", "refilled by the gathering before each use"},
    {"MagicAbility", "effect and link records", "presentation: shown again after the load"},
    {"MagicAbilityManager", "link-record free order, effects playing on after their ability",
     "presentation only"},
    {"MagicAbilityManager", "per-player summoned units",
     "rebuilt from the loaded abilities' summons; summons of an ability that ended count again"},
    {"MagicObject", "model, effect and record pointers", "rebuilt from the type on load"},
    {"AI", "the 27 diagnostic counters", "the record has no room for them: they start again from 0"},
    {"AI", "sectors' strength and value tallies", "summed afresh by the next unit and building tallies"},
    {"AI", "all-out switch and the last five battle reports",
     "the record has no room for them: a loaded player starts with neither"},
    {"EconomyManager", "request queues and the unit types marked this pass",
     "requests made since the last pass are asked again by the next turns"},
    {"AI", "unit types allowed, outside expansion games", "only the expansion record holds the table"},
    {"AIWarParty", "ranked member list", "a working list, emptied on load as the record's two lists"},
    {"GameSetup", "set-up flag at header offset 3084", "a completed load clears it"},
    {"VisualBuilding", "fade-in under way and its start", "a loaded copy shows at once"},
    {"VisualBuilding", "texture flag and condition",
     "written as 0: this build colours its copies when drawn and keeps no condition textures"},
    {"VisualObjectManager", "remembered images of world and static objects",
     "this build keeps none: written as none, stored ones walked and dropped"},
};
