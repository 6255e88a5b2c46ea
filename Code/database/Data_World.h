#pragma once
// Row layouts of the world, climate and campaign tables of "Kaidomar.Dat": object and
// static-object types, ambient wildlife and forest alerts, climate and precipitation, tile sets
// and the campaign's provinces. Fields stand in stored order, which level scripts rely on;
// "Open" fields are carried exactly as read. Id fields hold -1 for none.
#include "database/DataTable.h"

#include <cstdint>

// Data_Objects: ids 0 to 61 (fixed types: 6 spawner, 41, 42, 49 boulders, 50 and 55 dropped water
// and rice loads, 56 rice field). The six damage multipliers stand in the order damage kind 1, 5,
// 0, 3, 2, 4, as in Data_Buildings.
struct Data_Objects {
    int32_t m_Id; // object type id
    K_String m_Open2;
    int32_t m_Model; // Data_Models id (-1 = none)
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    // whole units: rice of a field or load, water of a load, hit points of a boulder
    int32_t m_MaxAmount;
    int32_t m_Open8;
    int32_t m_Open9;
    int32_t m_HasOwnModel; // non-zero: the type has a model of its own, created on first use
    int32_t m_Open11;
    int32_t m_Lifetime; // seconds (dropped loads)
    float m_DamageMultiplierKind1;
    float m_DamageMultiplierKind5;
    float m_DamageMultiplierKind0;
    float m_DamageMultiplierKind3;
    float m_DamageMultiplierKind2;
    float m_DamageMultiplierKind4;
    int32_t m_ImpactCategory; // 0 to 3, as Data_Units ImpactCategory
    int32_t m_Open20;
    int32_t m_Open21;
    int32_t m_Open22;
    int32_t m_Open23; // compared by the object queries of the in-game interface
    int32_t m_Open24;
    int32_t m_Open25;
    int32_t m_Open26;
    int32_t m_Open27;
    int32_t m_Open28;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Model", m_Model);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("MaxAmount", m_MaxAmount);
        v.Int32("Open8", m_Open8);
        v.Int32("Open9", m_Open9);
        v.Int32("HasOwnModel", m_HasOwnModel);
        v.Int32("Open11", m_Open11);
        v.Int32("Lifetime", m_Lifetime);
        v.Float("DamageMultiplierKind1", m_DamageMultiplierKind1);
        v.Float("DamageMultiplierKind5", m_DamageMultiplierKind5);
        v.Float("DamageMultiplierKind0", m_DamageMultiplierKind0);
        v.Float("DamageMultiplierKind3", m_DamageMultiplierKind3);
        v.Float("DamageMultiplierKind2", m_DamageMultiplierKind2);
        v.Float("DamageMultiplierKind4", m_DamageMultiplierKind4);
        v.Int32("ImpactCategory", m_ImpactCategory);
        v.Int32("Open20", m_Open20);
        v.Int32("Open21", m_Open21);
        v.Int32("Open22", m_Open22);
        v.Int32("Open23", m_Open23);
        v.Int32("Open24", m_Open24);
        v.Int32("Open25", m_Open25);
        v.Int32("Open26", m_Open26);
        v.Int32("Open27", m_Open27);
        v.Int32("Open28", m_Open28);
    }
};

// Data_StaticObjects: ids 0 to 82 (fixed types: 61, 66 and 70 indestructible, 66 the spawn point).
struct Data_StaticObjects {
    int32_t m_Id; // static object type id
    K_String m_Open2;
    int32_t m_Model; // Data_Models id
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_MaxHitPoints; // whole units
    float m_BurnRate;       // factor on the hit points while it burns (value x 65536 in 16.16)
    int32_t m_Open9;
    int32_t m_HasModel;    // non-zero: the type has a model
    int32_t m_SharedModel; // non-zero: all static objects of the type share one model
    float m_DamageMultiplierKind1;
    float m_DamageMultiplierKind5;
    float m_DamageMultiplierKind0;
    float m_DamageMultiplierKind3;
    float m_DamageMultiplierKind2;
    float m_DamageMultiplierKind4;
    int32_t m_MaterialClass; // what a projectile does on hitting it (its impact row 0..3)
    int32_t m_Open19;
    int32_t m_Forest;       // part of a forest
    int32_t m_Destructible; // damage changes its hit points
    int32_t m_UseModelHitBoxes; // non-zero: shots meet the model's hit boxes, not the plain box
    int32_t m_DeflectAngle;     // degrees a deflectable shot is turned aside (0 or less: none)
    int32_t m_DeflectEffect;    // effect played where a shot is turned aside (-1 none)
    int32_t m_DeflectSound;     // sound played there (-1 none)
    int32_t m_Animated;
    int32_t m_DrawLate; // drawn after the other scenery

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Model", m_Model);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("MaxHitPoints", m_MaxHitPoints);
        v.Float("BurnRate", m_BurnRate);
        v.Int32("Open9", m_Open9);
        v.Int32("HasModel", m_HasModel);
        v.Int32("SharedModel", m_SharedModel);
        v.Float("DamageMultiplierKind1", m_DamageMultiplierKind1);
        v.Float("DamageMultiplierKind5", m_DamageMultiplierKind5);
        v.Float("DamageMultiplierKind0", m_DamageMultiplierKind0);
        v.Float("DamageMultiplierKind3", m_DamageMultiplierKind3);
        v.Float("DamageMultiplierKind2", m_DamageMultiplierKind2);
        v.Float("DamageMultiplierKind4", m_DamageMultiplierKind4);
        v.Int32("MaterialClass", m_MaterialClass);
        v.Int32("Open19", m_Open19);
        v.Int32("Forest", m_Forest);
        v.Int32("Destructible", m_Destructible);
        v.Int32("UseModelHitBoxes", m_UseModelHitBoxes);
        v.Int32("DeflectAngle", m_DeflectAngle);
        v.Int32("DeflectEffect", m_DeflectEffect);
        v.Int32("DeflectSound", m_DeflectSound);
        v.Int32("Animated", m_Animated);
        v.Int32("DrawLate", m_DrawLate);
    }
};

