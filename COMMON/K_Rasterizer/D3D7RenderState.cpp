/*
 * Keeps a copy of the device's render states, transforms, viewport and current material, and sends
 * changes on to the raster device. Most on/off and mode setters send only a difference and return
 * the previous value, so a caller can restore it later. ApplyMaterial sends the colours and
 * remembers the material, whose stages D3D7Draw::FlushMaterial reads at each draw. The device's
 * world has z mirrored, which the world matrix, the view matrix and the lights all have to follow.
 * The caches are only right if DefaultRenderState runs after every device creation and no other
 * code sends these states.
 */
#include "K_Rasterizer/D3D7RenderState.h"

#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/D3D7Draw.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cmath>
#include <cstring>

namespace {

struct RenderStateBlock {
    // Start values before any device: the default render state overwrites them all.
    int alphaBlend = 1;
    uint32_t srcBlend = 2;
    uint32_t dstBlend = 2;
    int alphaTest = 1;
    int clipping = 0;
    int cullMode = 1;
    int dither = 0;
    int fillMode = 1;
    int lighting = 0;
    int shadeMode = 1;
    int specular = 1;
    int colorVertex = 0;
    int zEnable = 0;
    int zWrite = 0;
    int normalizeNormals = 1;
    int zFunc = 1;
    int zBias = 0;
    int fogEnable = 1; // slot 76's
    int fogOn = 0;     // slot 59's own flag
    int userFlag = 0;
    uint32_t fogColor = 0;
    K_Color materialDiffuse, materialAmbient, materialSpecular, materialEmissive;
    // Both material pointers are borrowed; nothing here frees them. The current one is read at
    // every draw, so it must stay alive until another material is applied or the pointer is
    // cleared.
    K_Material* currentMaterial = nullptr;
    K_Material* defaultMaterial = nullptr;
    RasterViewport viewport{};
    // World and view are kept as the device gets them, with z already mirrored, not as the engine
    // passed them in.
    float world[16] = {};
    float view[16] = {};
    float projection[16] = {};
    uint32_t triangles = 0;
};

RenderStateBlock g_RenderState;

void RsSendState(RasterState state, uint32_t value) {
    GetRasterDevice()->SetRenderState(state, value);
}

// The shared rule of the cached setters: only a difference is stored and sent.
int RsSetCachedState(int& cache, int value, RasterState state) {
    // With 0 cached, a call with 1 stores and sends 1 and returns 0; a second such call sends
    // nothing and returns 1. Values are compared as plain numbers, so passing 2 where 1 is cached
    // counts as a change.
    int previous = cache;
    if (value != previous) {
        cache = value;
        RsSendState(state, static_cast<uint32_t>(value));
    }
    return previous;
}

// The engine's enumerations, with their "any other value means" rules. The device takes the
// same numbers, so a mapped mode is sent as it is.
int RsCullModeOf(int mode) {
    // Mapping happens before the comparison with the cache: mode 7 becomes 2, sends nothing if 2
    // is already set, and reads back as 2.
    return (mode == 1 || mode == 3) ? mode : 2;
}
int RsFillModeOf(int mode) {
    return (mode == 1 || mode == 2) ? mode : 3;
}
int RsShadeModeOf(int mode) {
    return mode == 1 ? 1 : 2;
}
int RsZFuncOf(int function) {
    // Functions 1 to 8 pass through; 0, 9 or a negative number becomes 4.
    return (function >= 1 && function <= 8) ? function : 4;
}

// Render states are 32-bit integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000. A cast would convert the number instead and lose the fraction.
uint32_t RsFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void RsCopyMatrix(float out[16], const K_Matrix& matrix) {
    std::memcpy(out, matrix.m, sizeof(float) * 16);
}

// Alpha comes separately because lights and the emissive colour are sent with alpha 0, whatever
// the engine's colour holds.
RasterColorValue RsColorValue(const K_Color& color, float alpha) {
    return RasterColorValue{color.r, color.g, color.b, alpha};
}

// Transforms are not compared with the stored copy; every call sends.
void RsSendTransform(RasterTransform which, float stored[16], const K_Matrix& matrix) {
    RsCopyMatrix(stored, matrix);
    GetRasterDevice()->SetTransform(which, stored);
}

} // namespace

