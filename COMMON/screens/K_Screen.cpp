/*
 * Builds a screen's controls from a parsed layout or another screen through the installed
 * ScreenControlTypes, and files them in lists for ownership, drawing and input. The per-type lists
 * own the controls; m_All, the draw lists and the input list only point at them, and a node of
 * m_All serves as the caller's handle. The kShown and kEnabled flags mirror membership of the draw
 * and input lists, so both change together in the Show, Hide, Enable and Disable methods. Update
 * steps the timed animations, lets controls queue their sprites and text, and flushes those queues
 * in layer runs. CaptureUiView fills one view shared by every screen, which must be current before
 * GetUiView or UiViewRay is used.
 */
#include "screens/K_Screen.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Refusal.h"
#include "screens/K_Font.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenSprite.h"

#include <cmath>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace k_screen {

// The do-nothing base instance, built on first use, lets GetScreenControlTypes return a reference
// even when no types are installed.
ScreenControlTypes& NoTypes() {
    static ScreenControlTypes s_None;
    return s_None;
}
// Not owned: SetScreenControlTypes only swaps the pointer, so the installed object must outlive
// its use here, including the Clear in a screen's destructor.
ScreenControlTypes* g_pTypes = nullptr;
constexpr uint32_t kSourceAlpha = 5;
constexpr uint32_t kInverseSourceAlpha = 6;
UiView g_View;

// Truncates to whole milliseconds: 0.25 s gives 250. The negated test sends NaN to 0 along with
// zero and negative times.
uint32_t Milliseconds(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    const float ms = seconds * 1000.0f;
    // 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00. Capping there keeps the
    // conversion in range, since casting a larger float to uint32_t is undefined.
    return ms >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(ms);
}

template <typename T> typename K_List<T>::Node* FindNode(const K_List<T>& list, const T& value) {
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data == value) return node;
    return nullptr;
}

// Takes out the first match only, which is enough because ShowControl and EnableControl never
// append a control whose flag is already set. A value not in the list is ignored.
template <typename T> void RemoveValue(K_List<T>& list, const T& value) {
    if (auto* node = FindNode(list, value)) list.Remove(node);
}

// The folder of a path: up to and including its last backslash (or slash).
K_String FolderOf(const K_String& path) {
    K_String folder;
    const char16_t* wide = path.GetWide();
    if (!wide) return folder;
    // Stays 0 when there is no separator, giving an empty folder. For "ui\menu.ksr" the backslash
    // is at index 2, so end becomes 3 and the folder is "ui\".
    size_t end = 0;
    for (size_t i = 0; wide[i]; ++i)
        if (wide[i] == u'\\' || wide[i] == u'/') end = i + 1;
    std::u16string part(wide, end);
    if (!part.empty()) folder.SetWide(part.c_str());
    return folder;
}

} // namespace k_screen

// Returning the previous types lets a caller put them back afterwards. Null switches to the
// do-nothing types.
ScreenControlTypes* SetScreenControlTypes(ScreenControlTypes* types) {
    ScreenControlTypes* previous = k_screen::g_pTypes;
    k_screen::g_pTypes = types;
    return previous;
}

ScreenControlTypes& GetScreenControlTypes() {
    return k_screen::g_pTypes ? *k_screen::g_pTypes : k_screen::NoTypes();
}

// The table is indexed directly by type number, so its 15 names must stay in type order, 0 to 14.
// The tooltip list's number is tested before the range check.
const char* GetControlTypeName(int32_t type) {
    static const char* const kNames[] = {"ScreenImage",    "ScreenButton",     "ScreenLabel",
                                         "ScreenEditBox",  "ScreenListBox",    "ScreenComboBox",
                                         "ScreenScrollBar", "ScreenCheckBox",  "ScreenSlider",
                                         "ScreenItemList", "ScreenMeter",      "ScreenModel",
                                         "ScreenEffect",   "ScreenLabel3D",    "ScreenModelButton"};
    if (type == LayoutFile::kTooltipList) return "ScreenTooltip";
    if (type < 0 || type > 14) return "a control";
    return kNames[type];
}

