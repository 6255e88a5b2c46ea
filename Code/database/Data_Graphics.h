#pragma once
// Row layouts of the model, texture and effect tables of "Kaidomar.Dat": the asset names the
// presentation loads, and the settings of beams, ground decals, player colours and detail levels.
// Fields stand in stored order, which level scripts rely on; "Open" fields are carried exactly as
// read. Id fields hold -1 for none.
#include "database/DataTable.h"

#include <cstdint>

// Data_Models: ids 0 to 451; units, buildings, objects and static objects name their model by this
// id.
struct Data_Models {
    int32_t m_Id; // model id
    K_String m_Open2;
    K_String m_Name;     // handed to the model system, which loads it at the current detail level
    uint8_t m_Collision; // collision flag, returned by a model query of world and static objects
    float m_Open5;       // added to a height when the model is placed
    int32_t m_Open6;     // flag tested when units, building images and magic objects are drawn

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.String("Name", m_Name);
        v.Byte("Collision", m_Collision);
        v.Float("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
    }
};

// Data_Textures: ids 0 to 1110, every one present; names are sorted at start-up and found by binary
// search.
struct Data_Textures {
    int32_t m_Id; // texture id
    K_String m_Name;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
    }
};

// Data_TerrainTextures: ids 0 to 824, every one present; found under the terrain set's "_Medium\"
// folder.
struct Data_TerrainTextures {
    int32_t m_Id; // terrain texture id
    K_String m_Name;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
    }
};

// Data_UVAs: UV animations, ids 0 to 1071, every one present; names sorted at start-up.
struct Data_UVAs {
    int32_t m_Id; // UV animation id
    K_String m_Name;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
    }
};

// Data_Materials: ids 0 to 223.
struct Data_Materials {
    int32_t m_Id;        // material id
    K_String m_Folder;   // folder under "Textures\" that holds the material's texture
    K_String m_FileName; // texture file name in that folder

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Folder", m_Folder);
        v.String("FileName", m_FileName);
    }
};

// Data_Effects: ids 0 to 637.
struct Data_Effects {
    int32_t m_Id; // effect id
    K_String m_Open2;
    // effect file in the "\Effects\" folder; empty: the row has no effect file
    K_String m_FileName;
    // copied into the loaded effect
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_Open7; // copied into the loaded effect
    int32_t m_Open8;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.String("FileName", m_FileName);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
    }
};

// Data_Beams: ids 0 to 23, every one present; the beam pool copies them into its beam types.
struct Data_Beams {
    int32_t m_Id; // beam type id
    int32_t m_Open2;
    K_String m_Open3;
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    // copied into the beam type table
    int32_t m_Open7;
    int32_t m_Open8;
    // copied into the beam type table
    float m_Open9;
    float m_Open10;
    float m_Open11;
    float m_Open12;
    float m_Open13;
    float m_Open14;
    float m_Open15;
    float m_Open16;
    float m_Open17;
    float m_Open18;
    float m_Open19;
    float m_Open20;
    float m_Open21;
    float m_Open22;
    float m_Open23;
    float m_Open24;
    float m_Open25;
    float m_Open26;
    float m_Open27;
    float m_Open28;
    // copied into the beam type table
    int32_t m_Open29;
    int32_t m_Open30;
    int32_t m_Open31;
    float m_Open32; // copied into the beam type table

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.String("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
        v.Float("Open9", m_Open9);
        v.Float("Open10", m_Open10);
        v.Float("Open11", m_Open11);
        v.Float("Open12", m_Open12);
        v.Float("Open13", m_Open13);
        v.Float("Open14", m_Open14);
        v.Float("Open15", m_Open15);
        v.Float("Open16", m_Open16);
        v.Float("Open17", m_Open17);
        v.Float("Open18", m_Open18);
        v.Float("Open19", m_Open19);
        v.Float("Open20", m_Open20);
        v.Float("Open21", m_Open21);
        v.Float("Open22", m_Open22);
        v.Float("Open23", m_Open23);
        v.Float("Open24", m_Open24);
        v.Float("Open25", m_Open25);
        v.Float("Open26", m_Open26);
        v.Float("Open27", m_Open27);
        v.Float("Open28", m_Open28);
        v.Int32("Open29", m_Open29);
        v.Int32("Open30", m_Open30);
        v.Int32("Open31", m_Open31);
        v.Float("Open32", m_Open32);
    }
};

