#pragma once
// UI images: small files naming an animated texture, its size on screen and its hot spot,
// loaded by name into one global registry, and the sprite that shows one of them placed by its
// hot spot (the mouse cursor is one). Registry and the interface image cache live for the run;
// ClearUiImages empties both. Main thread only.
#include "effects/UvAnimCache.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenSprite.h"

#include <cstdint>
#include <vector>

struct K_RefusalReason;

// The stored form (.kui): reserved word, width and height (fractions of the screen), hot spot
// (fractions of the image) and the .uva name relative to the file's folder.
struct UiImageFile {
    static constexpr uint32_t kFixedSize = 20;

    uint32_t m_Reserved = 0;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_HotSpotX = 0.0f;
    float m_HotSpotY = 0.0f;
    LayoutString m_Animation;
    std::vector<uint8_t> m_Trailing; // bytes after the name (ignored by the engine)

    // 1 read, 0 refused (pWhy: the check and its offset). A float that is not finite and a
    // name longer than the bytes left are refused.
    int Read(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy);
    std::vector<uint8_t> Write() const;
};

struct UiImage {
    K_String m_Name;
    UvAnimHandle m_Animation = nullptr; // null when the file names none or it did not load
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_HotSpotX = 0.0f;
    float m_HotSpotY = 0.0f;
    uint32_t m_ReferenceCount = 0;
};

using UiImageHandle = K_List<UiImage>::Node*;

// The image registered under that path (its reference count raised), else the file read and
// registered. Null when the file cannot be opened or is refused (reported with its check and
// offset); a .uva that does not load leaves the image without animation.
UiImageHandle LoadUiImage(const K_String& path);
UiImageHandle FindUiImage(const K_String& name);
UiImage* GetUiImage(UiImageHandle handle); // null for a handle not in the registry
void ClearUiImages();
UvAnimCache& GetUiImageCache();

class UiImageSprite : public ScreenSprite {
public:
    UiImageSprite();
    ~UiImageSprite();

    // The sprite, or null (showing nothing) when the handle is null or not registered. The
    // position is kept: the owner places it afterwards.
    UiImageSprite* SetUiImage(UiImageHandle handle);
    void ClearImage();
    void SetPosition(float x, float y); // where the hot spot goes, fractions of the screen
    void SetPositionPixels(int32_t x, int32_t y);
    void Update(uint32_t time);
    void Draw(); // queues and draws the sprite queue now, unless hidden

    UiImage* m_pImage = nullptr;
    float m_HotX = 0.0f;
    float m_HotY = 0.0f;
    uint32_t m_Hidden = 1;
};