// Type 12 must stay last: Clear and ClearAllEffects take the last list to be the effect controls.
// The order is also the one in which CopyFrom creates controls and Clear deletes them.
const int32_t K_Screen::kTypeListTypes[K_Screen::kTypeListCount] = {0, 1, 7,  2,  3,  4,  5,
                                                                     8, 9, 10, 11, 13, 14, 12};

K_Screen::K_Screen() {
    for (K_List<ScreenControl*>& list : m_TypeLists) list.Init(4, 32);
    m_Effects.SetCapacity(kEffectPoolSize);
}

K_Screen::~K_Screen() {
    Clear();
}

// Null for a type without an entry in kTypeListTypes, such as 6.
K_List<ScreenControl*>* K_Screen::TypeList(int32_t type) {
    for (uint32_t i = 0; i < kTypeListCount; ++i)
        if (kTypeListTypes[i] == type) return &m_TypeLists[i];
    return nullptr;
}

// The control's type must have a list. From here on the type list owns the control and Clear
// deletes it; the m_All entry is a plain reference that supplies the handle.
void K_Screen::Add(ScreenControl* control) {
    TypeList(control->GetType())->AddTail(control);
    m_All.AddTail(control);
}

// Returns the screen to its empty state but keeps the name, owner tag, reference count and the
// focus-marker, tooltip and hover-focus switches. Callbacks are dropped, so they have to be set
// again after a Clear, and so after a CopyFrom or a refused Load.
void K_Screen::Clear() {
    ScreenControlTypes& types = GetScreenControlTypes();
    // Effects are released while their controls still exist and before the pool they draw from is
    // reset.
    for (auto* node = m_TypeLists[kTypeListCount - 1].GetHeadNode(); node; node = node->m_pNext)
        types.ReleaseEffect(*node->m_Data);
    m_Effects.Reset();
    // The lists that only refer to controls are emptied before the owning lists delete them, so no
    // list is left holding a deleted control.
    m_Draw2D.RemoveAll();
    m_Draw3D.RemoveAll();
    m_Input.RemoveAll();
    m_All.RemoveAll();
    for (K_List<ScreenControl*>& list : m_TypeLists) {
        for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) delete node->m_Data;
        list.RemoveAll();
    }
    for (auto* node = m_Elements.GetHeadNode(); node; node = node->m_pNext) delete node->m_Data;
    m_Elements.RemoveAll();
    if (m_TextTable) K_ReleaseTextTable(m_TextTable);
    m_TextTable = nullptr;
    // These point into the controls and elements just deleted.
    m_pFocused = m_pHovered = nullptr;
    m_pTooltip = nullptr;
    // Zero differs from a real screen size, so the next CheckResolution lays out whatever is
    // loaded afterwards.
    m_LastWidth = m_LastHeight = 0;
    m_LayoutFlag = 0;
    m_LeftHeld = m_EnterHeld = 0;
    m_DropDownOpen = 0;
    m_OnEditChanged = {};
    for (ScreenCallback& callback : m_Callbacks) callback = {};
}

