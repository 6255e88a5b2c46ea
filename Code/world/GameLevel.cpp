#include "world/GameLevel.h"

#include "world/LevelMap.h"

// Constructs the one level map on the first call and returns that same object afterwards.
LevelMap& GetGameLevelMap() {
    static LevelMap s_LevelMap;
    return s_LevelMap;
}