// Data_AmbientLife: ids 0 to 30.
struct Data_AmbientLife {
    int32_t m_Id;       // ambient life id
    int32_t m_UnitType; // Data_Units id of the creature
    int32_t m_Open3;
    // read by the creature behaviour
    int32_t m_Open4;
    int32_t m_Open5;
    float m_Open6;           // read by the creature behaviour
    int32_t m_Open7;         // compared by the unit update
    int32_t m_SpawnInterval; // seconds at map spawners (-1: never spawned there)
    // seconds: each wait is the interval plus -spread..+spread, cut to whole seconds
    int32_t m_SpawnSpread;
    int32_t m_Open10;
    int32_t m_Open11; // copied into a forest-alert spawner
    float m_SpawnHeight;
    float m_Open13; // read when a creature spawns
    int32_t m_Open14;
    int32_t m_Open15; // read by the creature's animation
    int32_t m_Open16;
    int32_t m_Open17; // compared by the unit update
    int32_t m_Open18; // read by the unit movement
    int32_t m_Open19; // read by the unit update

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("UnitType", m_UnitType);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Float("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("SpawnInterval", m_SpawnInterval);
        v.Int32("SpawnSpread", m_SpawnSpread);
        v.Int32("Open10", m_Open10);
        v.Int32("Open11", m_Open11);
        v.Float("SpawnHeight", m_SpawnHeight);
        v.Float("Open13", m_Open13);
        v.Int32("Open14", m_Open14);
        v.Int32("Open15", m_Open15);
        v.Int32("Open16", m_Open16);
        v.Int32("Open17", m_Open17);
        v.Int32("Open18", m_Open18);
        v.Int32("Open19", m_Open19);
    }
};

// Data_ForestAlerts: ids 0 to 3, named by a level's forest-alert placements.
struct Data_ForestAlerts {
    int32_t m_Id; // forest alert id
    K_String m_Open2;
    int32_t m_AmbientSound;   // Data_SoundEvents id
    int32_t m_AlertSound;     // Data_SoundEvents id
    int32_t m_AmbientLife;    // Data_AmbientLife id of the creatures released
    int32_t m_AlertParameter; // copied into the spawner

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("AmbientSound", m_AmbientSound);
        v.Int32("AlertSound", m_AlertSound);
        v.Int32("AmbientLife", m_AmbientLife);
        v.Int32("AlertParameter", m_AlertParameter);
    }
};

// Data_Climates: exactly one row, id 0.
struct Data_Climates {
    int32_t m_Id;            // row id; the program reads row 0
    int32_t m_MinWaterLevel; // of a rice field
    int32_t m_MaxWaterLevel; // of a rice field
    int32_t m_Open4;
    int32_t m_WaterPerGrowthStep;
    int32_t m_Open6;
    // rice fields gain c x int((b - a) x rain fraction / 100) water while it rains
    int32_t m_RainGainA;
    int32_t m_RainGainB;
    int32_t m_RainGainC;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("MinWaterLevel", m_MinWaterLevel);
        v.Int32("MaxWaterLevel", m_MaxWaterLevel);
        v.Int32("Open4", m_Open4);
        v.Int32("WaterPerGrowthStep", m_WaterPerGrowthStep);
        v.Int32("Open6", m_Open6);
        v.Int32("RainGainA", m_RainGainA);
        v.Int32("RainGainB", m_RainGainB);
        v.Int32("RainGainC", m_RainGainC);
    }
};

// Data_Precipitation: ids 0 and 1, one per climate.
struct Data_Precipitation {
    int32_t m_Id; // precipitation id
    K_String m_Open2;
    int32_t m_Open3; // read by the weather
    int32_t m_Open4;
    int32_t m_Open5; // read by the weather
    int32_t m_Open6;
    int32_t m_Open7;
    int32_t m_RainWatersFields;   // non-zero: rain waters the rice fields
    int32_t m_RainChangesGrowth;  // non-zero: rain changes the rice growth factor
    float m_GrowthFactorDry;      // rice growth factor without rain
    float m_GrowthFactorFullRain; // rice growth factor at full rain
    int32_t m_Open12;
    int32_t m_Open13;
    int32_t m_Open14; // read by the weather
    int32_t m_Open15;
    // read by the weather
    float m_Open16;
    float m_Open17;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("RainWatersFields", m_RainWatersFields);
        v.Int32("RainChangesGrowth", m_RainChangesGrowth);
        v.Float("GrowthFactorDry", m_GrowthFactorDry);
        v.Float("GrowthFactorFullRain", m_GrowthFactorFullRain);
        v.Int32("Open12", m_Open12);
        v.Int32("Open13", m_Open13);
        v.Int32("Open14", m_Open14);
        v.Int32("Open15", m_Open15);
        v.Float("Open16", m_Open16);
        v.Float("Open17", m_Open17);
    }
};

// Data_TileSet: ids 0 to 4.
struct Data_TileSet {
    int32_t m_Id; // tile set id
    // handed to every building's model when set up on a level of this tile set (-1 = none)
    int32_t m_Open2;
    int32_t m_Open3;
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
    }
};

// Data_Provinces: the campaign overmap's provinces, ids 0 to 46.
struct Data_Provinces {
    int32_t m_Id; // province id
    K_String m_Open2;
    K_String m_Open3;
    // copied into the overmap's province table
    int32_t m_Open4;
    int32_t m_Open5;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.String("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
    }
};