// The source must be a different screen, because this one is cleared first. Tooltip elements, the
// text table and the callbacks are not copied. Controls are created type list by type list, so
// m_All and the draw and input lists follow that order and not the source's.
void K_Screen::CopyFrom(const K_Screen& other) {
    Clear();
    ScreenControlTypes& types = GetScreenControlTypes();
    m_Name.Copy(other.m_Name);
    m_LayoutFlag = other.m_LayoutFlag;
    m_FocusMarkersOn = other.m_FocusMarkersOn;
    m_TooltipsOn = other.m_TooltipsOn;
    m_FocusFollowsHover = other.m_FocusFollowsHover;
    m_OwnerTag = other.m_OwnerTag;
    for (uint32_t i = 0; i < kTypeListCount; ++i) {
        for (auto* node = other.m_TypeLists[i].GetHeadNode(); node; node = node->m_pNext) {
            ScreenControl* copy = types.Create(kTypeListTypes[i]);
            // A type that cannot be created is left out of the copy without a report, whereas Load
            // refuses the whole layout.
            if (!copy) continue;
            copy->CopyFrom(*node->m_Data);
            copy->CopyFrom3D(*node->m_Data);
            Add(copy);
            // Appended directly because the copy already carries its flags: ShowControl and
            // EnableControl return early when the flag is set and would leave the control off the
            // lists.
            if (copy->m_Flags & ScreenControl::kShown) (copy->Is3D() ? m_Draw3D : m_Draw2D).AddTail(copy);
            if (copy->m_Flags & ScreenControl::kEnabled) m_Input.AddTail(copy);
        }
    }
    // Done once all copies exist, since links are found by name and the links made in the source
    // would refer to the source's controls.
    LinkNamedControls();
}

// Parses the bytes completely before any control is made, then hands the result to the other
// overload.
int K_Screen::Load(const uint8_t* bytes, uint64_t size, const K_String& path) {
    LayoutFile file;
    K_RefusalReason why;
    if (!file.Read(bytes, size, &why)) {
        K_ReportRefusal(path, why);
        Clear();
        return 0;
    }
    return Load(file, path);
}

// Expects an empty screen. On any refusal it reports the record's offset, clears everything built
// so far and returns 0; the name set here stays, as Clear does not touch it.
int K_Screen::Load(const LayoutFile& file, const K_String& path) {
    ScreenControlTypes& types = GetScreenControlTypes();
    m_Name.Copy(path);
    m_LayoutFlag = file.m_Version;
    ScreenLoadContext context;
    context.m_pScreen = this;
    context.m_Folder = k_screen::FolderOf(path);
    context.m_Version = file.m_Version;
    // The table name is relative to the layout's folder; a layout without one leaves m_TextTable
    // null.
    const K_String tableName = file.m_TextTable.ToString();
    if (tableName.GetSize()) {
        K_String full;
        full.Copy(context.m_Folder);
        full.Append(tableName);
        m_TextTable = K_LoadTextTable(full);
        ApplyTextTable();
    }
    context.m_pTextTable = K_GetTextTable(m_TextTable);
    // Lists are read in kListTypes order and records in file order, which fixes the order of
    // m_All. That order decides which control wins when ids or names repeat.
    for (uint32_t list = 0; list < LayoutFile::kListCount; ++list) {
        const int32_t type = LayoutFile::kListTypes[list];
        for (const LayoutRecord& record : file.m_Lists[list]) {
            if (type == LayoutFile::kTooltipList) {
                ScreenElement* element = types.CreateElement();
                if (!element) {
                    K_ReportRefusalFormat(path, int64_t(record.m_Offset),
                                          "the control type %s is not built", GetControlTypeName(type));
                    Clear();
                    return 0;
                }
                // Stored before it is read, so the Clear on a failed read also frees it.
                m_Elements.AddTail(element);
                if (!types.ReadElement(*element, record, context)) {
                    K_ReportRefusal(path, "a tooltip record does not read", int64_t(record.m_Offset));
                    Clear();
                    return 0;
                }
                // Elements are numbered in file order, whatever their records say.
                int32_t id = 0;
                // Finds the lowest id no other element has. With 0 and 1 in use, both passes find
                // a match and raise id, the pass for 2 finds none, and the break leaves before the
                // increment. The element itself is skipped because reading may have given it an id
                // already.
                for (bool taken = true; taken; ++id) {
                    taken = false;
                    for (auto* node = m_Elements.GetHeadNode(); node; node = node->m_pNext)
                        if (node->m_Data != element && node->m_Data->m_Id == id) taken = true;
                    if (!taken) break;
                }
                element->m_Id = id;
                continue;
            }
            ScreenControl* control = types.Create(type);
            // No list owns the control yet, so Clear would not free one of the wrong type; it is
            // deleted here. Deleting null does nothing.
            if (!control || control->GetType() != type) {
                delete control;
                K_ReportRefusalFormat(path, int64_t(record.m_Offset),
                                      "the control type %s is not built", GetControlTypeName(type));
                Clear();
                return 0;
            }
            // Filed before reading so that Clear deletes it if either read fails.
            Add(control);
            // Read handles the base part and moves this position on; ReadRecord continues from
            // there and is skipped when the base part fails.
            size_t at = 0;
            if (!control->Read(record, &at) || !types.ReadRecord(*control, record, at, context)) {
                K_ReportRefusalFormat(path, int64_t(record.m_Offset), "a %s record does not read",
                                      GetControlTypeName(type));
                Clear();
                return 0;
            }
            // Texts must be resolved before FinishLoad, which picks from them.
            control->ResolveTexts(context.m_pTextTable);
            types.FinishLoad(*control, context);
        }
    }
    // Waits until every list is read, because a control may name a target that comes later in the
    // layout.
    LinkNamedControls();
    return 1;
}

