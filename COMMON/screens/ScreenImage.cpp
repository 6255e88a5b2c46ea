/*
 * Shows one picture on a control's rectangle, and offers helpers that load an animation by name
 * and tint a picture. The control keeps its own geometry and colours, and the setters pass them on
 * to m_Picture, which is what gets queued for drawing. Code that writes the control's fields
 * directly must therefore call UpdateLayout or a setter afterwards.
 */
#include "screens/ScreenImage.h"

#include "screens/LayoutFile.h"

UvAnimHandle LoadScreenAnimation(const LayoutValue& name, const ScreenLoadContext& context) {
    UvAnimCache* cache = GetInterfaceUvAnimCache();
    const K_String text = name.m_Text.ToString();
    if (!cache || text.GetLength() == 0) return nullptr;
    K_String path(context.m_Folder);
    // The name is appended straight to the folder text, with nothing put between them here.
    path.Append(text);
    return LoadUvAnimation(*cache, path);
}

void TintPicture(ScreenSprite& picture, const ScreenControl& control, float alpha) {
    K_Color colour = (control.m_Flags & ScreenControl::kHighlighted) ? control.m_HighlightColor
                                                                      : control.m_Color;
    // The result is built from the control's stored colour each time, so repeated fades do not add
    // up: a stored alpha of 0.8 with alpha 0.5 gives 0.4 on every call.
    if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
    picture.m_Color = colour;
    picture.m_Faded = alpha != 1.0f;
}

void ScreenImage::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    if (const auto* image = dynamic_cast<const ScreenImage*>(&other)) m_Picture.CopyFrom(image->m_Picture);
}

void ScreenImage::UpdateLayout() {
    m_Picture.SetPositionNormalised(m_X, m_Y);
    m_Picture.SetSizeNormalised(m_Width, m_Height);
}

void ScreenImage::StartAnimations(int time) {
    m_Picture.m_Animation.Start(uint32_t(time));
}

void ScreenImage::Update(uint32_t time) {
    m_Picture.Update(time);
    QueueSprite(&m_Picture);
}

void ScreenImage::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Picture.SetPositionNormalised(x, y);
}

void ScreenImage::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Picture.SetSizeNormalised(w, h);
}

void ScreenImage::SetDepth(float z) {
    m_Depth = z;
    m_Picture.m_Depth = z;
}

void ScreenImage::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    // While highlighted, only the stored colour changes; HighlightOff brings it to the picture.
    if (!(m_Flags & kHighlighted)) m_Picture.m_Color = colour;
}

void ScreenImage::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Picture.m_Color = colour;
}

void ScreenImage::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Picture.m_Color = m_HighlightColor;
}

void ScreenImage::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Picture.m_Color = m_Color;
}

void ScreenImage::SetAlpha(float alpha) {
    TintPicture(m_Picture, *this, alpha);
}

int ScreenImage::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    if (at + 2 > record.m_Values.size()) return 0;
    m_Picture.m_Blend = record.m_Values[at].m_Word;
    SetAnimation(LoadScreenAnimation(record.m_Values[at + 1], context));
    // The base fields already hold the rectangle and depth. Passing them through the setters
    // copies them into the sprite.
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    SetDepth(m_Depth);
    return 1;
}

void ScreenImage::SetAnimation(UvAnimHandle handle) {
    m_Picture.SetAnimation(handle);
}

void ScreenImage::ResyncAnimation() {
    m_Picture.m_Animation.Resync();
}