// The enable is cached first because the factors are judged by the new flag, not the old one. The
// return value covers the enable only; SetAlphaBlendEx also hands back the factors.
int D3D7RenderState::SetAlphaBlend(int enable, uint32_t srcFactor, uint32_t dstFactor) {
    RenderStateBlock& s = g_RenderState;
    int previous = RsSetCachedState(s.alphaBlend, enable, RasterState::AlphaBlendEnable);
    // Factors given while blending is off are neither cached nor sent.
    if (s.alphaBlend) {
        if (srcFactor != s.srcBlend) {
            s.srcBlend = srcFactor;
            RsSendState(RasterState::SrcBlend, srcFactor);
        }
        if (dstFactor != s.dstBlend) {
            s.dstBlend = dstFactor;
            RsSendState(RasterState::DestBlend, dstFactor);
        }
    }
    return previous;
}

int D3D7RenderState::SetAlphaBlendEx(int enable, uint32_t* previousSrc, uint32_t* previousDst,
                                     uint32_t srcFactor, uint32_t dstFactor) {
    // The factors must be read before SetAlphaBlend overwrites them. They are the last ones given
    // while blending was on, which need not be those of the latest call.
    if (previousSrc) *previousSrc = g_RenderState.srcBlend;
    if (previousDst) *previousDst = g_RenderState.dstBlend;
    return SetAlphaBlend(enable, srcFactor, dstFactor);
}

int D3D7RenderState::SetAlphaTest(int enable, float reference) {
    RenderStateBlock& s = g_RenderState;
    int previous = RsSetCachedState(s.alphaTest, enable, RasterState::AlphaTestEnable);
    // The reference is clamped on every call, not only when the enable changes: a value outside
    // 0..1 would otherwise reach the device as a byte out of range (or, negative, as garbage).
    if (!(reference >= 0.0f)) reference = 0.0f;
    // The negated comparison above also catches NaN, which fails every ordered comparison, and
    // turns it into 0.
    if (reference > 1.0f) reference = 1.0f;
    // The reference has no cache: it goes out on every call that leaves the test on, and on none
    // that leaves it off. The cast truncates, so 0.5 gives 127.5 and is sent as 127.
    if (s.alphaTest) RsSendState(RasterState::AlphaRef, static_cast<uint32_t>(reference * 255.0f));
    return previous;
}

int D3D7RenderState::SetClipping(int enable) {
    return RsSetCachedState(g_RenderState.clipping, enable, RasterState::Clipping);
}

int D3D7RenderState::SetCullMode(int mode) {
    return RsSetCachedState(g_RenderState.cullMode, RsCullModeOf(mode), RasterState::CullMode);
}

int D3D7RenderState::SetDither(int enable) {
    return RsSetCachedState(g_RenderState.dither, enable, RasterState::DitherEnable);
}

int D3D7RenderState::SetFillMode(int mode) {
    return RsSetCachedState(g_RenderState.fillMode, RsFillModeOf(mode), RasterState::FillMode);
}

int D3D7RenderState::SetLighting(int enable, int lightArg) {
    RenderStateBlock& s = g_RenderState;
    int previous = s.lighting;
    // The lights are reapplied only when the enable changes; a call that repeats the current value
    // ignores lightArg.
    if (enable != previous) {
        s.lighting = enable;
        RsSendState(RasterState::Lighting, static_cast<uint32_t>(enable));
        K_LightMgr::ApplyAll(enable, lightArg);
    }
    return previous;
}

int D3D7RenderState::SetShadeMode(int mode) {
    return RsSetCachedState(g_RenderState.shadeMode, RsShadeModeOf(mode), RasterState::ShadeMode);
}

int D3D7RenderState::SetSpecular(int enable) {
    return RsSetCachedState(g_RenderState.specular, enable, RasterState::SpecularEnable);
}

int D3D7RenderState::SetColorVertex(int enable) {
    return RsSetCachedState(g_RenderState.colorVertex, enable, RasterState::ColorVertex);
}

int D3D7RenderState::SetZEnable(int enable) {
    return RsSetCachedState(g_RenderState.zEnable, enable, RasterState::ZEnable);
}

