/*
 * Holds the state and default behaviour that screen controls share: reading the base fields from a
 * layout record, copying, hit tests, the focus outline, text lookup and timed changes. The Step
 * methods for move, rotation, scale and fade pass their timer to one helper, which turns the tick
 * into a fraction, and then apply the blended value through the control's setters. Derived
 * controls can thus move or fade their own parts by overriding those setters.
 */
#include "screens/ScreenControl.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/RasterTypes.h"
#include "k_standard/K_TextTable.h"
#include "screens/LayoutFile.h"

#include <bit>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace screen_control {

// Pre-transformed, coloured line vertices (format 68).
struct LineVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
// Hexadecimal 44 is the 68 named above. It describes the fields of LineVertex to the rasterizer,
// so the two must change together.
constexpr uint32_t kLineFvf = 0x044;

// Where a timed step stands: -1 inactive or finished without a value, 1 finished (t = 1),
// 0 running with the fraction in *t.
int Advance(uint32_t& active, uint32_t& startTick, uint32_t duration, uint32_t time, float* t) {
    if (!active) return -1;
    // A start tick of 0 means not yet begun, so the duration counts from the first step rather
    // than from when the change was set up.
    if (startTick == 0) startTick = time;
    // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 32. A zero duration finishes at once and never reaches the division below. With start
    // 1000, duration 400 and time 1100 the fraction is 0.25.
    if (duration == 0 || time - startTick >= duration) {
        active = 0;
        *t = 1.0f;
        return 1;
    }
    *t = float(time - startTick) / float(duration);
    return 0;
}

K_Vector3 Lerp(const K_Vector3& a, const K_Vector3& b, float t) {
    return K_Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

} // namespace screen_control

ScreenControl::ScreenControl()
    : m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_HighlightColor(0.5f, 0.5f, 0.5f, 1.0f),
      m_FocusColor(1.0f, 1.0f, 0.0f, 1.0f) {}

// Timed changes in progress are not carried over. Colours are written straight to the fields, so a
// derived class must copy the state of its own pictures itself.
void ScreenControl::CopyFrom(const ScreenControl& other) {
    m_Name.Copy(other.m_Name);
    m_X = other.m_X;
    m_Y = other.m_Y;
    m_Depth = other.m_Depth;
    m_Rotation = other.m_Rotation;
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_LayoutId = other.m_LayoutId;
    m_Flags = other.m_Flags;
    m_TooltipId = other.m_TooltipId;
    m_TabIndex = other.m_TabIndex;
    m_HoverLook = other.m_HoverLook;
    m_TooltipOn = other.m_TooltipOn;
    m_Layer = other.m_Layer;
    m_Color = other.m_Color;
    m_HighlightColor = other.m_HighlightColor;
    m_FocusColor = other.m_FocusColor;
    m_TextIds = other.m_TextIds;
    m_Texts = other.m_Texts;
}

// Edges count as inside, so a point on an edge shared by two controls hits both.
bool ScreenControl::HitTest(float x, float y) const {
    return x >= m_X && x <= m_X + m_Width && y >= m_Y && y <= m_Y + m_Height;
}

bool ScreenControl::IsInsideRect(float left, float top, float right, float bottom) const {
    return m_X >= left && m_X + m_Width <= right && m_Y >= top && m_Y + m_Height <= bottom;
}

void ScreenControl::DrawFocus() {
    if (Is3D() || !RasterizerFuncTable.DrawLineStrip) return;
    uint32_t w = 0, h = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&w, &h);
    const float sw = float(w), sh = float(h);
    float left = sw * m_X, top = sh * m_Y;
    // Follows a pressed control's shift of 0.001 of the screen, about one pixel at a width of
    // 1024.
    if (IsPressed()) {
        left += 0.001f * sw;
        top += 0.001f * sh;
    }
    const float right = left + sw * m_Width, bottom = top + sh * m_Height;
    // These bits are a float just above 1, about 1.00000095; the cast keeps them exact.
    const float rhw = std::bit_cast<float>(0x3F800008u);
    const uint32_t colour = m_FocusColor.packed;
    // Four corners need five points, since the strip closes only by returning to the first.
    const screen_control::LineVertex strip[5] = {{left, bottom, m_Depth, rhw, colour},
                                                 {right, bottom, m_Depth, rhw, colour},
                                                 {right, top, m_Depth, rhw, colour},
                                                 {left, top, m_Depth, rhw, colour},
                                                 {left, bottom, m_Depth, rhw, colour}};
    RasterizerFuncTable.DrawLineStrip(strip, 5, screen_control::kLineFvf);
}

