#include "K_Rasterizer/K_Material.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

#include <cstring>

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace mat_file {

constexpr uint32_t kWordAStandardBits = 0xFFC00000; // filters, addressing, reserved bit
constexpr uint32_t kWordBStandardBits = 0xFFFF0C00; // coordinate generation, reserved bits
constexpr uint32_t kMinFilterShift = 22;
constexpr uint32_t kMagFilterShift = 24;
constexpr uint32_t kMipFilterShift = 26;
constexpr uint32_t kAddressingShift = 28;
constexpr uint32_t kFilterMask = 3;
constexpr uint32_t kAddressingMask = 7;
constexpr uint32_t kMipNone = 1;
constexpr uint32_t kTextureLoadFlags = 1024;

// Device texture-stage values used by the standard set-ups.
constexpr uint32_t kOpDisable = 1;
constexpr uint32_t kOpSelectArg1 = 2;
constexpr uint32_t kOpSelectArg2 = 3;
constexpr uint32_t kOpModulate = 4;
constexpr uint32_t kArgDiffuse = 0;
constexpr uint32_t kArgCurrent = 1;
constexpr uint32_t kArgTexture = 2;

constexpr uint32_t kSetTextureWordA = 0x36800884; // modulate(texture, diffuse) both, clamp
constexpr uint32_t kSetTextureWordB = 2;
constexpr uint32_t kStageTextureWordA2x = 0x16810885; // modulate 2x(texture, current), wrap
constexpr uint32_t kStageTextureWordA1x = 0x16810884; // modulate(texture, current), wrap

constexpr uint32_t WordA(uint32_t colourOp, uint32_t alphaOp, uint32_t colourArg1,
                         uint32_t colourArg2) {
    return colourOp | alphaOp << 5 | colourArg1 << 10 | colourArg2 << 16;
}
constexpr uint32_t WordB(uint32_t alphaArg1, uint32_t alphaArg2, uint32_t index) {
    return alphaArg1 | alphaArg2 << 5 | index << 12;
}

// Typed little-endian reads that fail past the end of the file; after the first failure every
// read fails, so a loader checks once at the end. The first failure is kept to be reported.
class MatReader {
public:
    explicit MatReader(K_File& file) : m_File(file) {}
    uint32_t U32() {
        uint8_t bytes[4] = {};
        if (m_Ok) {
            const int64_t at = m_File.Tell();
            if (!m_File.Read(bytes, 4, 1)) {
                m_Ok = 0;
                m_Why = K_RefusalReason{"material runs past the end of the file", at};
            }
        }
        if (!m_Ok) return 0;
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
    }
    float F32() {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    K_Color Color() { return K_Color(U32()); }
    // K_String::Read checks the stored size against the bytes left in the file.
    void String(K_String& out) {
        if (m_Ok && !out.Read(m_File, &m_Why)) m_Ok = 0;
    }
    int Ok() const { return m_Ok; }
    void Report() const { K_ReportRefusal(m_File, m_Why.m_Check, m_Why.m_Offset); }

private:
    K_File& m_File;
    int m_Ok = 1;
    K_RefusalReason m_Why;
};

// Versions 1, 2 and 4: one texture for stage 0, filters (and addressing) for all stages.
int ReadSingleTexture(MatReader& in, uint32_t version, K_Material& out) {
    in.String(out.m_Name);
    out.m_Diffuse = in.Color();
    out.m_Ambient = in.Color();
    out.m_Specular = in.Color();
    out.m_Emissive = in.Color();
    out.m_Power = in.F32();
    const uint32_t minFilter = in.U32();
    const uint32_t magFilter = in.U32();
    const uint32_t flags = in.U32();
    K_String texture;
    if (flags & 1) in.String(texture);
    uint32_t addressing = 0;
    if (version >= 2) {
        addressing = in.U32();
        in.U32(); // stored by the editor, used by nothing
    }
    if (version == 4) {
        out.m_DiffuseSource = int(in.U32());
        out.m_AmbientSource = int(in.U32());
        out.m_SpecularSource = int(in.U32());
        out.m_EmissiveSource = int(in.U32());
    }
    // Everything is read before the first texture is loaded, so a damaged file loads none.
    if (!in.Ok()) return 0;

    // These versions never had a usable specular term.
    out.m_Specular.Set(0.0f, 0.0f, 0.0f, 0.0f);
    out.m_Power = 0.0f;
    if (flags & 1) out.SetTexture(K_TextureMgr::Load(texture, int(kTextureLoadFlags)));
    // The file's values are masked to their fields so that a stray value cannot spill into the
    // neighbouring fields of the word.
    const uint32_t filters = (minFilter & kFilterMask) << kMinFilterShift |
                             (magFilter & kFilterMask) << kMagFilterShift |
                             kMipNone << kMipFilterShift;
    constexpr uint32_t kFilterFields = (kFilterMask << kMinFilterShift) |
                                       (kFilterMask << kMagFilterShift) |
                                       (kFilterMask << kMipFilterShift);
    for (TextureStageRecord& stage : out.m_Stages) {
        stage.wordA = (stage.wordA & ~kFilterFields) | filters;
        if (version >= 2) {
            stage.wordA = (stage.wordA & ~(kAddressingMask << kAddressingShift)) |
                          (addressing & kAddressingMask) << kAddressingShift;
        }
    }
    return 1;
}

// Versions 5 and 6: the stage words as stored, a texture for every stage in the mask.
int ReadStages(MatReader& in, uint32_t version, K_Material& out) {
    in.String(out.m_Name);
    if (version == 6) out.m_TextureFactor = in.Color();
    out.m_Diffuse = in.Color();
    out.m_Ambient = in.Color();
    out.m_Specular = in.Color();
    out.m_Emissive = in.Color();
    out.m_Power = in.F32();
    out.m_DiffuseSource = int(in.U32());
    out.m_AmbientSource = int(in.U32());
    out.m_SpecularSource = int(in.U32());
    out.m_EmissiveSource = int(in.U32());
    const uint32_t mask = in.U32();
    K_String textures[kMaterialStageCount];
    for (uint32_t i = 0; i < kMaterialStageCount; ++i) {
        out.m_Stages[i].wordA = in.U32();
        out.m_Stages[i].wordB = in.U32();
        if (mask >> i & 1) in.String(textures[i]);
    }
    if (!in.Ok()) return 0;

    out.m_StageMask = mask;
    for (uint32_t i = 0; i < kMaterialStageCount; ++i) {
        // A texture that fails to load clears the stage's bit; the words stay as stored.
        if (mask >> i & 1)
            out.SetStageHandle(K_TextureMgr::Load(textures[i], int(kTextureLoadFlags)), i);
    }
    return 1;
}

int SameColor(const K_Color& a, const K_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a && a.packed == b.packed;
}

} // namespace mat_file

K_Material::K_Material() {
    Reset();
}

K_Material::~K_Material() = default;

void K_Material::Reset() {
    ResetStages();
    m_Name.Clear();
    m_Changed = 1;
    m_AmbientSource = 1;
    m_DiffuseSource = 1;
    m_EmissiveSource = 0;
    m_SpecularSource = 2;
    m_Ambient.Set(1.0f, 1.0f, 1.0f, 1.0f);
    m_Diffuse.Set(1.0f, 1.0f, 1.0f, 1.0f);
    m_Emissive.Set(0.0f, 0.0f, 0.0f, 1.0f);
    m_Specular.Set(0.0f, 0.0f, 0.0f, 0.0f);
    m_Power = 0.0f;
    m_StageMask = 0;
    m_TextureFactor.Set(1.0f, 1.0f, 1.0f, 1.0f);
}

void K_Material::ResetStages() {
    for (uint32_t i = 0; i < kMaterialStageCount; ++i) {
        m_Stages[i].texture = nullptr;
        m_Stages[i].wordA = kMaterialDefaultWordA;
        m_Stages[i].wordB = MaterialDefaultWordB(i);
    }
}

int K_Material::Load(const K_String& path) {
    Reset();
    K_File file;
    if (!path.GetWide() || !file.Open(path.GetWide())) return 0;
    mat_file::MatReader in(file);
    const uint32_t version = in.U32();
    if (!in.Ok()) {
        in.Report();
        return 0;
    }

    // Read into a scratch material and take it over only when the whole file was good.
    K_Material loaded;
    int ok = 1;
    if (version == 1 || version == 2 || version == 4)
        ok = mat_file::ReadSingleTexture(in, version, loaded);
    else if (version == 5 || version == 6)
        ok = mat_file::ReadStages(in, version, loaded);
    // Version 3 stores nothing, and other versions are not ours: both keep the defaults.
    if (!ok) {
        in.Report();
        return 0;
    }
    *this = loaded;
    m_Changed = 1;
    return 1;
}

void K_Material::SetStageHandle(K_TextureHandle handle, uint32_t stage) {
    if (stage >= kMaterialStageCount) return;
    m_Changed = 1;
    if (handle && K_TextureMgr::IsValid(handle)) {
        m_Stages[stage].texture = handle;
        m_StageMask |= 1u << stage;
    } else {
        m_Stages[stage].texture = nullptr;
        m_StageMask &= ~(1u << stage);
    }
}

K_TextureHandle K_Material::GetStageTexture(uint32_t stage) const {
    return stage < kMaterialStageCount ? m_Stages[stage].texture : nullptr;
}

void K_Material::SetTexture(K_TextureHandle handle) {
    SetStageHandle(handle, 0);
    if (m_Stages[0].texture) {
        m_Stages[0].wordA = mat_file::kSetTextureWordA;
        m_Stages[0].wordB = mat_file::kSetTextureWordB;
        return;
    }
    m_Stages[0].wordA = kMaterialDefaultWordA;
    m_Stages[0].wordB = MaterialDefaultWordB(0);
    if (RasterizerFuncTable.ResetTextureStages) RasterizerFuncTable.ResetTextureStages();
}

int K_Material::SetStageTexture(uint32_t stage, K_TextureHandle handle) {
    if (stage >= kMaterialStageCount) return 0;
    if (!handle) return 1;
    SetStageHandle(handle, stage);
    m_Stages[stage].wordA = Rasterizer::IsVoodooAdapter() ? mat_file::kStageTextureWordA1x
                                                          : mat_file::kStageTextureWordA2x;
    m_Stages[stage].wordB = mat_file::WordB(mat_file::kArgTexture, mat_file::kArgCurrent, stage);
    return 1;
}

void K_Material::SetTextures(K_TextureHandle a, K_TextureHandle b) {
    m_Changed = 1;
    if (!b) {
        if (a) SetStageHandle(a, 0);
        m_TextureFactor.Set(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    if (!a) {
        m_TextureFactor.Set(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    SetStageHandle(b, 0);
    SetStageHandle(a, 1);
    auto setA = [this](uint32_t stage, uint32_t fields) {
        m_Stages[stage].wordA = (m_Stages[stage].wordA & mat_file::kWordAStandardBits) | fields;
    };
    auto setB = [this](uint32_t stage, uint32_t fields) {
        m_Stages[stage].wordB = (m_Stages[stage].wordB & mat_file::kWordBStandardBits) | fields;
    };
    if (Rasterizer::IsVoodooAdapter()) {
        // On the flagged adapter the diffuse colour comes in through a third stage without a
        // texture. Stage 0's second colour argument is not used by its operation; it is set to
        // current.
        setA(0, mat_file::WordA(mat_file::kOpSelectArg1, mat_file::kOpDisable,
                                mat_file::kArgTexture, mat_file::kArgCurrent));
        setB(0, mat_file::WordB(mat_file::kArgTexture, mat_file::kArgCurrent, 0));
        setA(1, mat_file::WordA(mat_file::kOpModulate, mat_file::kOpModulate, mat_file::kArgTexture,
                                mat_file::kArgCurrent));
        setB(1, mat_file::WordB(mat_file::kArgTexture, mat_file::kArgCurrent, 0));
        setA(2, mat_file::WordA(mat_file::kOpModulate, mat_file::kOpModulate, mat_file::kArgCurrent,
                                mat_file::kArgDiffuse));
        setB(2, mat_file::WordB(mat_file::kArgCurrent, mat_file::kArgDiffuse, 0));
        m_StageMask |= 1u << 2;
    } else {
        setA(0, mat_file::WordA(mat_file::kOpModulate, mat_file::kOpSelectArg2,
                                mat_file::kArgTexture, mat_file::kArgDiffuse));
        setB(0, mat_file::WordB(mat_file::kArgTexture, mat_file::kArgDiffuse, 0));
        setA(1, mat_file::WordA(mat_file::kOpModulate, mat_file::kOpModulate, mat_file::kArgTexture,
                                mat_file::kArgCurrent));
        setB(1, mat_file::WordB(mat_file::kArgTexture, mat_file::kArgCurrent, 0));
    }
}

int K_Material::Equals(const K_Material& other) const {
    if (!m_Name.IsEqual(other.m_Name) || m_StageMask != other.m_StageMask) return 0;
    for (uint32_t i = 0; i < kMaterialStageCount; ++i) {
        const TextureStageRecord& mine = m_Stages[i];
        const TextureStageRecord& theirs = other.m_Stages[i];
        if (mine.texture != theirs.texture || mine.wordA != theirs.wordA ||
            mine.wordB != theirs.wordB)
            return 0;
    }
    return m_AmbientSource == other.m_AmbientSource && m_DiffuseSource == other.m_DiffuseSource &&
           m_EmissiveSource == other.m_EmissiveSource &&
           m_SpecularSource == other.m_SpecularSource &&
           mat_file::SameColor(m_TextureFactor, other.m_TextureFactor) &&
           mat_file::SameColor(m_Ambient, other.m_Ambient) &&
           mat_file::SameColor(m_Diffuse, other.m_Diffuse) &&
           mat_file::SameColor(m_Emissive, other.m_Emissive) &&
           mat_file::SameColor(m_Specular, other.m_Specular) && m_Power == other.m_Power;
}