int D3D7RenderState::SetZWrite(int enable) {
    return RsSetCachedState(g_RenderState.zWrite, enable, RasterState::ZWriteEnable);
}

int D3D7RenderState::SetNormalizeNormals(int enable) {
    return RsSetCachedState(g_RenderState.normalizeNormals, enable, RasterState::NormalizeNormals);
}

int D3D7RenderState::GetCullMode() {
    return g_RenderState.cullMode;
}
int D3D7RenderState::GetFillMode() {
    return g_RenderState.fillMode;
}

// Reads the material back from the device, not from the colours kept by ApplyMaterial. The alpha
// of the ambient and emissive colours is not taken over: `out` keeps its own.
RasterResult D3D7RenderState::GetMaterial(K_Material* out) {
    if (!out) return kRasterInvalidArg;
    RasterMaterial material{};
    GetRasterDevice()->GetMaterial(material);
    out->m_Diffuse.Set(material.diffuse.r, material.diffuse.g, material.diffuse.b,
                       material.diffuse.a);
    out->m_Ambient.Set(material.ambient.r, material.ambient.g, material.ambient.b,
                       out->m_Ambient.a);
    out->m_Specular.Set(material.specular.r, material.specular.g, material.specular.b,
                        material.specular.a);
    out->m_Emissive.Set(material.emissive.r, material.emissive.g, material.emissive.b,
                        out->m_Emissive.a);
    out->m_Power = material.power;
    return kRasterOk;
}

int D3D7RenderState::GetShadeMode() {
    return g_RenderState.shadeMode;
}
int D3D7RenderState::GetZBias() {
    // Asks the device itself, unlike the neighbouring getters, which return the cached value.
    return GetRasterDevice()->GetZBias();
}
int D3D7RenderState::GetAlphaBlend() {
    return g_RenderState.alphaBlend;
}
int D3D7RenderState::GetAlphaTest() {
    return g_RenderState.alphaTest;
}
int D3D7RenderState::GetClipping() {
    return g_RenderState.clipping;
}
int D3D7RenderState::GetDither() {
    return g_RenderState.dither;
}
int D3D7RenderState::GetLighting() {
    return g_RenderState.lighting;
}
int D3D7RenderState::GetSpecular() {
    return g_RenderState.specular;
}
int D3D7RenderState::GetColorVertex() {
    return g_RenderState.colorVertex;
}
int D3D7RenderState::GetZWrite() {
    return g_RenderState.zWrite;
}

RasterResult D3D7RenderState::SetAmbient(const K_Color* color) {
    if (!color) return kRasterInvalidArg;
    RsSendState(RasterState::Ambient, color->packed);
    return kRasterOk;
}

// Alpha is scaled along with the colour channels. Like SetAmbient this has no cache, so every
// valid call sends.
RasterResult D3D7RenderState::SetAmbientScaled(float scale, const K_Color* color) {
    if (!color) return kRasterInvalidArg;
    K_Color scaled(color->r * scale, color->g * scale, color->b * scale, color->a * scale);
    RsSendState(RasterState::Ambient, scaled.packed);
    return kRasterOk;
}

// Recovers the clip planes and aspect from a matrix laid out as BuildProjectionMatrix writes it.
// For near 1 and far 2 that matrix has m33 = 2 and m43 = -2, so far = -2 / (1 - 2) = 2 and near =
// 2 - 2 / 2 = 1.
int D3D7RenderState::GetProjectionParams(const K_Matrix* matrix, float params[4]) {
    if (!matrix || !params) return 0;
    float m11 = matrix->m[0][0];
    float m22 = matrix->m[1][1];
    float m33 = matrix->m[2][2];
    float m43 = matrix->m[3][2];
    // Each of these values would make a division below fail: m33 = 1 the far plane, m33 = 0 the
    // near plane, m22 = 0 the aspect. `params` is left untouched then.
    if (m33 == 0.0f || m33 == 1.0f || m22 == 0.0f) return 0;
    float farZ = m43 / (1.0f - m33);
    params[0] = 2.0f * std::atan2(1.0f, m22) * (m11 / m22);
    params[1] = m11 / m22;
    params[2] = farZ - farZ / m33;
    params[3] = farZ;
    return 1;
}

