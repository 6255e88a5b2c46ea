#pragma once
// The base of every control on a screen: what all controls share (name, layout id, place, size,
// depth, rotation, colours, state flags, tooltip and tab numbers, layer, texts by id, four timed
// animations) and the virtual operations through which the screen and the game drive a control
// without knowing its type. Owned by the screen's per-type lists.
#include "k_standard/K_Color.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class K_TextTable;
class ViewFrustum;
struct LayoutRecord;

// A ray as the 3-D controls take it: an origin followed by a direction.
struct ScreenRay {
    K_Vector3 origin;
    K_Vector3 direction;
};

class ScreenControl {
public:
    static constexpr uint32_t kShown = 0x1;       // in a draw list
    static constexpr uint32_t kEnabled = 0x2;     // in the input list
    static constexpr uint32_t kHighlighted = 0x4;
    static constexpr uint32_t kFocused = 0x8;

    // A start tick of 0 means not started: the first step stores the current time there.
    struct TimedVector {
        uint32_t active = 0;
        K_Vector3 start, end;
        uint32_t startTick = 0;
        uint32_t duration = 0; // ms
    };
    struct TimedRotation {
        uint32_t active = 0;
        K_Quaternion start, end;
        uint32_t startTick = 0;
        uint32_t duration = 0;
    };
    struct TimedFade {
        uint32_t active = 0;
        float start = 0.0f, end = 0.0f;
        uint32_t startTick = 0;
        uint32_t duration = 0;
    };

    ScreenControl();
    virtual ~ScreenControl() = default;
    ScreenControl(const ScreenControl&) = delete;
    ScreenControl& operator=(const ScreenControl&) = delete;

    virtual void CopyFrom(const ScreenControl& other);
    virtual int32_t GetType() const { return -1; }
    virtual bool Is3D() const { return false; }
    virtual void UpdateLayout() {}
    virtual void StartAnimations(int) {}
    virtual void Update(uint32_t) {}
    virtual void SetPosition(float, float) {}
    virtual void SetPosition3D(const K_Vector3&) {}
    virtual void SetRotation(const K_Quaternion&) {}
    virtual void SetSize(float, float) {}
    virtual void SetWidth(float w) { SetSize(w, m_Height); }
    virtual void SetHeight(float h) { SetSize(m_Width, h); }
    virtual void SetDepth(float) {}
    virtual void SetColor(const K_Color&) {}
    virtual void SetHighlightColor(const K_Color&) {}
    virtual void SetFocusColor(const K_Color& colour) { m_FocusColor = colour; }
    virtual void HighlightOn() {}
    virtual void HighlightOff() {}
    virtual void SetAlpha(float) {}
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    virtual bool HitTest(float x, float y) const;
    virtual bool IsInsideRect(float left, float top, float right, float bottom) const;
    virtual void DrawFocus();
    virtual void DrawHitBoxes(const K_Color&) {}
    virtual bool IsInFrustum(const ViewFrustum&) const { return false; }
    virtual bool IntersectRay(const ScreenRay&, K_Vector3*) const { return false; }
    virtual bool IsClickable() const { return false; }
    virtual bool IsToggle() const { return false; }
    virtual void Toggle() {}
    virtual void Press() {}
    virtual void Release() {}
    virtual void ShowHoverLook() {}
    virtual void HideHoverLook() {}
    virtual bool IsPressed() const { return false; }
    virtual void SetScale(float, float, float) {}
    virtual void GetScale(float* x, float* y, float* z) const;
    virtual void ResetCaret() {}
    virtual void SetTextById(K_TextTable*) {}
    virtual int SpareQuery() { return 1; }
    virtual void GetWorldPosition(K_Vector3*) const {}
    virtual void CopyFrom3D(const ScreenControl&) {} // the 3-D model controls' own copy

    // Takes the base record that starts at value *pAt of a layout record (name, place, depth,
    // rotation, size, layout id, layer, the three colours through their setters, tooltip id,
    // tab index, hover look, text ids) and moves *pAt past it. 0 when the values there are not
    // a base record.
    int Read(const LayoutRecord& record, size_t* pAt);
    // Empties the texts, then appends the text of every id the table has, in id order.
    void ResolveTexts(K_TextTable* table);
    void AddTextId(uint32_t id);
    void ClearTexts();
    int IsButton() const; // types 1, 13 and 14
    void GiveFocus();     // sets the focus flag and resets the caret

    // Each returns 1 in the step that finishes its animation, else 0. A zero duration finishes
    // at the first step, applying the end.
    int StepMove(uint32_t time);
    int StepRotation(uint32_t time);
    int StepScale(uint32_t time);
    int StepFade(uint32_t time);

    K_String m_Name;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Depth = 0.0001f;
    K_Quaternion m_Rotation;
    K_Color m_Color;
    K_Color m_HighlightColor;
    K_Color m_FocusColor;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    uint32_t m_Flags = 0;
    uint32_t m_LayoutId = 0;
    int32_t m_TooltipId = -1;
    int32_t m_TabIndex = -1;
    uint32_t m_HoverLook = 1;
    uint32_t m_TooltipOn = 1;
    uint32_t m_Layer = 0;
    std::vector<uint32_t> m_TextIds;
    std::vector<K_String> m_Texts;
    TimedVector m_TimedMove;
    TimedRotation m_TimedRotation;
    TimedVector m_TimedScale;
    TimedFade m_TimedFade;
};
