/*
 * Reads small image description files, keeps the results in one registry and shows one of them
 * through a sprite placed by its hot spot. A load searches the registry by path first; on a miss
 * it parses the file, loads the animation named there through the shared cache and appends an
 * entry. Handles are list nodes, checked against the list before a sprite keeps a pointer to the
 * entry. A sprite takes its image first and its position afterwards, because the hot-spot offset
 * depends on the image's size.
 */
#include "screens/UiImage.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

#include <bit>
#include <cmath>
#include <cstring>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace ui_image {

struct Registry {
    K_List<UiImage> m_Images{32, 32};
    UvAnimCache m_Cache;
};

// Built on first use and not deleted, so it stays valid for code that runs during static
// destruction.
Registry& State() {
    static Registry* registry = new Registry;
    return *registry;
}

// Low byte first: 0x01020304 goes out as 04 03 02 01. Read copies words in the machine's own
// order, so the two agree on a little-endian machine.
void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
}

} // namespace ui_image

// Parses into a local and moves it over at the end, so a refusal leaves this object at its
// defaults rather than half filled.
int UiImageFile::Read(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy) {
    auto fail = [&](const char* check, uint64_t offset) {
        if (pWhy) {
            pWhy->m_Check = check;
            pWhy->m_Offset = int64_t(offset);
        }
        return 0;
    };
    *this = UiImageFile();
    if (size < kFixedSize) return fail("the fixed block is cut short", 0);
    UiImageFile file;
    uint32_t words[5];
    std::memcpy(words, bytes, sizeof words);
    for (int i = 1; i < 5; ++i)
        if (!std::isfinite(std::bit_cast<float>(words[i])))
            return fail("a stored float is not finite", uint64_t(i) * 4);
    file.m_Reserved = words[0];
    file.m_Width = std::bit_cast<float>(words[1]);
    file.m_Height = std::bit_cast<float>(words[2]);
    file.m_HotSpotX = std::bit_cast<float>(words[3]);
    file.m_HotSpotY = std::bit_cast<float>(words[4]);
    uint64_t at = kFixedSize;
    if (size - at < 5) return fail("the animation name's form and size are cut short", at);
    file.m_Animation.m_Form = bytes[at];
    uint32_t count = 0;
    std::memcpy(&count, bytes + at + 1, 4);
    // A nonzero form stores one byte per unit and a zero form two, so a count of 3 means 3 or 6
    // bytes. The 64-bit product keeps a huge count from wrapping past the length check below.
    const uint64_t length = file.m_Animation.m_Form ? uint64_t(count) : uint64_t(count) * 2;
    if (length > size - at - 5) return fail("the animation name is longer than the bytes left", at);
    file.m_Animation.m_Bytes.assign(bytes + at + 5, bytes + at + 5 + length);
    at += 5 + length;
    file.m_Trailing.assign(bytes + at, bytes + size);
    *this = std::move(file);
    return 1;
}

std::vector<uint8_t> UiImageFile::Write() const {
    std::vector<uint8_t> out;
    ui_image::PutWord(out, m_Reserved);
    for (float f : {m_Width, m_Height, m_HotSpotX, m_HotSpotY})
        ui_image::PutWord(out, std::bit_cast<uint32_t>(f));
    out.push_back(m_Animation.m_Form);
    ui_image::PutWord(out, uint32_t(m_Animation.m_Form ? m_Animation.m_Bytes.size()
                                                       : m_Animation.m_Bytes.size() / 2));
    out.insert(out.end(), m_Animation.m_Bytes.begin(), m_Animation.m_Bytes.end());
    out.insert(out.end(), m_Trailing.begin(), m_Trailing.end());
    return out;
}

UiImageHandle FindUiImage(const K_String& name) {
    for (UiImageHandle node = ui_image::State().m_Images.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data.m_Name.IsEqual(name)) return node;
    return nullptr;
}

