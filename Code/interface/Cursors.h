#pragma once
// The mouse cursor the interface draws: one of 60 cursor images of the loaded cursor set, chosen
// by number (27 the default arrow). Sets 1..4 come from the four image columns of Data_Cursors
// (one per clan console layout); an image that does not load leaves its number without an image.
// Beside it, the cursor-available flag: 0 while the action under the cursor cannot be afforded
// (the cursor is then drawn dimmed). One global object, main thread only.
#include "screens/UiImage.h"

#include <cstdint>

constexpr int32_t kCursorCount = 60;
constexpr int32_t kDefaultCursor = 27;

class Cursors {
public:
    Cursors();
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;

    int Start();  // hides the system cursor, set 1, the default arrow
    void Stop();  // shows the system cursor again
    void Clear();
    void Reload(); // after the screen layers were reset: the same set and image again
    int SelectSet(int32_t set); // 0 when it is the loaded one; sets outside 1..4 load nothing
    // The image of a cursor number; null for a number outside 0..59 or an image that did not load.
    UiImageHandle GetImage(int32_t cursor) const;
    // Shows the number (the sprite's image); a number without an image shows nothing.
    void Show(int32_t cursor);
    // Advances the image's animation; draws the sprite with its hot spot at the pointer (pixels),
    // grey at alpha 0.75 while the cursor-available flag is 0. Nothing while stopped, hidden by
    // a script, or without an image.
    void Update(uint32_t time);
    void Draw(int32_t x, int32_t y);
    // Update and Draw at the pointer the input module reports.
    void DrawAtPointer(uint32_t time);
    int32_t GetCurrent() const { return m_Current; }
    int32_t GetSet() const { return m_Set; }
    UiImageHandle GetShownImage() const { return m_Shown; }
    int GetLoadCount() const { return m_LoadCount; } // image loads since construction

    UiImageHandle m_Images[kCursorCount];
    int32_t m_Reserved;
    int32_t m_Current;
    int32_t m_bShown;
    int32_t m_Set;
    int32_t m_bHidden;

private:
    UiImageHandle m_Shown; // the sprite's image
    UiImageSprite m_Sprite;
    int m_LoadCount;
};

extern Cursors& gCursors;
extern int32_t gCursorAvailable;

namespace cursor_globals {
void BuildCursors();
void DestroyCursors();
} // namespace cursor_globals
