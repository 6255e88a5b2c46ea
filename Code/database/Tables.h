#pragma once
// The 65 tables of "Kaidomar.Dat" that the program reads, in their in-memory order t (the order
// of DatLoader's counts, rows and indexes), each with the directory position it is read from,
// the capacity of its id index (ids 0 to capacity - 1 can be looked up) and whether the program
// has a lookup for it. The row type of table Data_X is the struct Data_X, declared in the group
// header named beside it (see DataTable.h for how a row type is declared).
//
// The directory of the file lists at least kDatMinDirectoryEntries tables; the 17 positions
// missing from this list are never read by the loader (placeholders in files this project
// writes). Positions follow the names' alphabetical order except Data_RiziruGear at 5.
#include "database/DataTable.h"

#include "database/Data_Audio.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_Interface.h"
#include "database/Data_World.h"

#include <cstdint>

// X(Name, Position, Capacity, Lookup): table "Data_" #Name, row type Data_##Name.
#define KAIDOMAR_DAT_TABLES(X)                                                                     \
    X(Abilities, 0, 235, 1)                    /* t 0, Data_Economy.h */                           \
    X(AIWarPartyMakeUps, 1, 12, 1)             /* t 1, Data_Economy.h */                           \
    X(AmbientLife, 2, 31, 1)                   /* t 2, Data_World.h */                             \
    X(RiziruGear, 5, 132, 1)                   /* t 3, Data_Combat.h */                            \
    X(Beams, 6, 24, 1)                         /* t 4, Data_Graphics.h */                          \
    X(Buildings, 9, 111, 1)                    /* t 5, Data_Economy.h */                           \
    X(BuildingTechTree, 10, 111, 1)            /* t 6, Data_Economy.h */                           \
    X(Buttons, 11, 185, 0)                     /* t 7, Data_Interface.h */                         \
    X(Clans, 12, 6, 1)                         /* t 8, Data_Economy.h */                           \
    X(ClanSFX, 13, 6, 1)                       /* t 9, Data_Audio.h */                             \
    X(Climates, 14, 1, 1)                      /* t 10, Data_World.h */                            \
    X(ConsoleToolTips, 15, 740, 1)             /* t 11, Data_Interface.h */                        \
    X(Controls, 16, 896, 1)                    /* t 12, Data_Interface.h */                        \
    X(ControlScripts, 17, 2, 0)                /* t 13, Data_Interface.h */                        \
    X(Creatures, 18, 44, 1)                    /* t 14, Data_Combat.h */                           \
    X(Cursors, 19, 60, 1)                      /* t 15, Data_Interface.h */                        \
    X(Decals, 20, 11, 1)                       /* t 16, Data_Graphics.h */                         \
    X(DialogueResources, 21, 65, 1)            /* t 17, Data_Audio.h */                            \
    X(Effects, 23, 638, 1)                     /* t 18, Data_Graphics.h */                         \
    X(ForestAlerts, 24, 4, 1)                  /* t 19, Data_World.h */                            \
    X(GameLOD, 25, 5, 1)                       /* t 20, Data_Graphics.h */                         \
    X(GameTriggers, 26, 5, 0)                  /* t 21, Data_Interface.h */                        \
    X(HorseSound, 27, 4, 1)                    /* t 22, Data_Combat.h */                           \
    X(HotKeyGroups, 28, 5, 1)                  /* t 23, Data_Interface.h */                        \
    X(HotKeys, 29, 158, 1)                     /* t 24, Data_Interface.h */                        \
    X(MagicObjects, 32, 26, 1)                 /* t 25, Data_Economy.h */                          \
    X(Materials, 33, 224, 1)                   /* t 26, Data_Graphics.h */                         \
    X(MAXJointProperties, 34, 19, 0)           /* t 27, Data_Graphics.h */                         \
    X(MAXTriangleProperties, 35, 10, 0)        /* t 28, Data_Graphics.h */                         \
    X(Models, 40, 452, 1)                      /* t 29, Data_Graphics.h */                         \
    X(Music, 41, 24, 1)                        /* t 30, Data_Audio.h */                            \
    X(Objects, 42, 62, 1)                      /* t 31, Data_World.h */                            \
    X(Precipitation, 44, 2, 1)                 /* t 32, Data_World.h */                            \
    X(Projectiles, 45, 131, 1)                 /* t 33, Data_Combat.h */                           \
    X(Provinces, 46, 47, 1)                    /* t 34, Data_World.h */                            \
    X(Screens, 47, 141, 1)                     /* t 35, Data_Interface.h */                        \
    X(ScriptCommands, 48, 54, 0)               /* t 36, Data_Interface.h */                        \
    X(SoundEvents, 50, 765, 1)                 /* t 37, Data_Audio.h */                            \
    X(Sounds, 51, 1187, 1)                     /* t 38, Data_Audio.h */                            \
    X(SpeechFX, 52, 2927, 1)                   /* t 39, Data_Audio.h */                            \
    X(SpeechFXEvents, 53, 814, 1)              /* t 40, Data_Audio.h */                            \
    X(Spells, 54, 22, 1)                       /* t 41, Data_Economy.h */                          \
    X(StartingArmies, 55, 12, 1)               /* t 42, Data_Economy.h */                          \
    X(StartingTowns, 56, 12, 1)                /* t 43, Data_Economy.h */                          \
    X(StaticObjects, 59, 83, 1)                /* t 44, Data_World.h */                            \
    X(TeamColors, 60, 8, 1)                    /* t 45, Data_Graphics.h */                         \
    X(Techniques, 61, 82, 1)                   /* t 46, Data_Economy.h */                          \
    X(TerrainTextures, 62, 825, 1)             /* t 47, Data_Graphics.h */                         \
    X(Textures, 63, 1111, 1)                   /* t 48, Data_Graphics.h */                         \
    X(Themes, 64, 3, 1)                        /* t 49, Data_Audio.h */                            \
    X(TileSet, 65, 5, 1)                       /* t 50, Data_World.h */                            \
    X(UnitAndRiziruGear, 66, 230, 1)           /* t 51, Data_Combat.h */                           \
    X(UnitAnimStates, 67, 72, 1)               /* t 52, Data_Combat.h */                           \
    X(UnitRiziruPlans, 68, 2, 0)               /* t 53, Data_Combat.h */                           \
    X(Units, 69, 155, 1)                       /* t 54, Data_Combat.h */                           \
    X(UnitSpeechFXEvents, 70, 155, 1)          /* t 55, Data_Combat.h */                           \
    X(UnitToUnitAndRiziruGear, 73, 155, 1)     /* t 56, Data_Combat.h */                           \
    X(UnitToWarPartyEffectiveness, 74, 230, 1) /* t 57, Data_Combat.h */                           \
    X(Upgrades, 75, 60, 0)                     /* t 58, Data_Economy.h */                          \
    X(UVAs, 76, 1072, 1)                       /* t 59, Data_Graphics.h */                         \
    X(WeaponEffects, 77, 17, 1)                /* t 60, Data_Combat.h */                           \
    X(WeaponImpact, 78, 17, 0)                 /* t 61, Data_Combat.h */                           \
    X(Weapons, 79, 194, 1)                     /* t 62, Data_Combat.h */                           \
    X(WeaponSFX, 80, 17, 0)                    /* t 63, Data_Combat.h */                           \
    X(WorldVariables, 81, 1, 1)                /* t 64, Data_Economy.h */

enum DatTable : int32_t {
#define KAIDOMAR_DAT_ENUM(Name, Position, Capacity, Lookup) kDat_##Name,
    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_ENUM)
#undef KAIDOMAR_DAT_ENUM
        kDatTableCount
};
static_assert(kDatTableCount == 65, "the program reads 65 tables");

constexpr uint32_t kDatMinDirectoryEntries = 82;

struct DatTableDesc {
    const char* m_pName; // "Data_" + the name in the list
    uint32_t m_Position; // directory position
    int32_t m_Capacity;  // ids 0 to capacity - 1 are indexed
    int32_t m_HasLookup; // DatLoader has Get<Name>Record and Find<Name>Record
};

inline constexpr DatTableDesc kDatTables[kDatTableCount] = {
#define KAIDOMAR_DAT_DESC(Name, Position, Capacity, Lookup)                                        \
    {"Data_" #Name, Position, Capacity, Lookup},
    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_DESC)
#undef KAIDOMAR_DAT_DESC
};
