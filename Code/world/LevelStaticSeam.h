#pragma once
// The loaded level behind the level seam: the static objects' manager takes the level map's five
// static placement lists in their stored form, each freed once its pass has walked it, and the
// objects it creates find their names in the level's name table. The game installs it before
// the static objects are created; the other answers stay the empty world's.
#include "world/WorldSeams.h"

class LevelMap;

class LevelStaticSeam : public LevelSeam {
public:
    ~LevelStaticSeam() override;
    void SetLevelMap(LevelMap* pMap);

    const uint8_t* GetStaticPlacements(int list, uint32_t& count) override;
    void ReleaseStaticPlacements(int list) override; // frees the level's list too
    void GetObjectName(int32_t index, K_String& name) override;
    // Named placed objects go to the sink the game installs (the level scripts' name table).
    void AddNamedObject(const K_String& name, WorldObject* pObject) override;
    // In every category with a grid and sectors; the static objects that still block movement
    // keep the cells nearer them.
    void OpenCellsLeftBy(WorldObject* pStaticObject) override;

private:
    void FreeRecords();
    LevelMap* m_pMap = nullptr;
    uint8_t* m_pRecords = nullptr; // the list last handed out, encoded
};

// Puts the level map's static placement lists behind the level seam (null: the empty world's).
void InstallLevelStatics(LevelMap* pMap);
// Where the level's named objects are reported, by name and handle (null: nowhere).
void SetLevelNamedObjectSink(void (*sink)(const K_String& name, uint32_t handle));
