// The cursor sets and the cursor shown.
#include "interface/Cursors.h"

#include "database/DatLoader.h"
#include "K_Input/K_Input.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "platform/Window.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

namespace cursors_internal {
GlobalSlot<Cursors> sCursors;
} // namespace cursors_internal
using namespace cursors_internal;

Cursors& gCursors = sCursors.m_Object;
int32_t gCursorAvailable = 1;

Cursors::Cursors()
    : m_Images(), m_Reserved(0), m_Current(0), m_bShown(0), m_Set(0), m_bHidden(0), m_Shown(nullptr),
      m_LoadCount(0) {}

// The loaded set and its images are left alone, so Start does not load set 1 again when it is
// already the current one.
void Cursors::Clear() {
    m_Reserved = 0;
    m_Current = 0;
    m_bShown = 0;
}

int Cursors::Start() {
    Clear();
    platform::ShowSystemCursor(0);
    m_bShown = 1;
    SelectSet(1);
    // Clear has set m_Current to 0, so the arrow is shown here, after SelectSet has filled the
    // image it needs.
    if (m_Current != kDefaultCursor) Show(kDefaultCursor);
    m_bHidden = 0;
    return 1;
}

// With m_Shown null, Draw returns early until Show picks an image again. The handles in m_Images
// are kept.
void Cursors::Stop() {
    platform::ShowSystemCursor(1);
    m_Shown = nullptr;
    m_Sprite.ClearImage();
}

void Cursors::Reload() {
    // Both numbers are saved first because Start overwrites them with set 1 and the default arrow.
    const int32_t set = m_Set, current = m_Current;
    Start();
    const int32_t shown = m_Current;
    m_Current = -1;
    // No real set has this number, so SelectSet cannot take its early return and loads the images
    // even when the set is unchanged.
    m_Set = -1;
    SelectSet(set);
    if (current != shown) Show(current);
    else m_Current = shown;
}

int Cursors::SelectSet(int32_t set) {
    if (set == m_Set) return 0;
    m_Set = set;
    // The old handles go before the range test, so a set outside 1..4 becomes current with no
    // images and still returns 1.
    for (UiImageHandle& image : m_Images) image = nullptr;
    if (set < 1 || set > 4) return 1;
    for (int32_t i = 0; i < kCursorCount; ++i) {
        const Data_Cursors* row = gDatLoader.FindCursorsRecord(i);
        // Sets count from 1 and columns from 0: set 3 reads m_Image[2]. A missing row or an empty
        // name leaves that cursor's handle null.
        if (!row || row->m_Image[set - 1].IsEmpty()) continue;
        K_String path;
        path.SetToProgramDirectory();
        path.Append(K_String(u"\\Interface\\Cursors\\"));
        path.Append(row->m_Image[set - 1]);
        m_Images[i] = LoadUiImage(path);
        ++m_LoadCount;
    }
    return 1;
}

UiImageHandle Cursors::GetImage(int32_t cursor) const {
    return cursor >= 0 && cursor < kCursorCount ? m_Images[cursor] : nullptr;
}

void Cursors::Show(int32_t cursor) {
    // The number is recorded even when it has no image, so GetCurrent reports what was asked for.
    m_Current = cursor;
    m_Shown = GetImage(cursor);
    if (!m_Sprite.SetUiImage(m_Shown)) m_Sprite.ClearImage();
}

void Cursors::Update(uint32_t time) {
    if (m_Sprite.m_pImage) m_Sprite.Update(time);
}

void Cursors::Draw(int32_t x, int32_t y) {
    if (!m_bShown || m_bHidden || !m_Shown) return;
    // The registry may have been emptied since the image was shown (a screen reset): take the
    // image again rather than draw from a released record.
    UiImage* image = GetUiImage(m_Shown);
    if (!image) {
        m_Shown = nullptr;
        m_Sprite.ClearImage();
        return;
    }
    // A different record behind the same handle means the sprite still points at the earlier one,
    // so it is set again before drawing.
    if (image != m_Sprite.m_pImage && !m_Sprite.SetUiImage(m_Shown)) return;
    m_Sprite.m_Color = gCursorAvailable ? K_Color(1.0f, 1.0f, 1.0f, 1.0f) : K_Color(0.5f, 0.5f, 0.5f, 0.75f);
    m_Sprite.SetPositionPixels(x, y);
    // The sprite is visible only for the length of this one draw.
    m_Sprite.m_Hidden = 0;
    m_Sprite.Draw();
    m_Sprite.m_Hidden = 1;
}

void Cursors::DrawAtPointer(uint32_t time) {
    // The animation advances even when no pointer position is available and nothing is drawn.
    Update(time);
    int32_t x = 0, y = 0;
    if (!GetMousePosition(&x, &y)) return;
    Draw(x, y);
}

namespace cursor_globals {
void BuildCursors() {
    BuildGlobalSlot<Cursors, sCursors>();
    // The flag lives outside the slot, so building the object does not reset it.
    gCursorAvailable = 1;
}
void DestroyCursors() {
    DestroyGlobalSlot<Cursors, sCursors>();
}
} // namespace cursor_globals
