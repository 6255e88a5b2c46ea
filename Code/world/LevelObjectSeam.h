#pragma once
// The loaded level's object placement lists behind the object seam: the object manager's three
// placement passes (paired objects, placed objects, spawners) take the level map's records in
// their stored form, and each pass frees the list it walked. The game installs it once the level
// is loaded; every other answer of the seam stays the empty world's.
#include "world/WorldSeams.h"

class LevelMap;

class LevelObjectSeam : public ObjectSeam {
public:
    ~LevelObjectSeam() override;
    void SetLevelMap(LevelMap* pMap);

    const uint8_t* GetObjectPlacements(int list, uint32_t& count) override;
    void ReleaseObjectPlacements(int list) override; // frees the level's list too

private:
    void FreeRecords();
    LevelMap* m_pMap = nullptr;
    uint8_t* m_pRecords = nullptr; // the list last handed out, encoded
};

// Puts the level map's placement lists behind gObjectSeam (null: the empty world's seam).
void InstallLevelObjects(LevelMap* pMap);
