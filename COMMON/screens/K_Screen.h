#pragma once
// One loaded screen layout: the controls of a menu, dialog or panel read from a .ksr file, the
// lists that decide what is drawn (2-D and 3-D draw lists, in the order controls were shown) and
// what takes input (the input list, in the order controls were enabled), focus and hover, the
// controls' timed animations, the effect controls' particle systems and the screen's callbacks.
// Game code reaches controls through handles (nodes of the all-controls list); the screen layers
// update and draw the screen every frame. Main thread only.
//
// The control types themselves and the tooltip element come in through one seam,
// ScreenControlTypes, which does nothing until they are built:
//   - making a control of a type and reading its type record (a layout holding a type that is
//     not built is refused, naming it), the texts a type takes after loading;
//   - linking the 3-D label and effect controls to the model control they name;
//   - the per-type steps of the input handling (ScreenInputStep);
//   - the effect controls' start and stop;
//   - the tooltip element: making and reading one, start, step and hide.
#include "effects/ParticleSystemPool.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "k_standard/K_Vector.h"
#include "screens/ScreenControl.h"

#include <cstdint>

class K_Screen;
struct LayoutFile;
struct LayoutRecord;

using ScreenControlHandle = K_List<ScreenControl*>::Node*;

// A screen element shown for a hovered control (the tooltip). States: 0 idle, 1 waiting for its
// delay, 2 fading in, 3 fading out, 4 shown.
class ScreenElement {
public:
    virtual ~ScreenElement() = default;
    virtual void Start(ScreenControl* owner) { (void)owner; } // takes the owner's texts too
    virtual int Step(uint32_t time) { (void)time; return 0; } // 1 when it just became visible
    virtual uint32_t GetState() const { return 0; }
    virtual void FadeOut() {} // from the mirrored point of a fade-in that is running
    virtual void UpdateLayout() {}

    int32_t m_Id = 0;
};

// The steps of the input handling that belong to one control type.
enum class ScreenInputStep : uint32_t {
    MouseDown,   // edit box, slider, list box, combo box, type 7
    MouseUp,     // edit box, list box, slider, combo box
    DoubleClick, // edit box, type 7
    Click,       // item list
    Drag,        // edit box, combo box, list box, slider
    Wheel,       // list box, combo box (value = notches)
    Character,   // edit box (value = the UTF-16 unit)
    Backspace,
    Delete,
    Home,
    End,
    Insert,
    Enter, // combo box
    Flip,  // type 7: its value flipped by Enter
    Left,
    Right,
    Up,
    Down,
    Cut,
    Copy,
    Paste,
    SelectAll,
};
// What a step reports back.
enum : uint32_t {
    kStepHandled = 0x1,    // the control took the key (else the arrows move the focus)
    kStepChanged = 0x2,    // its value, text or selection changed
    kStepOnScrollBar = 0x4, // a list box click or double-click fell on a scroll bar
    kStepOpen = 0x8,       // a combo box's drop-down is open after the step
};

// What the type readers are given besides the record.
struct ScreenLoadContext {
    K_Screen* m_pScreen = nullptr;
    K_String m_Folder; // the layout's folder, ending in a backslash (or empty)
    uint32_t m_Version = 0;
    K_TextTable* m_pTextTable = nullptr;
};

