#pragma once
// One playing of a UV-animation descriptor for one drawn thing (a picture, a meter, a particle):
// its own clock and frame, and the four corner texture coordinates its owner copies into its
// quad. Many instances share a descriptor; none owns it.
#include "effects/UvAnimCache.h"
#include "k_standard/K_Random.h"

#include <cstdint>

class UvAnimation {
public:
    UvAnimation();
    ~UvAnimation() = default;
    UvAnimation(const UvAnimation&) = default;
    UvAnimation& operator=(const UvAnimation&) = default;

    UvAnimDesc* SetDescriptor(const UvAnimCache& cache, UvAnimHandle handle);
    int Start(uint32_t now); // 0 without a descriptor
    void Restart();
    void Resync();
    void Update(uint32_t now);
    void Advance(float seconds);
    void GetCornerUV(uint32_t corner, float& u, float& v) const;
    uint32_t SetCornerUV(uint32_t corner, float u, float v);
    // With a descriptor, the corners again as the current frame gives them (after a cut).
    void RefreshCorners();

    // The module's own generator for start mode 1, never one of the game's streams.
    static K_Random& GetRandom();

    UvAnimDesc* m_pDesc = nullptr;
    uint32_t m_LastTime = 0;
    uint32_t m_CurrentFrame = 0;
    float m_Time = 0.0f;
    uint32_t m_PresetFrame = 0;
    uint32_t m_Backwards = 0;
    UvCorner m_Corners[4];
};