// Only null is checked. Handles are nodes of m_All and become invalid when Clear empties that
// list.
ScreenControl* K_Screen::GetControl(ScreenControlHandle handle) const {
    return handle ? handle->m_Data : nullptr;
}

ScreenControl* K_Screen::FindControl(uint32_t layoutId) const {
    ScreenControl* control = nullptr;
    FindControlHandle(layoutId, &control);
    return control;
}

// With duplicate layout ids the first control in m_All wins. When given, ppControl is always
// written, with null on a miss.
ScreenControlHandle K_Screen::FindControlHandle(uint32_t layoutId, ScreenControl** ppControl) const {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) {
        if (node->m_Data->m_LayoutId != layoutId) continue;
        if (ppControl) *ppControl = node->m_Data;
        return node;
    }
    if (ppControl) *ppControl = nullptr;
    return nullptr;
}

// Compares pointers without dereferencing the argument, so null or a control of another screen
// yields a null handle, and the Object forms then do nothing.
ScreenControlHandle K_Screen::FindHandle(const ScreenControl* control) const {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data == control) return node;
    return nullptr;
}

// Appends to the draw list, so a newly shown control is drawn after those already there; hiding
// and showing it again moves it to the end. The flag test keeps a control from being listed twice.
void K_Screen::ShowControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (!control || (control->m_Flags & ScreenControl::kShown)) return;
    control->m_Flags |= ScreenControl::kShown;
    (control->Is3D() ? m_Draw3D : m_Draw2D).AddTail(control);
}

// Is3D must give the same answer as when the control was shown, or the removal searches the wrong
// draw list.
void K_Screen::HideControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (!control || !(control->m_Flags & ScreenControl::kShown)) return;
    control->m_Flags &= ~ScreenControl::kShown;
    k_screen::RemoveValue(control->Is3D() ? m_Draw3D : m_Draw2D, control);
}

// The flag and the input list change together, as with ShowControl, and enabling appends, so
// re-enabling a control makes it the most recent one.
void K_Screen::EnableControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (!control || (control->m_Flags & ScreenControl::kEnabled)) return;
    control->m_Flags |= ScreenControl::kEnabled;
    m_Input.AddTail(control);
}

void K_Screen::DisableControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (!control || !(control->m_Flags & ScreenControl::kEnabled)) return;
    control->HideHoverLook();
    control->m_Flags &= ~ScreenControl::kEnabled;
    k_screen::RemoveValue(m_Input, control);
}

void K_Screen::HighlightControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (control && !(control->m_Flags & ScreenControl::kHighlighted)) control->HighlightOn();
}

