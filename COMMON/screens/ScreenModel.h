#pragma once
// Control type 11: an animated 3-D model fixed in the interface camera's frame (the 3-D menus'
// objects, the overmap's provinces), drawn in the screen's 3-D pass and hit by a pick ray
// against the model's hit boxes. The base's x, y and depth hold the camera-frame position
// (x right, y away from the viewer, z up) and its rotation the model's rotation.
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/UiModel.h"

class ScreenModel : public ScreenControl {
public:
    int32_t GetType() const override { return 11; }
    bool Is3D() const override { return true; }
    void Update(uint32_t time) override;
    void SetPosition3D(const K_Vector3& position) override;
    void SetRotation(const K_Quaternion& rotation) override;
    void SetColor(const K_Color& colour) override;
    void SetHighlightColor(const K_Color& colour) override;
    void HighlightOn() override;
    void HighlightOff() override;
    void SetAlpha(float alpha) override;
    bool HitTest(float x, float y) const override;
    void DrawHitBoxes(const K_Color& colour) override;
    bool IsInFrustum(const ViewFrustum& frustum) const override;
    bool IntersectRay(const ScreenRay& ray, K_Vector3* hit) const override;
    void ShowHoverLook() override;
    void HideHoverLook() override;
    void SetScale(float x, float y, float z) override;
    void GetScale(float* x, float* y, float* z) const override;
    int SpareQuery() override { return 0; }
    void GetWorldPosition(K_Vector3* out) const override;
    void CopyFrom3D(const ScreenControl& other) override;

    // The type's part of a layout record (scale, blend flag, model name), then the base
    // record's position and rotation applied. 0 when the values are not that part; a model
    // that does not load leaves the control without one.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);
    // The position of a bone of the model, in the model's space; 0 without it.
    int GetBonePosition(int bone, K_Vector3* out) const;
    K_Quaternion GetBoneRotation(int bone) const;

    UiModel m_Element;
    K_Vector3 m_Scale{1.0f, 1.0f, 1.0f};

protected:
    const K_Color& LookColor() const { return (m_Flags & kHighlighted) ? m_HighlightColor : m_Color; }
};

// What the 3-D label and the effect control read of the model control they follow.
struct FollowedModel {
    K_Vector3 position;   // the control's camera-frame position
    K_Quaternion rotation; // the control's rotation
    K_Vector3 scale;
    K_Vector3 bone;        // the bone's position in the model's space
    K_Quaternion boneRotation;
};
// 0 unless the control is a model control (type 11 or 14) with that bone.
int ReadFollowedModel(const ScreenControl* control, int bone, FollowedModel* out);
// The bone's index in a model control's model; -1 when the control is not one or lacks it.
int FindModelBone(const ScreenControl* control, const K_String& name);
