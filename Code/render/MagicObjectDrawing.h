#pragma once
// The magic objects as the screen shows them: per pool slot a drawn model made from the type's
// model row, lit by the map lights of groups 1, 3 and 6, shaded by the local player's fog, and
// the frame's two passes (the solid objects first; the see-through ones, other players' objects
// fading with the fog and rows drawn blended, after them). One global (gMagicObjectDrawing),
// main thread only. It reads the magic objects and never writes them: the models are display
// state, drawn from the display stream, so a game drawn at any frame rate, or not at all, keeps
// the same simulation.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"
#include "render/SlotDrawing.h"

#include <cstdint>
#include <memory>
#include <vector>

class DatLoader;
class MagicObject;
class ModelInstance;
class ModelSystem;
struct Data_MagicObjects;

// What the local view knows. The frame installs the game's; unset, there is no local player,
// every owner counts as allied and the fog shows everything.
class MagicObjectDrawSight {
public:
    virtual ~MagicObjectDrawSight() = default;
    virtual int GetLocalPlayer() { return -1; }
    virtual int AreAllies(int /*owner*/, int /*local*/) { return 1; }
    virtual float GetLitShade(float, float) { return 1.0f; } // the fog's tint at a point, 0..1
    virtual float GetShade(float, float) { return 1.0f; }    // the displayed fog shade, 0..1
    // The view volume's test (the rasterizer's, when it runs).
    virtual int IsSphereInView(const K_Vector3& centre, float radius);
};

// 1 for an object of an allied owner; else the displayed fog shade, at most the type's greatest
// alpha; held to 0..1.
float MagicObjectDrawAlpha(int allied, float shade, float greatest);
// The type's greatest alpha for other players' objects (the row's word at byte 96 is a float);
// 0 for a value that is not finite.
float MagicObjectGreatestAlpha(const Data_MagicObjects& row);
// The fog shade a model is drawn with (its vertices' specular alpha): the lit shade held to
// 0..1, 1 for a value that is not finite.
float MagicObjectFogShade(float litShade);
// The see-through pass: an alpha below 1, or a model row drawn blended.
int MagicObjectNeedsLateDraw(float alpha, int blendedRow);

// A model instance of a Data_Models row at a detail, from the archives (null: the model
// system's folder), its first animation playing, drawing from the display stream and firing no
// events; null for a row that is missing or a model that does not load.
std::unique_ptr<ModelInstance> MakeDisplayRowModel(ModelSystem* pModels,
                                                   const K_List<K_ArchiveNode*>* pArchives,
                                                   const DatLoader* pData, int32_t row,
                                                   int level, uint32_t now);

struct MagicObjectDrawState {
    std::unique_ptr<ModelInstance> m_pModel;
    uint32_t m_Handle = 0;     // the object the state was made for (0: none)
    int32_t m_ModelRow = -1;   // the row the model was made from
    int m_Tried = 0;           // the row was tried (a model that does not load is not tried again)
    int m_BlendedRow = 0;      // the model row asks for the blended pass
    float m_Alpha = 1.0f;

    void ForgetModel(); // made again at the drawing's detail on its next frame
};

struct MagicObjectDrawCounts {
    uint32_t m_Opaque = 0;   // drawn in the first pass
    uint32_t m_Deferred = 0; // drawn in the see-through pass
};

extern template class SlotDrawing<MagicObject, MagicObjectDrawState, MagicObjectDrawSight, MagicObjectDrawCounts>;

class MagicObjectDrawing : public SlotDrawing<MagicObject, MagicObjectDrawState,
                                              MagicObjectDrawSight, MagicObjectDrawCounts> {
public:
    MagicObjectDrawing();

    // The frame's passes, in this order: the objects in view posed at the frame time, the solid
    // ones drawn and the others kept for the see-through pass.
    void DrawMagicObjects(uint32_t frameTime);
    void DrawDeferredMagicObjects();

private:
    int PrepareModel(MagicObjectDrawState& state, MagicObject* pObject, uint32_t frameTime);
    void DrawObject(MagicObject* pObject, MagicObjectDrawState& state, int late);

    uint32_t m_FrameTime = 0;
};

extern MagicObjectDrawing gMagicObjectDrawing;