void K_Screen::UnhighlightControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (control && (control->m_Flags & ScreenControl::kHighlighted)) control->HighlightOff();
}

void K_Screen::HideHoverLook(ScreenControlHandle handle) {
    if (ScreenControl* control = GetControl(handle)) control->HideHoverLook();
}

// The Object, All and OfLayer forms.
void K_Screen::ShowControlObject(ScreenControl* control) { ShowControl(FindHandle(control)); }
void K_Screen::HideControlObject(ScreenControl* control) { HideControl(FindHandle(control)); }
void K_Screen::EnableControlObject(ScreenControl* control) { EnableControl(FindHandle(control)); }
void K_Screen::DisableControlObject(ScreenControl* control) { DisableControl(FindHandle(control)); }
void K_Screen::HighlightControlObject(ScreenControl* control) { HighlightControl(FindHandle(control)); }
void K_Screen::UnhighlightControlObject(ScreenControl* control) { UnhighlightControl(FindHandle(control)); }
void K_Screen::HideHoverLookObject(ScreenControl* control) { HideHoverLook(FindHandle(control)); }

// Controls already shown keep their place in the draw lists; the rest are appended in m_All order.
void K_Screen::ShowAllControls() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) ShowControl(node);
}
// Walks m_All and not the draw lists, because HideControl removes nodes from those while the loop
// runs.
void K_Screen::HideAllControls() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) HideControl(node);
}
void K_Screen::EnableAllControls() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) EnableControl(node);
}
void K_Screen::DisableAllControls() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) DisableControl(node);
}
void K_Screen::UnhighlightAllControls() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) UnhighlightControl(node);
}
void K_Screen::HideAllHoverLooks() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) HideHoverLook(node);
}
void K_Screen::ShowControlsOfLayer(uint32_t layer) {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Layer == layer) ShowControl(node);
}
void K_Screen::HideControlsOfLayer(uint32_t layer) {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Layer == layer) HideControl(node);
}
void K_Screen::EnableControlsOfLayer(uint32_t layer) {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Layer == layer) EnableControl(node);
}
void K_Screen::DisableControlsOfLayer(uint32_t layer) {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Layer == layer) DisableControl(node);
}

// Replaces any move already under way without calling its finished callback. Move, rotation, scale
// and fade have separate slots, so all four can run at once.
void K_Screen::MoveControl(ScreenControlHandle handle, const K_Vector3& from, const K_Vector3& to,
                           float seconds) {
    ScreenControl* control = GetControl(handle);
    if (!control) return;
    ScreenControl::TimedVector& move = control->m_TimedMove;
    move.active = 1;
    move.start = from;
    move.end = to;
    // Zero marks the clock as not started, so the duration counts from the first step and not from
    // this call.
    move.startTick = 0;
    move.duration = k_screen::Milliseconds(seconds);
}

void K_Screen::RotateControl(ScreenControlHandle handle, const K_Quaternion& from,
                             const K_Quaternion& to, float seconds) {
    ScreenControl* control = GetControl(handle);
    if (!control) return;
    ScreenControl::TimedRotation& rotation = control->m_TimedRotation;
    rotation.active = 1;
    rotation.start = from;
    rotation.end = to;
    rotation.startTick = 0;
    rotation.duration = k_screen::Milliseconds(seconds);
}

void K_Screen::ScaleControl(ScreenControlHandle handle, const K_Vector3& from, const K_Vector3& to,
                            float seconds) {
    ScreenControl* control = GetControl(handle);
    if (!control) return;
    ScreenControl::TimedVector& scale = control->m_TimedScale;
    scale.active = 1;
    scale.start = from;
    scale.end = to;
    scale.startTick = 0;
    scale.duration = k_screen::Milliseconds(seconds);
}

void K_Screen::FadeControl(ScreenControlHandle handle, float from, float to, float seconds) {
    ScreenControl* control = GetControl(handle);
    if (!control) return;
    ScreenControl::TimedFade& fade = control->m_TimedFade;
    fade.active = 1;
    fade.start = from;
    fade.end = to;
    fade.startTick = 0;
    fade.duration = k_screen::Milliseconds(seconds);
}

