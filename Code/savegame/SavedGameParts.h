#pragma once
// The managers' parts that the saved game writes with its own code (one file per part), for the
// table of steps.
class K_File;

int SaveStaticObjectsPart(K_File& file);
int LoadStaticObjectsPart(K_File& file);
int SavePlayersPart(K_File& file);
int LoadPlayersPart(K_File& file);
int SaveBuildingsPart(K_File& file);
int LoadBuildingsPart(K_File& file);
int SaveCrypManagerPart(K_File& file);
int LoadCrypManagerPart(K_File& file);
int SaveKeepManagerPart(K_File& file);
int LoadKeepManagerPart(K_File& file);
int SaveRiziruGearPart(K_File& file);
int LoadRiziruGearPart(K_File& file);
int SaveProjectilesPart(K_File& file);
int LoadProjectilesPart(K_File& file);
int SavePeasantManagerPart(K_File& file);
int LoadPeasantManagerPart(K_File& file);
int SaveSerpentManagerPart(K_File& file);
int LoadSerpentManagerPart(K_File& file);
int SaveUnitsPart(K_File& file);
int LoadUnitsPart(K_File& file);
int SaveObjectsPart(K_File& file);
int LoadObjectsPart(K_File& file);
int SaveMagicAbilitiesPart(K_File& file);
int LoadMagicAbilitiesPart(K_File& file);
int SaveMagicObjectsPart(K_File& file);
int LoadMagicObjectsPart(K_File& file);
int SaveAIPart(K_File& file);
int LoadAIPart(K_File& file);
int SaveVisualObjectsPart(K_File& file);
int LoadVisualObjectsPart(K_File& file);
// The walks of the running level's parts (paths, roadblocks).
int WalkPathsPart(K_File& file);
int WalkRoadblocksPart(K_File& file);