// Builds a perspective matrix for row vectors that maps nearZ to depth 0 and farZ to depth 1. With
// near 1 and far 2, q is 2: z = 1 gives (2 - 2) / 1 = 0 and z = 2 gives (4 - 2) / 2 = 1.
int D3D7RenderState::BuildProjectionMatrix(K_Matrix* out, float fov, float aspect, float nearZ,
                                           float farZ) {
    // Planes that meet would make q divide by zero.
    if (std::fabs(farZ - nearZ) < 0.01f) K_FATAL(u"Near and Far clip planes are too close.");
    // An angle near 0 makes the tangent vanish and h grow without bound. The sine also catches a
    // full turn of 2 pi.
    if (std::fabs(std::sin(fov / 2.0f)) < 0.01f) K_FATAL(u"Vertical FOV is too small.");
    float h = 1.0f / std::tan(fov / 2.0f);
    float q = farZ / (farZ - nearZ);
    out->SetZero();
    // The aspect multiplies the x scale, so it is height over width: a 90 degree angle and 0.75
    // give 0.75 for x and 1 for y.
    out->m[0][0] = h * aspect;
    out->m[1][1] = h;
    out->m[2][2] = q;
    // Copies view z into w, which produces the perspective divide.
    out->m[2][3] = 1.0f;
    out->m[3][2] = -nearZ * q;
    return 1;
}

RasterResult D3D7RenderState::SetProjection(K_Matrix* out, float fov, float aspect, float nearZ,
                                            float farZ) {
    K_Matrix projection;
    if (!BuildProjectionMatrix(&projection, fov, aspect, nearZ, farZ)) return kRasterInvalidArg;
    if (out) *out = projection;
    RsSendTransform(RasterTransform::Projection, g_RenderState.projection, projection);
    return kRasterOk;
}

// Only the five elements that a centred perspective matrix uses are taken over; whatever else the
// caller's matrix holds is dropped.
RasterResult D3D7RenderState::SetProjectionMatrix(const K_Matrix* matrix) {
    if (!matrix) return kRasterInvalidArg;
    K_Matrix projection;
    projection.SetZero();
    projection.m[0][0] = matrix->m[0][0];
    projection.m[1][1] = matrix->m[1][1];
    projection.m[2][2] = matrix->m[2][2];
    projection.m[2][3] = matrix->m[2][3];
    projection.m[3][2] = matrix->m[3][2];
    RsSendTransform(RasterTransform::Projection, g_RenderState.projection, projection);
    return kRasterOk;
}

RasterResult D3D7RenderState::SetProjectionFromMatrix(const K_Matrix* source, K_Matrix* copy) {
    if (!source) return kRasterInvalidArg;
    // The caller's copy is the complete source, not the reduced matrix that is sent.
    if (copy) *copy = *source;
    K_Matrix projection;
    projection.SetZero();
    projection.m[0][0] = source->m[0][0];
    projection.m[1][1] = source->m[1][1];
    projection.m[2][2] = source->m[2][2];
    projection.m[2][3] = source->m[2][3];
    projection.m[3][2] = source->m[3][2];
    // Unlike SetProjectionMatrix this keeps the last element. An orthographic matrix needs it:
    // there m[2][3] is 0 and w comes from this 1 alone.
    projection.m[3][3] = source->m[3][3];
    RsSendTransform(RasterTransform::Projection, g_RenderState.projection, projection);
    return kRasterOk;
}