void K_Screen::FadeControlObject(ScreenControl* control, float from, float to, float seconds) {
    FadeControl(FindHandle(control), from, to, seconds);
}

// Clears only the active marks; no finished callback is called from here.
void K_Screen::StopControlAnimations(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (!control) return;
    control->m_TimedMove.active = 0;
    control->m_TimedRotation.active = 0;
    control->m_TimedScale.active = 0;
    control->m_TimedFade.active = 0;
}

void K_Screen::SetAlpha(float alpha) {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) {
        node->m_Data->SetAlpha(alpha);
        if (node->m_Data->GetType() == 11) node->m_Data->SetAlpha(alpha);
    }
}

// The type test lets StartAllEffects pass every control through. The control's particle system
// comes from this screen's pool.
void K_Screen::StartEffectControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (control && control->GetType() == 12) GetScreenControlTypes().StartEffect(*control, m_Effects);
}

void K_Screen::StartEffectControlObject(ScreenControl* control) {
    StartEffectControl(FindHandle(control));
}

void K_Screen::StartAllEffects() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) StartEffectControl(node);
}

void K_Screen::StopEffectControl(ScreenControlHandle handle) {
    ScreenControl* control = GetControl(handle);
    if (control && control->GetType() == 12) GetScreenControlTypes().StopEffect(*control);
}

void K_Screen::StopAllEffects() {
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) StopEffectControl(node);
}

// Unlike Clear, this keeps the controls and does not reset the pool.
void K_Screen::ClearAllEffects() {
    ScreenControlTypes& types = GetScreenControlTypes();
    for (auto* node = m_TypeLists[kTypeListCount - 1].GetHeadNode(); node; node = node->m_pNext)
        types.ReleaseEffect(*node->m_Data);
}

// Negative ids mean no element, so they are answered without a search.
ScreenElement* K_Screen::FindElement(int32_t id) const {
    if (id < 0) return nullptr;
    for (auto* node = m_Elements.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Id == id) return node->m_Data;
    return nullptr;
}

// Each slot is a union, so the member read here must be the one the id's arguments call for. Call,
// CallScreen and CallPointer each read a different member, and an empty slot is skipped.
void K_Screen::Call(ScreenCallbackId id, ScreenControl* control) {
    if (m_Callbacks[id].control) m_Callbacks[id].control(control, this);
}

void K_Screen::CallScreen(ScreenCallbackId id) {
    if (m_Callbacks[id].screen) m_Callbacks[id].screen(this);
}

void K_Screen::CallPointer(ScreenCallbackId id, float x, float y, uint32_t mods) {
    if (m_Callbacks[id].pointer) m_Callbacks[id].pointer(x, y, mods, this);
}

// A non-zero step result raises the matching finished callback at once, in the middle of a draw
// pass and before the control's own Update.
void K_Screen::TimedSteps(ScreenControl* control, uint32_t time) {
    if (control->StepMove(time)) Call(kScreenMoveFinished, control);
    if (control->StepRotation(time)) Call(kScreenRotationFinished, control);
    if (control->StepScale(time)) Call(kScreenScaleFinished, control);
    if (control->StepFade(time)) Call(kScreenFadeFinished, control);
}

