#pragma once
// The boulders' models as the game loads them, no other world model: the level's trees need
// textures, which a game without the rasterizer cannot load, so the tests play without them (a
// tree's model gives it its box, which the game reads).
#include "database/DatLoader.h"
#include "render/ObjectPresentation.h"
#include "world/GameGlobals.h"
#include "world/Object.h"

namespace skirmish_test {

class BoulderModels : public ModelSystemSeam {
public:
    ModelInstance* LoadModel(const K_String& name) override {
        for (int32_t type : {kObjectTypeBoulder41, kObjectTypeBoulder42, kObjectTypeBoulder49}) {
            const Data_Objects* pRow = gDatLoader.FindObjectsRecord(type);
            const Data_Models* pModel = pRow ? gDatLoader.FindModelsRecord(pRow->m_Model) : nullptr;
            if (pModel && pModel->m_Name == name) return ModelSystemSeam::LoadModel(name);
        }
        return nullptr;
    }
};

} // namespace skirmish_test