// Builds the view from three perpendicular unit axes, one per column: r sideways, u upwards and d
// towards the target. `up` need not be perpendicular to the direction, but it must not be parallel
// to it, as their cross product would then be zero.
RasterResult D3D7RenderState::SetViewLookAt(K_Matrix* out, const K_Vector3* eye,
                                            const K_Vector3* target, const K_Vector3* up) {
    if (!eye || !target || !up) return kRasterInvalidArg;
    K_Vector3 d = *target - *eye;
    float length = std::sqrt(d.LengthSquared());
    // Eye and target at the same place give no direction. The call stops here, with `out` and the
    // device unchanged.
    if (length < 1e-6f) return kRasterInvalidArg;
    d = d * (1.0f / length);
    K_Vector3 r;
    r.Cross(d, *up);
    r.Normalize();
    K_Vector3 u;
    u.Cross(r, d);
    u.Normalize();

    K_Matrix view;
    view.m[0][0] = r.x, view.m[0][1] = u.x, view.m[0][2] = d.x, view.m[0][3] = 0.0f;
    view.m[1][0] = r.y, view.m[1][1] = u.y, view.m[1][2] = d.y, view.m[1][3] = 0.0f;
    view.m[2][0] = r.z, view.m[2][1] = u.z, view.m[2][2] = d.z, view.m[2][3] = 0.0f;
    // The last row moves the eye to the origin. With the eye at (0, 0, 5) and d = (0, 0, 1),
    // m[3][2] is -5, so the eye's own depth comes out as 5 - 5 = 0.
    view.m[3][0] = -(r.x * eye->x + r.y * eye->y + r.z * eye->z);
    view.m[3][1] = -(u.x * eye->x + u.y * eye->y + u.z * eye->z);
    view.m[3][2] = -(d.x * eye->x + d.y * eye->y + d.z * eye->z);
    view.m[3][3] = 1.0f;
    // The caller gets the engine's view, before the mirroring that only the device's copy needs.
    if (out) *out = view;

    // The device's world is the engine's with z mirrored: the third row turns it back.
    K_Matrix device = view;
    // Pairs with SetWorldMatrix: a point at z = 5 reaches the view as -5, and -5 times the negated
    // row equals 5 times the original. Changing one without the other would mirror the scene.
    for (float& element : device.m[2]) element = -element;
    RsSendTransform(RasterTransform::View, g_RenderState.view, device);
    return kRasterOk;
}

RasterResult D3D7RenderState::SetFogColor(const K_Color* color) {
    if (!color) return kRasterInvalidArg;
    if (color->packed == g_RenderState.fogColor) return kRasterOk;
    g_RenderState.fogColor = color->packed;
    RsSendState(RasterState::FogColor, color->packed);
    return kRasterOk;
}

// Mode 1 uses start and end, modes 2 and 3 use density. Only the on/off switch is cached; the mode
// and its parameters go out on every call.
RasterResult D3D7RenderState::SetFog(int mode, float start, float end, float density) {
    RenderStateBlock& s = g_RenderState;
    if (mode == 0) {
        // Switching off leaves the mode and parameters on the device as they were.
        if (s.fogOn) {
            RsSendState(RasterState::FogEnable, 0);
            s.fogOn = 0;
        }
        return kRasterOk;
    }
    if (!s.fogOn) {
        RsSendState(RasterState::FogEnable, 1);
        s.fogOn = 1;
    }
    switch (mode) {
    case 1:
        RsSendState(RasterState::FogVertexMode, 3); // linear
        RsSendState(RasterState::FogStart, RsFloatBits(start));
        RsSendState(RasterState::FogEnd, RsFloatBits(end));
        break;
    case 2:
        RsSendState(RasterState::FogVertexMode, 1); // exponential
        RsSendState(RasterState::FogDensity, RsFloatBits(density));
        break;
    case 3:
        RsSendState(RasterState::FogVertexMode, 2); // squared exponential
        RsSendState(RasterState::FogDensity, RsFloatBits(density));
        break;
    // Any other mode switches fog on but keeps the mode and parameters the device already has.
    default:
        break;
    }
    return kRasterOk;
}

RasterResult D3D7RenderState::SetLight(const K_Light* light, int enable) {
    if (!light) return kRasterInvalidArg;
    RasterDevice* device = GetRasterDevice();
    // Switching off needs only the index, so the rest of the light is not read.
    if (!enable) {
        device->EnableLight(light->m_Index, 0);
        return kRasterOk;
    }
    RasterLight out{};
    out.type = static_cast<uint32_t>(light->m_Type);
    out.diffuse = RsColorValue(light->m_Diffuse, 0.0f);
    out.specular = RsColorValue(light->m_Specular, 0.0f);
    out.ambient = RsColorValue(light->m_Ambient, 0.0f);
    out.position[0] = light->m_Position[0];
    out.position[1] = light->m_Position[1];
    // Lights are placed in the device's world, so the z of position and direction is negated just
    // as in SetWorldMatrix.
    out.position[2] = -light->m_Position[2];
    out.direction[0] = light->m_Direction[0];
    out.direction[1] = light->m_Direction[1];
    out.direction[2] = -light->m_Direction[2];
    out.range = light->m_Range;
    out.falloff = 1.0f;
    out.attenuation0 = light->m_Attenuation[0];
    out.attenuation1 = light->m_Attenuation[1];
    out.attenuation2 = light->m_Attenuation[2];
    out.theta = light->m_Theta;
    out.phi = light->m_Phi;
    // The data goes before the enable, so the light never comes on with the values of an earlier
    // light at that index.
    device->SetLight(light->m_Index, out);
    device->EnableLight(light->m_Index, 1);
    return kRasterOk;
}

