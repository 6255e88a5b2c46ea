// The visual objects' part of a saved game, laid out in VisualObjectsSavedPart.h.
//
// This build keeps no remembered images of world and static objects (they are drawn from the
// objects themselves): it writes no images and two empty bit arrays, and a load walks and checks
// every stored image and drops it.
#include "k_standard/K_File.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/VisualObjectsSavedPart.h"

int SaveVisualObjectsPart(K_File& file) {
    const visual_objects_io::VisualObjectsSavedPart part;
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadVisualObjectsPart(K_File& file) {
    visual_objects_io::VisualObjectsSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}
