#pragma once
// A level's readable source: a folder holding level.txt (one field a line, records as
// "kind key=value ..." lines) and the grids it names (terrain fields, thumbnail, pathing bits and
// grids, sector-map bytes). The writer puts every stored field there, so that reading the folder
// back gives the same source; the reader also derives what a person leaves to the tool:
//   grid derive MIN_NORMAL_Z land|water   a passability grid from the terrain's slopes and water
//     ... statics TYPE,TYPE.. HALF        the cells under the level's static objects of those
//                                         types (each cell a square of half-size HALF, world
//                                         units, round one overlaps) left out of the entry's
//                                         derived sectors, the grid keeping the ground's answer
//                                         (the game opens them when the object is felled); an
//                                         entry without derived sectors blocks them in its grid
//   sectors derive                        a sector map from the entry's passability grid
// A camera path's splines follow its line, each with every stored value:
//   cameraSpline position mode=0 time=1000 length=50 arcMode=1 tables=1
//   cameraTable V0 V1 ... V99                (one per pair of keys, when tables is not 0)
//   cameraKey pos=X,Y,Z arc=A cr=.. out=.. in=.. tcb=T,C,B
//   cameraSpline rotation mode=0 time=1000
//   cameraKey rot=W,X,Y,Z vector=A,B,C,D cr=.. out=.. in=.. tcb=T,C,B
//   cameraSpline target ...                  (as the position spline)
// A block's presence word (the game takes any word but 0 as present) is written only when it is
// not 1, after its line's words: "array units 2", "pathing present 2", "bits FILE 2", "terrain 2",
// "textureSetWord 2"; old pathing counts above the entries listed as "oldGridCount N" and the like.
// Texts are UTF-8; a backslash starts an escape (\\, \uXXXX), used for units that do not stand as
// themselves (control characters, unpaired surrogates, spaces at either end).
#include "formats/LevelWriter.h"

#include <string>

// Writes folder/level.txt and its grid files (the folder is created). A pathing entry whose
// sector map is the one derived from its grid is written as "sectors derive".
bool WriteLevelText(const LevelSource& source, const std::string& folder, std::string& error);

// Reads what WriteLevelText writes, or a person's edit of it. On failure error names the file,
// the line and what is wrong.
bool ReadLevelText(const std::string& folder, LevelSource& source, std::string& error);