RasterResult D3D7RenderState::ApplyDefaultMaterial() {
    // There is no default material until DefaultRenderState has found one.
    if (!g_RenderState.defaultMaterial) return -1;
    return ApplyMaterial(g_RenderState.defaultMaterial);
}

// Colours and texture factor are sent now, while stages and material sources are read from the
// object at each draw. A later change to a stage therefore shows at the next draw, but a changed
// colour needs another call.
RasterResult D3D7RenderState::ApplyMaterial(K_Material* material) {
    if (!material) return kRasterInvalidArg;
    RenderStateBlock& s = g_RenderState;
    RasterMaterial out{};
    out.diffuse = RsColorValue(material->m_Diffuse, material->m_Diffuse.a);
    out.ambient = RsColorValue(material->m_Ambient, material->m_Ambient.a);
    out.specular = RsColorValue(material->m_Specular, material->m_Specular.a);
    out.emissive = RsColorValue(material->m_Emissive, 0.0f);
    out.power = 0.0f; // the material's power is never sent
    s.materialDiffuse = material->m_Diffuse;
    s.materialAmbient = material->m_Ambient;
    s.materialSpecular = material->m_Specular;
    s.materialEmissive = material->m_Emissive;
    // Goes through the cache in D3D7Draw, so materials that share a factor do not send it again.
    D3D7Draw::SetTextureFactor(&material->m_TextureFactor);
    s.currentMaterial = material;
    material->m_Changed = 1;
    GetRasterDevice()->SetMaterial(out);
    return kRasterOk;
}

int D3D7RenderState::SetZBias(int bias) {
    return RsSetCachedState(g_RenderState.zBias, bias, RasterState::ZBias);
}

// Unbinds all textures and disables all stages on the device directly, without consulting the
// caches, so it works whatever they hold.
void D3D7RenderState::ResetTextureStages() {
    RasterDevice* device = GetRasterDevice();
    for (uint32_t stage = 0; stage < 8; ++stage) {
        device->SetTexture(stage, 0);
        device->SetStageState(stage, RasterStageState::ColorOp, 1);
        device->SetStageState(stage, RasterStageState::AlphaOp, 1);
        // Brings the stage cache in line with the two states just sent; without it the next
        // material could be taken for unchanged and its stage would stay disabled.
        D3D7Draw::MarkStageDisabled(stage);
    }
    // The stages were unbound behind the texture layer's back: its bind cache must not skip
    // the next bind of the texture it believes is still there.
    D3D7Texture::ClearBindCache();
    // This restores colours and texture factor only. The material's stages come back with the
    // flush at the next draw.
    if (g_RenderState.currentMaterial) ApplyMaterial(g_RenderState.currentMaterial);
}

RasterResult D3D7RenderState::ValidateDevice(uint32_t* passes) {
    uint32_t count = 0;
    RasterResult result = GetRasterDevice()->ValidateDevice(count);
    if (passes) *passes = count;
    return result;
}

int D3D7RenderState::SetZFunc(int function) {
    return RsSetCachedState(g_RenderState.zFunc, RsZFuncOf(function), RasterState::ZFunc);
}

int D3D7RenderState::GetZFunc() {
    return g_RenderState.zFunc;
}

int D3D7RenderState::SetFogEnable(int enable) {
    return RsSetCachedState(g_RenderState.fogEnable, enable, RasterState::FogEnable);
}

// Only stored and handed back; it is not sent to the device.
int D3D7RenderState::SetUserFlag(int value) {
    int previous = g_RenderState.userFlag;
    g_RenderState.userFlag = value;
    return previous;
}