class ScreenControlTypes {
public:
    virtual ~ScreenControlTypes() = default;
    // A new empty control of the type, or null while the type is not built.
    virtual ScreenControl* Create(int32_t type) { (void)type; return nullptr; }
    // Reads the type's part of the record, which starts at value at (after the base record).
    virtual int ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                           const ScreenLoadContext& context) {
        (void)control, (void)record, (void)at, (void)context;
        return 0;
    }
    // After the texts were resolved: types 1 and 2 take their text id's text, 7 its caption,
    // 13 its text ("Aa" without a table).
    virtual void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) {
        (void)control, (void)context;
    }
    // Types 12 and 13: the name of the model control they follow (null or empty: none), and
    // attaching to it (null target: detached).
    virtual const K_String* GetTargetName(ScreenControl& control) { (void)control; return nullptr; }
    virtual void Attach(ScreenControl& control, ScreenControl* target) { (void)control, (void)target; }
    virtual uint32_t Input(ScreenControl& control, ScreenInputStep step, float x, float y,
                           uint32_t mods, int32_t value) {
        (void)control, (void)step, (void)x, (void)y, (void)mods, (void)value;
        return 0;
    }
    virtual void StartEffect(ScreenControl& control, ParticleSystemPool& pool) {
        (void)control, (void)pool;
    }
    virtual void StopEffect(ScreenControl& control) { (void)control; }
    virtual void ReleaseEffect(ScreenControl& control) { (void)control; }
    virtual ScreenElement* CreateElement() { return nullptr; }
    virtual int ReadElement(ScreenElement& element, const LayoutRecord& record,
                            const ScreenLoadContext& context) {
        (void)element, (void)record, (void)context;
        return 0;
    }
};
// Installs the control types (null: none) and returns the previous ones.
ScreenControlTypes* SetScreenControlTypes(ScreenControlTypes* types);
ScreenControlTypes& GetScreenControlTypes();
// The class name of a control type, for refusals ("ScreenEditBox"); "a control" when unknown.
const char* GetControlTypeName(int32_t type);

// The callbacks, by number.
enum ScreenCallbackId : uint32_t {
    kScreenOnFrame = 0,
    kScreenBeforeDraw,
    kScreenAfterDraw,
    kScreenPushed,
    kScreenPopped,
    kScreenFocusGained,
    kScreenFocusLost,
    kScreenLeftDown,
    kScreenLeftUp,
    kScreenRightDown,
    kScreenRightUp, // 10
    kScreenLeftDoubleClick,
    kScreenRightDoubleClick,
    kScreenMouseMove,
    kScreenClicked,
    kScreenPressed,
    kScreenReleased,
    kScreenEnterDown,
    kScreenEnterUp,
    kScreenEscape,
    kScreenTab, // 20
    kScreenEditWheel,
    kScreenSelectionChanged,
    kScreenListDoubleClick,
    kScreenDropDownClosed,
    kScreenValueChanged,
    kScreenItemListClicked,
    kScreenTooltipShown,
    kScreenTooltipFinished,
    kScreenMoveFinished,
    kScreenRotationFinished, // 30
    kScreenScaleFinished,
    kScreenFadeFinished,
    kScreenCharacter,
    kScreenSliderDragged,
    kScreenWheel,
    kScreenCallbackCount // 36
};

// One callback slot; the member to set is the one of the callback's arguments (see the ids).
union ScreenCallback {
    void (*time)(uint32_t time, K_Screen* screen);                  // 0, 1, 2
    void (*screen)(K_Screen* screen);                               // 3, 4, 17, 18, 19, 20
    void (*control)(ScreenControl* control, K_Screen* screen);      // 5, 6, 14-16, 22-26, 29-32, 34, 35
    void (*pointer)(float x, float y, uint32_t mods, K_Screen* screen); // 7-13
    void (*wheel)(ScreenControl* control, int32_t notches, K_Screen* screen); // 21
    void (*tooltip)(ScreenElement* element, ScreenControl* hovered, K_Screen* screen); // 27, 28
    void (*character)(uint16_t unit, K_Screen* screen);             // 33
};

class K_Screen {
public:
    // The per-type lists, in this order; kListElements holds no controls.
    static constexpr uint32_t kTypeListCount = 14;
    static const int32_t kTypeListTypes[kTypeListCount]; // 0, 1, 7, 2, 3, 4, 5, 8, 9, 10, 11, 13, 14, 12
    static constexpr uint32_t kEffectPoolSize = 64;