UiImage* GetUiImage(UiImageHandle handle) {
    if (!handle) return nullptr;
    for (UiImageHandle node = ui_image::State().m_Images.GetHeadNode(); node; node = node->m_pNext)
        if (node == handle) return &node->m_Data;
    return nullptr;
}

UiImageHandle LoadUiImage(const K_String& path) {
    if (UiImageHandle found = FindUiImage(path)) {
        ++found->m_Data.m_ReferenceCount;
        return found;
    }
    K_File file;
    uint32_t size = 0;
    if (!path.GetWide() || !file.Open(path.GetWide()) || !file.GetSize32(size)) {
        K_ReportRefusal(path, "the file cannot be opened", -1);
        return nullptr;
    }
    std::vector<uint8_t> bytes(size);
    if (size && !file.Read(bytes.data(), size, 1)) {
        K_ReportRefusal(path, "the file cannot be read", -1);
        return nullptr;
    }
    file.Close();
    UiImageFile stored;
    K_RefusalReason why;
    if (!stored.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path, why);
        return nullptr;
    }
    UiImage image;
    image.m_Name.Copy(path);
    image.m_Width = stored.m_Width;
    image.m_Height = stored.m_Height;
    image.m_HotSpotX = stored.m_HotSpotX;
    image.m_HotSpotY = stored.m_HotSpotY;
    const K_String animation = stored.m_Animation.ToString();
    // The name is joined to the description file's own directory. With an empty name the animation
    // stays null.
    if (animation.GetLength()) {
        K_String name;
        path.GetDirectory(name, 1);
        name.Append(animation);
        image.m_Animation = LoadUvAnimation(ui_image::State().m_Cache, name);
    }
    return ui_image::State().m_Images.AddTail(image);
}

// Sprites must drop their image before this, since m_pImage points into a registry entry.
void ClearUiImages() {
    ui_image::State().m_Images.RemoveAll();
    ui_image::State().m_Cache.ReleaseAll();
}

UvAnimCache& GetUiImageCache() {
    return ui_image::State().m_Cache;
}

UiImageSprite::UiImageSprite() {
    m_Depth = 0.00005f; // in front of every control
    m_Blend = 1;
}

UiImageSprite::~UiImageSprite() {
    ClearImage();
}

// Clearing first means a null or unknown handle leaves no old image behind. It also zeroes the
// remembered hot spot, so call SetPosition afterwards to apply the new image's offset.
UiImageSprite* UiImageSprite::SetUiImage(UiImageHandle handle) {
    ClearImage();
    if (!handle) return nullptr;
    UiImage* image = GetUiImage(handle);
    if (!image) return nullptr;
    m_pImage = image;
    m_Animation.SetDescriptor(ui_image::State().m_Cache, image->m_Animation);
    m_Animation.Restart();
    SetSizeNormalised(image->m_Width, image->m_Height);
    return this;
}

void UiImageSprite::ClearImage() {
    m_pImage = nullptr;
    m_HotX = 0.0f;
    m_HotY = 0.0f;
}

void UiImageSprite::SetPosition(float x, float y) {
    m_HotX = x;
    m_HotY = y;
    if (!m_pImage) return;
    // The hot spot is a fraction of the image: with x 0.5, width 0.04 and hot spot 0.25 the left
    // edge goes to 0.5 - 0.01 = 0.49.
    SetPositionNormalised(x - m_pImage->m_HotSpotX * m_pImage->m_Width,
                          y - m_pImage->m_HotSpotY * m_pImage->m_Height);
}

void UiImageSprite::SetPositionPixels(int32_t x, int32_t y) {
    uint32_t w = 0, h = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&w, &h);
    // Without a screen size the sprite stays where it is, which also avoids dividing by zero. On a
    // 1920-pixel screen, x 960 becomes 0.5.
    if (!w || !h) return;
    SetPosition(float(x) / float(w), float(y) / float(h));
}

void UiImageSprite::Update(uint32_t time) {
    m_Animation.Update(time);
}

void UiImageSprite::Draw() {
    if (m_Hidden) return;
    QueueSprite(this);
    DrawSprites();
}