RasterResult D3D7RenderState::SetWorldMatrix(const K_Matrix* matrix) {
    if (!matrix) return kRasterInvalidArg;
    K_Matrix device = *matrix;
    // Negates the z column, the translation included: an object placed at z = 5 goes to the device
    // at z = -5. The caller's matrix is not changed.
    for (auto& row : device.m) row[2] = -row[2];
    RsSendTransform(RasterTransform::World, g_RenderState.world, device);
    return kRasterOk;
}

// In full-screen mode the rectangle is passed on unchanged. In a window of width 800, a requested
// width of 1024 becomes 800 and a width of 0 becomes 1.
RasterResult D3D7RenderState::SetViewportRect(const RasterViewport* viewport) {
    if (!viewport) return kRasterInvalidArg;
    RasterViewport v = *viewport;
    if (!D3D7Device::IsFullScreen()) {
        // Clamped to the back buffer, which is the window's client area.
        uint32_t width = 0, height = 0;
        D3D7Device::GetScreenSize(&width, &height);
        if (v.x > width) v.x = width;
        if (v.y > height) v.y = height;
        if (v.width < 1) v.width = 1;
        // A reported screen size of 0 is not used as a limit, as it would undo the minimum of 1
        // set just before.
        if (width >= 1 && v.width > width) v.width = width;
        if (v.height < 1) v.height = 1;
        if (height >= 1 && v.height > height) v.height = height;
    }
    g_RenderState.viewport = v;
    GetRasterDevice()->SetViewport(v);
    return kRasterOk;
}

RasterResult D3D7RenderState::GetViewportRect(RasterViewport* out) {
    // Refreshes the stored viewport from the device, even when `out` is null and nothing is
    // copied.
    GetRasterDevice()->GetViewport(g_RenderState.viewport);
    if (out) *out = g_RenderState.viewport;
    return kRasterOk;
}

RasterResult D3D7RenderState::SetDepthRange(float minZ, float maxZ) {
    RasterViewport v{};
    // The device's current viewport is read first, so that position and size survive and only the
    // depth range changes.
    GetRasterDevice()->GetViewport(v);
    v.minZ = minZ;
    v.maxZ = maxZ;
    g_RenderState.viewport = v;
    GetRasterDevice()->SetViewport(v);
    return kRasterOk;
}

void D3D7RenderState::ResetTriangleCount() {
    g_RenderState.triangles = 0;
}
uint32_t D3D7RenderState::GetTriangleCount() {
    return g_RenderState.triangles;
}

// Marks the spheres that lie wholly outside at least one of the six view planes. A sphere outside
// no single plane keeps 0, even if it misses the view near a corner.
RasterResult D3D7RenderState::ComputeSphereVisibility(const float* centres, const float* radii,
                                                      uint32_t count, uint32_t* flags) {
    if (count != 0 && (!centres || !radii || !flags)) return kRasterInvalidArg;
    const float* planes = Rasterizer::GetViewPlanes();
    for (uint32_t i = 0; i < count; ++i) {
        const float* c = centres + 3 * static_cast<size_t>(i);
        uint32_t result = 0;
        // Without view planes the loop does not run, and each sphere gets 0.
        for (int p = 0; p < 6 && planes; ++p) {
            const float* plane = planes + 4 * p;
            float distance = plane[0] * c[0] + plane[1] * c[1] + plane[2] * c[2] + plane[3];
            // Positive distances are outside, so the plane normals point outwards. At distance 5 a
            // radius of 5 gives 0 and the sphere is out, while a radius of 6 gives -1 and it is
            // kept.
            if (distance - radii[i] >= 0.0f) {
                result = 0x00FFF000u;
                break;
            }
        }
        flags[i] = result;
    }
    return kRasterOk;
}

K_Material* D3D7RenderState::GetCurrentMaterial() {
    return g_RenderState.currentMaterial;
}

// Sends the viewport as given, without the clamping that SetViewportRect does for a window.
void D3D7RenderState::SetCurrentViewport(const RasterViewport& viewport) {
    g_RenderState.viewport = viewport;
    GetRasterDevice()->SetViewport(viewport);
}