    K_Screen();
    ~K_Screen();
    K_Screen(const K_Screen&) = delete;
    K_Screen& operator=(const K_Screen&) = delete;
    // Copies name, flags, tag and controls (new controls of the same types) and links again.
    void CopyFrom(const K_Screen& other);

    // Reads a layout held in memory into this empty screen; path is its file name (the name of
    // the screen; folder and text table resolve against it). 0 refused, reported with the check
    // and its offset; the screen is then cleared.
    int Load(const uint8_t* bytes, uint64_t size, const K_String& path);
    int Load(const LayoutFile& file, const K_String& path);
    void Clear();

    ScreenControl* GetControl(ScreenControlHandle handle) const;
    ScreenControl* FindControl(uint32_t layoutId) const;
    ScreenControlHandle FindControlHandle(uint32_t layoutId, ScreenControl** ppControl = nullptr) const;
    ScreenControlHandle FindHandle(const ScreenControl* control) const;

    void ShowControl(ScreenControlHandle handle);
    void ShowControlObject(ScreenControl* control);
    void ShowAllControls();
    void ShowControlsOfLayer(uint32_t layer);
    void HideControl(ScreenControlHandle handle);
    void HideControlObject(ScreenControl* control);
    void HideAllControls();
    void HideControlsOfLayer(uint32_t layer);
    void EnableControl(ScreenControlHandle handle);
    void EnableControlObject(ScreenControl* control);
    void EnableAllControls();
    void EnableControlsOfLayer(uint32_t layer);
    void DisableControl(ScreenControlHandle handle);
    void DisableControlObject(ScreenControl* control);
    void DisableAllControls();
    void DisableControlsOfLayer(uint32_t layer);
    void HighlightControl(ScreenControlHandle handle);
    void HighlightControlObject(ScreenControl* control);
    void UnhighlightControl(ScreenControlHandle handle);
    void UnhighlightControlObject(ScreenControl* control);
    void UnhighlightAllControls();
    void HideHoverLook(ScreenControlHandle handle);
    void HideHoverLookObject(ScreenControl* control);
    void HideAllHoverLooks();

    // Timed animations: seconds become whole milliseconds; the next step starts the clock.
    void MoveControl(ScreenControlHandle handle, const K_Vector3& from, const K_Vector3& to, float seconds);
    void RotateControl(ScreenControlHandle handle, const K_Quaternion& from, const K_Quaternion& to,
                       float seconds);
    void ScaleControl(ScreenControlHandle handle, const K_Vector3& from, const K_Vector3& to, float seconds);
    void FadeControl(ScreenControlHandle handle, float from, float to, float seconds);
    void FadeControlObject(ScreenControl* control, float from, float to, float seconds);
    void StopControlAnimations(ScreenControlHandle handle);
    void SetAlpha(float alpha);

    // Effect controls (type 12); other types are ignored.
    void StartEffectControl(ScreenControlHandle handle);
    void StartEffectControlObject(ScreenControl* control);
    void StartAllEffects();
    void StopEffectControl(ScreenControlHandle handle);
    void StopAllEffects();
    // Every effect's system goes back to the pool with its live particles: nothing of the
    // screen's effects is drawn from the next frame on (a stop lets them drift on for seconds).
    void ClearAllEffects();

    ScreenElement* FindElement(int32_t id) const;
    // The draw pass: all 0 draws the shown controls, 1 every control.
    void Update(uint32_t time, int all);
    void CheckResolution();
    void ApplyTextTable();
    void LinkNamedControls();