// With onlyListed set, the list holds nothing but 3-D controls and every one is taken; otherwise
// it is a mixed list and is filtered with Is3D.
void K_Screen::DrawPass3D(K_List<ScreenControl*>& list, uint32_t time, int onlyListed) {
    // Without a 3-D control the pass returns before capturing the view or touching any render
    // state. With onlyListed set, the first node is enough to go on.
    bool any = false;
    for (auto* node = list.GetHeadNode(); node && !any; node = node->m_pNext)
        any = onlyListed || node->m_Data->Is3D();
    if (!any) return;
    CaptureUiView();
    RasterizerSlots& table = RasterizerFuncTable;
    // Read before anything is set so the caller's states can be put back. A table slot that is not
    // filled counts as 0.
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    const int colours = table.GetColorVertex ? table.GetColorVertex() : 0;
    const int specular = table.GetSpecular ? table.GetSpecular() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, k_screen::kSourceAlpha, k_screen::kInverseSourceAlpha);
    if (table.SetColorVertex) table.SetColorVertex(1);
    if (table.SetSpecular) table.SetSpecular(0);
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* control = node->m_Data;
        if (!onlyListed && !control->Is3D()) continue;
        TimedSteps(control, time);
        control->Update(time);
    }
    // Only the on or off state of blending is restored; the blend factors remain the source-alpha
    // pair set above.
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, k_screen::kSourceAlpha, k_screen::kInverseSourceAlpha);
    if (table.SetColorVertex) table.SetColorVertex(colours);
    if (table.SetSpecular) table.SetSpecular(specular);
}

// Updates queue sprites and text, and each flush draws all sprites before all text. Within one run
// of a layer, text therefore lies over every sprite. The list is not sorted by layer: layers 1, 2,
// 1 flush before the second control, before the third and at the end.
void K_Screen::DrawPass2D(K_List<ScreenControl*>& list, uint32_t time, int onlyListed) {
    bool first = true;
    uint32_t layer = 0;
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* control = node->m_Data;
        if (!onlyListed && control->Is3D()) continue;
        if (first) {
            layer = control->m_Layer;
            first = false;
        }
        // The focused edit box (type 3) also forces a flush, so its sprites are drawn over text
        // queued earlier in the same layer.
        if (control->m_Layer != layer || (control == m_pFocused && control->GetType() == 3)) {
            DrawSprites();
            DrawTextQuads();
            layer = control->m_Layer;
        }
        TimedSteps(control, time);
        control->Update(time);
    }
    DrawSprites();
    DrawTextQuads();
}

// The order is the stacking order: 3-D controls, 2-D controls, particle effects, focus markers,
// whatever the after-draw callback draws, then the tooltip.
void K_Screen::Update(uint32_t time, int all) {
    if (m_Callbacks[kScreenBeforeDraw].time) m_Callbacks[kScreenBeforeDraw].time(time, this);
    if (all) {
        DrawPass3D(m_All, time, 0);
        DrawPass2D(m_All, time, 0);
    } else {
        DrawPass3D(m_Draw3D, time, 1);
        DrawPass2D(m_Draw2D, time, 1);
    }
    m_Effects.Update(time);
    if (m_FocusMarkersOn) {
        ScreenControl* focused = m_pFocused;
        if (focused && focused->m_HoverLook && !(focused->m_Flags & ScreenControl::kHighlighted))
            focused->DrawFocus();
        ScreenControl* hovered = m_pHovered;
        // A control that is both focused and hovered is left to the test above, so its marker is
        // not drawn twice. Highlighted controls get no marker.
        if (hovered && hovered->IsClickable() && hovered != focused &&
            !(hovered->m_Flags & ScreenControl::kHighlighted))
            hovered->DrawFocus();
        // The 2-D pass has already flushed its queue, so the markers need a flush of their own.
        DrawSprites();
    }
    if (m_Callbacks[kScreenAfterDraw].time) m_Callbacks[kScreenAfterDraw].time(time, this);
    if (m_TooltipsOn) StepTooltip(time);
}

// Lays out again only when the size has changed. While the rasterizer is not ready the stored size
// is left alone, so a later call still sees the difference.
void K_Screen::CheckResolution() {
    if (!Rasterizer::IsReady() || !RasterizerFuncTable.GetScreenSize) return;
    uint32_t width = 0, height = 0;
    RasterizerFuncTable.GetScreenSize(&width, &height);
    if (width == m_LastWidth && height == m_LastHeight) return;
    m_LastWidth = width;
    m_LastHeight = height;
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) node->m_Data->UpdateLayout();
    for (auto* node = m_Elements.GetHeadNode(); node; node = node->m_pNext)
        node->m_Data->UpdateLayout();
}