// Data_Decals: ids 0 to 10.
struct Data_Decals {
    int32_t m_Id;       // decal type id
    int32_t m_Material; // Data_Materials id
    float m_Extent[4];  // four extents
    // one amount in -value/2..+value/2 added to all four extents (none below 0)
    float m_SizeVariation;
    float m_Open8;             // seconds, kept in milliseconds
    float m_Open9;             // seconds, kept in milliseconds
    float m_Opacity;           // 0 to 1
    float m_OpacityVariation;  // -value/2..+value/2, result clamped to 0..1
    float m_Open12;            // seconds, kept in milliseconds
    float m_Open13;            // seconds, scaled by Data_GameLOD DecalTimeFactor13
    float m_Open14;            // seconds, scaled by Data_GameLOD DecalTimeFactor14
    float m_Open14Variation;   // random variation of Open14
    float m_Rotation;          // used when RotationFromPlacer is zero
    float m_RotationVariation; // times a random value in -0.5..0.5
    // non-zero: rotation from the direction of the object that places it
    int32_t m_RotationFromPlacer;
    float m_Open19;             // kept by the decal
    int32_t m_Open20;           // compared with a game option when a decal is created
    int32_t m_DetailThreshold;  // created only when the decal setting is at least this value
    int32_t m_AllowedOverWater; // zero: a decal placed over water is switched off

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Material", m_Material);
        v.Floats("Extent", m_Extent);
        v.Float("SizeVariation", m_SizeVariation);
        v.Float("Open8", m_Open8);
        v.Float("Open9", m_Open9);
        v.Float("Opacity", m_Opacity);
        v.Float("OpacityVariation", m_OpacityVariation);
        v.Float("Open12", m_Open12);
        v.Float("Open13", m_Open13);
        v.Float("Open14", m_Open14);
        v.Float("Open14Variation", m_Open14Variation);
        v.Float("Rotation", m_Rotation);
        v.Float("RotationVariation", m_RotationVariation);
        v.Int32("RotationFromPlacer", m_RotationFromPlacer);
        v.Float("Open19", m_Open19);
        v.Int32("Open20", m_Open20);
        v.Int32("DetailThreshold", m_DetailThreshold);
        v.Int32("AllowedOverWater", m_AllowedOverWater);
    }
};

// Data_TeamColors: ids 0 to 7, the 8 player colours, every one present.
struct Data_TeamColors {
    int32_t m_Id; // player colour index 0 to 7
    float m_Red;  // 0 to 1
    float m_Green;
    float m_Blue;
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_Open7;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Float("Red", m_Red);
        v.Float("Green", m_Green);
        v.Float("Blue", m_Blue);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
    }
};

// Data_GameLOD: detail levels 0 to 4.
struct Data_GameLOD {
    int32_t m_Id; // detail level
    K_String m_Open2;
    int32_t m_NameText; // text id of the level's name in the front-end text table
    int32_t m_DecalLimit;
    int32_t m_ParticleLimit;
    int32_t m_Open6;
    int32_t m_ModelDetail;
    float m_DecalTimeFactor14; // factor on Data_Decals Open14 at this level
    float m_DecalTimeFactor13; // factor on Data_Decals Open13 at this level
    int32_t m_SoundChannels;   // default number of sound-effect channels
    int32_t m_MapSounds;       // default of the map-sounds flag

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("NameText", m_NameText);
        v.Int32("DecalLimit", m_DecalLimit);
        v.Int32("ParticleLimit", m_ParticleLimit);
        v.Int32("Open6", m_Open6);
        v.Int32("ModelDetail", m_ModelDetail);
        v.Float("DecalTimeFactor14", m_DecalTimeFactor14);
        v.Float("DecalTimeFactor13", m_DecalTimeFactor13);
        v.Int32("SoundChannels", m_SoundChannels);
        v.Int32("MapSounds", m_MapSounds);
    }
};

// Data_MAXJointProperties: ids 0 to 18; no game code reads its rows.
struct Data_MAXJointProperties {
    int32_t m_Id;
    K_String m_Open2;
    K_String m_Open3;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.String("Open3", m_Open3);
    }
};

// Data_MAXTriangleProperties: ids 0 to 9; no game code reads its rows.
struct Data_MAXTriangleProperties {
    int32_t m_Id;
    K_String m_Open2;
    K_String m_Open3;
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