    // Input (the screen layer forwards these to its top screen); x and y are screen fractions.
    void OnLeftDown(float x, float y, uint32_t mods);
    void OnLeftUp(float x, float y, uint32_t mods);
    void OnLeftDoubleClick(float x, float y, uint32_t mods);
    void OnRightDown(float x, float y, uint32_t mods);
    void OnRightUp(float x, float y, uint32_t mods);
    void OnRightDoubleClick(float x, float y, uint32_t mods);
    void OnMouseMove(float x, float y, uint32_t mods);
    void OnWheel(int32_t notches);
    void OnCharacter(uint16_t unit);
    void OnBackspace(uint32_t mods = 0); // mods: Ctrl takes a word
    void OnDelete(uint32_t mods = 0);
    void OnHome(uint32_t mods);
    void OnEnd(uint32_t mods);
    void OnInsert(uint32_t mods);
    void OnEnterDown(uint32_t mods);
    void OnEnterUp();
    void OnEscape();
    void OnTab(uint32_t mods);
    void OnLeft(uint32_t mods);
    void OnRight(uint32_t mods);
    void OnUp(uint32_t mods);
    void OnDown(uint32_t mods);
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnSelectAll();
    // Hover tracking from the cursor position; TrackMouseAt takes the position (fractions).
    void TrackMouse();
    void TrackMouseAt(float x, float y, uint32_t mods);
    void SetFocus(ScreenControl* control);
    void FocusNext();
    void FocusPrevious();
    void StartTooltip();
    void StepTooltip(uint32_t time);
    void HideTooltip();
    // The enabled control under the point: the most recently enabled one that is hit.
    ScreenControl* ControlAt(float x, float y) const;

    ScreenCallback m_OnEditChanged{}; // .control
    ScreenCallback m_Callbacks[kScreenCallbackCount]{};

    uint32_t m_LastWidth = 0, m_LastHeight = 0; // 0 forces a re-layout
    K_String m_Name;
    uint32_t m_RefCount = 0;
    uint32_t m_LayoutFlag = 0;
    uint32_t m_FocusMarkersOn = 1;
    uint32_t m_TooltipsOn = 1;
    uint32_t m_LeftHeld = 0;
    uint32_t m_EnterHeld = 0;
    int32_t m_OwnerTag = -1;
    K_TextTableHandle m_TextTable = nullptr;
    ParticleSystemPool m_Effects;
    ScreenControl* m_pFocused = nullptr;
    ScreenControl* m_pHovered = nullptr;
    ScreenElement* m_pTooltip = nullptr;
    uint32_t m_DropDownOpen = 0;
    uint32_t m_FocusFollowsHover = 0;

    K_List<ScreenControl*> m_All{32, 32};
    K_List<ScreenControl*> m_TypeLists[kTypeListCount]; // own the controls
    K_List<ScreenElement*> m_Elements{8, 8};             // own the elements
    K_List<ScreenControl*> m_Draw2D{32, 32};
    K_List<ScreenControl*> m_Draw3D{8, 8};
    K_List<ScreenControl*> m_Input{32, 32};

private:
    K_List<ScreenControl*>* TypeList(int32_t type);
    void Add(ScreenControl* control);
    void DrawPass3D(K_List<ScreenControl*>& list, uint32_t time, int onlyListed);
    void DrawPass2D(K_List<ScreenControl*>& list, uint32_t time, int onlyListed);
    void TimedSteps(ScreenControl* control, uint32_t time);
    void Call(ScreenCallbackId id, ScreenControl* control);
    void CallPointer(ScreenCallbackId id, float x, float y, uint32_t mods);
    void CallScreen(ScreenCallbackId id);
    void CallEditChanged(ScreenControl* control);
    uint32_t Step(ScreenControl* control, ScreenInputStep step, float x = 0, float y = 0,
                  uint32_t mods = 0, int32_t value = 0);
    void MoveFocus(int forward);
};

// The interface 3-D view, captured from the rasterizer's current view at every push of a screen
// and every 3-D pass; the 3-D controls place and pick themselves with it.
struct UiView {
    K_Vector3 m_Eye;
    K_Quaternion m_Rotation; // the view's rotation turned 90 degrees about z
    K_Vector3 m_Right, m_Up, m_Forward;
};
void CaptureUiView();
const UiView& GetUiView();
// The ray from the captured eye through the point (fractions of the full screen).
void UiViewRay(K_Vector3* origin, K_Vector3* direction, float fx, float fy);
