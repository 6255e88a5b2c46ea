#pragma once
// An animated model shown in a screen's 3-D pass, placed in the frame of the interface camera
// (x to the right, y away from the viewer, z up; see UiView) and loaded through the interface
// model system. Its hit boxes are the model's attach points of kind 2, carried into the world
// with the model. The element of the 3-D model control and model button.
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelInstance.h"

#include <cstdint>

class ModelSystem;
class ViewFrustum;
struct UiView;

// The world point of a camera-frame position: eye + x right + y forward + z up.
K_Vector3 UiViewPoint(const UiView& view, const K_Vector3& position);

class UiModel {
public:
    static constexpr int kHitBoxKind = 2;

    UiModel() = default;
    UiModel(const UiModel&) = delete;
    UiModel& operator=(const UiModel&) = delete;

    // Nothing without a model system, with an empty name or level -1. A relative name is looked
    // up in the model system's folder (the current directory is never changed). On success the
    // model's first animation plays from the given time. 1 when a model is loaded.
    int Load(ModelSystem* system, const K_String& name, int level, uint32_t time = 0);
    int HasModel() const { return m_Model.GetDefinition() != nullptr; }
    // Position, rotation, scale, tint and blend flag; the other's model is loaded again by name
    // at level 0, its first animation playing from the current tick count.
    void CopyFrom(const UiModel& other);

    void Draw(uint32_t time);
    // The world matrix: scale, then the camera's rotation times the element's, then the
    // position's world point. Unscaled leaves the scale out.
    K_Matrix GetWorldMatrix(const UiView& view, int scaled = 1) const;

    int GetHitBoxCount() const;
    // Hit box i in the world, 0 without it.
    int GetHitBox(int i, K_OrientedBox& out) const;
    K_OrientedBox GetBoxTransform(const K_OrientedBox& box) const;
    // The first hit box the ray hits, in attach-point order.
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3* hit) const;
    // 1 when every hit box is in the frustum; 0 when one is not or there is none.
    int IsInFrustum(const ViewFrustum& frustum) const;
    void DrawHitBoxes(const K_Color& colour) const;

    ModelInstance m_Model;
    K_String m_ModelName;
    K_Vector3 m_Position;
    K_Quaternion m_Rotation;
    K_Vector3 m_Scale{1.0f, 1.0f, 1.0f};
    K_Color m_Tint{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_Blend = 1;
    uint32_t m_AlphaTest = 1;
    float m_AlphaRef = 0.01f;
    uint32_t m_ApplyTint = 1;
};