// Called by D3D7Draw after each draw; the count runs on until ResetTriangleCount.
void D3D7RenderState::AddTriangles(uint32_t count) {
    g_RenderState.triangles += count;
}

void D3D7RenderState::ClearState() {
    // Only the caches are reset; nothing is sent to the device.
    g_RenderState = RenderStateBlock{};
    D3D7Draw::ClearState();
}

void D3D7Device::DefaultRenderState() {
    using namespace D3D7RenderState;
    RenderStateBlock& s = g_RenderState;
    // The new device holds none of the stage states sent to an earlier one.
    D3D7Draw::ClearState();
    // Each cache first takes the opposite of the value set next, so that every state reaches
    // the new device.
    s.zEnable = 0;
    SetZEnable(1);
    s.zWrite = 0;
    SetZWrite(1);
    s.specular = 1;
    SetSpecular(0);
    s.alphaTest = 1;
    SetAlphaTest(0, 0.0f);

    s.alphaBlend = 0;
    s.srcBlend = 0;
    s.dstBlend = 0;
    // Blending is switched on for a moment because factors given while it is off are ignored. The
    // second call switches it off again and leaves factors 5 and 6 on the device.
    SetAlphaBlend(1, 5, 6);
    SetAlphaBlend(0, 5, 6);

    s.dither = 0;
    SetDither(1);
    s.colorVertex = 0;
    SetColorVertex(1);
    s.lighting = 0;
    // As the cached value differs, this also makes K_LightMgr apply its lights to the new device.
    SetLighting(1, 0);
    s.clipping = 0;
    SetClipping(1);

    s.cullMode = 1;
    SetCullMode(2);
    s.fillMode = 1;
    SetFillMode(3);
    s.shadeMode = 1;
    SetShadeMode(2);
    s.fogEnable = 1;
    SetFogEnable(0);
    // The new device has fog off; slot 59's own flag must agree, or its next mode would never
    // switch fog on again.
    s.fogOn = 0;

    // Nothing is sent for these two colours. The caches move away from 0 so that a first colour
    // with packed value 0 is not mistaken for unchanged. The texture factor has to be primed after
    // D3D7Draw::ClearState, which zeroes it.
    s.fogColor = 0xFF123456u;
    D3D7Draw::SetTextureFactorCache(0xFF123456u);

    s.zFunc = 1;
    SetZFunc(4);
    s.normalizeNormals = 1;
    SetNormalizeNormals(0);

    // These five states have no cache here, so they are sent directly.
    RsSendState(RasterState::Extents, 0);
    RsSendState(RasterState::AlphaFunc, 7);
    RsSendState(RasterState::FogTableMode, 0);
    RsSendState(RasterState::LocalViewer, 0);
    RsSendState(RasterState::Ambient, 0);

    // A new device holds no material; a material of an earlier device (its cache may have been
    // shut down since) must not be re-applied by the stage reset below.
    s.currentMaterial = nullptr;
    MaterialHandle handle = MaterialCache::FindOrLoad(K_String("RAST_DEFAULT"), nullptr, 0);
    s.defaultMaterial = MaterialCache::GetMaterial(handle);
    K_Color primed(0.1f, 0.0f, 0.0f, 0.0f);
    s.materialDiffuse = primed;
    s.materialAmbient = primed;
    s.materialSpecular = primed;
    s.materialEmissive = primed;
    // If the material cannot be found, no material is current and draws leave the stages alone
    // until one is applied.
    if (K_Material* material = s.defaultMaterial) {
        // These values replace whatever was loaded; the emissive colour is not set and stays as it
        // was.
        material->m_Diffuse.Set(1.0f, 1.0f, 1.0f, 0.0f);
        material->m_Ambient.Set(1.0f, 1.0f, 1.0f, 0.0f);
        material->m_Specular.Set(0.0f, 0.0f, 0.0f, 0.0f);
        material->m_Power = 0.0f;
        material->m_AmbientSource = 1;
        material->m_DiffuseSource = 1;
        material->m_EmissiveSource = 0;
        material->m_SpecularSource = 2;
        ApplyMaterial(material);
    }

    D3D7Texture::ClearBindCache();
    // Comes after the choice of material, because it reapplies the current one once the stages are
    // cleared.
    ResetTextureStages();
}
