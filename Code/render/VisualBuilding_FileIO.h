#pragma once
// The visual buildings' part of a saved game: the remembered copies of the buildings, each with
// the handle of its building (-1 once the building is gone), so that a loaded game shows what
// the player last saw. The frame installs it as the saved game's visual-buildings step.
class K_File;

int SaveVisualBuildings(K_File& file);
int LoadVisualBuildings(K_File& file); // reads record versions 100 and 101; checks before changing