void K_Screen::ApplyTextTable() {
    K_TextTable* table = K_GetTextTable(m_TextTable);
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext)
        node->m_Data->SetTextById(table);
}

// Only types 12 and 13 follow another control. An empty name, or one that no control has, leaves
// the link as it is.
void K_Screen::LinkNamedControls() {
    ScreenControlTypes& types = GetScreenControlTypes();
    for (auto* node = m_All.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* control = node->m_Data;
        const int32_t type = control->GetType();
        if (type != 12 && type != 13) continue;
        const K_String* name = types.GetTargetName(*control);
        if (!name || !name->GetSize()) continue;
        for (auto* other = m_All.GetHeadNode(); other; other = other->m_pNext) {
            // The first control with the name ends the search, even if it is the follower itself
            // or of an unsuitable type. Anything but type 11 or 14 then detaches the follower,
            // although a later control of the same name might fit.
            if (!other->m_Data->m_Name.IsEqual(*name)) continue;
            const int32_t targetType = other->m_Data->GetType();
            types.Attach(*control, targetType == 11 || targetType == 14 ? other->m_Data : nullptr);
            break;
        }
    }
}

// The billboard matrix is refreshed from the current view before its rows are read, since they
// would otherwise belong to an earlier view.
void CaptureUiView() {
    UiView& view = k_screen::g_View;
    const K_Matrix& matrix = Rasterizer::GetViewMatrix();
    Rasterizer::UpdateBillboardMatrix(&matrix);
    view.m_Eye = Rasterizer::GetEye();
    // The billboard's rows point back at the viewer, to the right and up; the frame's rotation
    // turns a model's x, y and z onto right, forward and up, so 3-D controls keep their look
    // whichever way the camera faces.
    const K_Matrix& billboard = Rasterizer::GetBillboardMatrix();
    // Listed in the order of the billboard's rows: row 0 goes to forward, row 1 to right, row 2 to
    // up. Row 0 faces the viewer, hence the sign change after the loop.
    K_Vector3* axes[3] = {&view.m_Forward, &view.m_Right, &view.m_Up};
    for (int row = 0; row < 3; ++row) {
        *axes[row] = K_Vector3(billboard.m[row][0], billboard.m[row][1], billboard.m[row][2]);
        axes[row]->Normalize();
    }
    view.m_Forward = -view.m_Forward;
    K_Matrix frame;
    frame.SetAxes(view.m_Right, view.m_Forward, view.m_Up);
    view.m_Rotation.SetFromMatrix(frame);
}

// The reference is to the shared view, so its contents change at the next capture; copy it to keep
// a value.
const UiView& GetUiView() {
    return k_screen::g_View;
}

// The origin is the captured eye, while the direction comes from the rasterizer. The two belong
// together only while the rasterizer still has the view that was last captured.
void UiViewRay(K_Vector3* origin, K_Vector3* direction, float fx, float fy) {
    uint32_t width = 0, height = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
    *origin = k_screen::g_View.m_Eye;
    // A pointer outside the view (or a fraction that is not a number) aims at the nearest edge:
    // a negative pixel has no unsigned form.
    auto pixel = [](uint32_t size, float fraction) {
        // For a width of 800, 0.5 gives 400, 1.2 gives 800 and -0.1 gives 0. NaN fails the first
        // comparison and also gives 0, so no out-of-range float reaches the unsigned conversion.
        float at = float(size) * fraction;
        return at > 0.0f ? (at < float(size) ? unsigned(at) : size) : 0u;
    };
    Rasterizer::ScreenToRay(pixel(width, fx), pixel(height, fy), nullptr, direction);
}