// Null pointers are skipped, so a caller can ask for a single axis.
void ScreenControl::GetScale(float* x, float* y, float* z) const {
    if (x) *x = 1.0f;
    if (y) *y = 1.0f;
    if (z) *z = 1.0f;
}

// Checks the count and kinds of all 19 values before changing a field. The position moves on only
// on success, from 0 to 19 for example, so the caller can continue with the derived type's values.
int ScreenControl::Read(const LayoutRecord& record, size_t* pAt) {
    static const char kBase[] = "sfffffffffuuccciiuL";
    const size_t at = *pAt;
    const size_t count = sizeof kBase - 1;
    if (at + count > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i < count; ++i)
        if (v[i].m_Kind != kBase[i]) return 0;
    m_Name = v[0].m_Text.ToString();
    m_X = v[1].AsFloat();
    m_Y = v[2].AsFloat();
    m_Depth = v[3].AsFloat();
    m_Rotation.w = v[4].AsFloat(); // stored w, x, y, z
    m_Rotation.x = v[5].AsFloat();
    m_Rotation.y = v[6].AsFloat();
    m_Rotation.z = v[7].AsFloat();
    m_Width = v[8].AsFloat();
    m_Height = v[9].AsFloat();
    m_LayoutId = v[10].m_Word;
    m_Layer = v[11].m_Word;
    // Goes through the setters, so that a derived control can recolour its pictures as well.
    SetColor(K_Color(v[12].m_Word));
    SetHighlightColor(K_Color(v[13].m_Word));
    SetFocusColor(K_Color(v[14].m_Word));
    m_TooltipId = int32_t(v[15].m_Word);
    m_TabIndex = int32_t(v[16].m_Word);
    m_HoverLook = v[17].m_Word;
    m_TextIds = v[18].m_List;
    *pAt = at + count;
    return 1;
}

void ScreenControl::ResolveTexts(K_TextTable* table) {
    m_Texts.clear();
    if (!table) return;
    for (uint32_t id : m_TextIds) {
        K_String text;
        // An id without a text is skipped, so positions may differ from m_TextIds: if the second
        // of three ids is missing, the third one's text lands at index 1.
        if (table->GetText(text, id)) m_Texts.push_back(text);
    }
}

// The text itself appears in m_Texts only after ResolveTexts runs again.
void ScreenControl::AddTextId(uint32_t id) {
    m_TextIds.push_back(id);
}

void ScreenControl::ClearTexts() {
    m_TextIds.clear();
    m_Texts.clear();
}

int ScreenControl::IsButton() const {
    const int32_t type = GetType();
    return type == 1 || type == 13 || type == 14;
}

void ScreenControl::GiveFocus() {
    m_Flags |= kFocused;
    ResetCaret();
}

// Returns 1 on the step that reaches the end, and 0 both while running and when idle.
int ScreenControl::StepMove(uint32_t time) {
    TimedVector& move = m_TimedMove;
    float t = 0.0f;
    const int state = screen_control::Advance(move.active, move.startTick, move.duration, time, &t);
    if (state < 0) return 0;
    const K_Vector3 value = screen_control::Lerp(move.start, move.end, t);
    if (Is3D())
        SetPosition3D(value);
    else
        SetPosition(value.x, value.y);
    return state;
}

int ScreenControl::StepRotation(uint32_t time) {
    TimedRotation& rotation = m_TimedRotation;
    float t = 0.0f;
    const int state =
        screen_control::Advance(rotation.active, rotation.startTick, rotation.duration, time, &t);
    if (state < 0) return 0;
    // A flat control ignores the rotation, but its timer still runs and reports the finish.
    if (Is3D()) {
        K_Quaternion value;
        value.Slerp(rotation.start, rotation.end, t);
        SetRotation(value);
    }
    return state;
}

int ScreenControl::StepScale(uint32_t time) {
    TimedVector& scale = m_TimedScale;
    float t = 0.0f;
    const int state =
        screen_control::Advance(scale.active, scale.startTick, scale.duration, time, &t);
    if (state < 0) return 0;
    if (Is3D()) {
        const K_Vector3 value = screen_control::Lerp(scale.start, scale.end, t);
        SetScale(value.x, value.y, value.z);
    }
    return state;
}

int ScreenControl::StepFade(uint32_t time) {
    TimedFade& fade = m_TimedFade;
    float t = 0.0f;
    const int state = screen_control::Advance(fade.active, fade.startTick, fade.duration, time, &t);
    if (state < 0) return 0;
    // Applies to flat and 3D controls alike; from 1 to 0 at a fraction of 0.25 the alpha is 0.75.
    SetAlpha(fade.start + (fade.end - fade.start) * t);
    return state;
}
