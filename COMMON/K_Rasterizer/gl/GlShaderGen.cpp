/*
 * Turns a key of fixed-function state into the GLSL source of a matching vertex and fragment
 * shader. The key decides which lines are written, while values such as light colours, fog range
 * and alpha reference stay uniforms, so changing those needs no new source. Small helpers return
 * expression strings that GlGenerateShaders splices into the text. Those expressions rely on the
 * names a, b, current, diffuse, specular, uTextureFactor and t0 onwards, which the fragment shader
 * has to declare before using them.
 */
#include "K_Rasterizer/gl/GlShaderGen.h"

namespace {

std::string Num(int value) {
    return std::to_string(value);
}

// A vertex colour the lighting takes from the material or from the vertex.
std::string SourceColor(int source, const char* material) {
    // Any source other than 1 or 2 falls back to the material expression passed in, so source 0
    // for the diffuse colour gives uMaterial[0].
    if (source == 1) return "aDiffuse";
    if (source == 2) return "aSpecular";
    return material;
}

// One argument of a stage as a vec4: the base value, then complement, then alpha replicate.
std::string StageArgument(int argument, int stage) {
    std::string base;
    // The low four bits choose the base value; the bits 0x10 and 0x20 are modifiers applied below.
    switch (argument & 0x0F) {
    case 0:
        base = "diffuse";
        break;
    case 2:
        base = "t" + Num(stage);
        break;
    case 3:
        base = "uTextureFactor";
        break;
    case 4:
        base = "specular";
        break;
    default:
        base = "current";
        break; // 1 current (and values the device does not define)
    }
    // The parentheses make a following .aaaa apply to the whole difference. For example, argument
    // 0x32 on stage 1 starts as t1, becomes (vec4(1.0) - t1) and ends as (vec4(1.0) - t1).aaaa.
    if (argument & 0x10) base = "(vec4(1.0) - " + base + ")";
    if (argument & 0x20) base = base + ".aaaa";
    return base;
}

// The colour result (vec3) of operation `op` over vec4 arguments a and b.
std::string ColorOperation(int op, int stage) {
    const std::string t = "t" + Num(stage);
    // The last possible stage has no following texel to name, so it gets white, which leaves a
    // product unchanged.
    const std::string next = stage + 1 < kGlMaxStages ? "t" + Num(stage + 1) : "vec4(1.0)";
    // The expressions may leave the 0..1 range, because the caller clamps once the stage is
    // complete. With a = 0.75 and b = 0.5, operation 9 gives (0.75 + 0.5 - 0.5) * 2 = 1.5, which
    // is then stored as 1.0.
    switch (op) {
    case 3:
        return "b.rgb";
    case 4:
    case 22:
    case 23:
        return "a.rgb * b.rgb";
    case 5:
        return "a.rgb * b.rgb * 2.0";
    case 6:
        return "a.rgb * b.rgb * 4.0";
    case 7:
        return "a.rgb + b.rgb";
    case 8:
        return "a.rgb + b.rgb - 0.5";
    case 9:
        return "(a.rgb + b.rgb - 0.5) * 2.0";
    case 10:
        return "a.rgb - b.rgb";
    case 11:
        return "a.rgb + b.rgb - a.rgb * b.rgb";
    case 12:
        // mix returns its second argument at weight 1, so the weight is the share of a. With a =
        // 1.0, b = 0.2 and a diffuse alpha of 0.25 the result is 0.2 * 0.75 + 1.0 * 0.25 = 0.4.
        return "mix(b.rgb, a.rgb, diffuse.a)";
    case 13:
        return "mix(b.rgb, a.rgb, " + t + ".a)";
    case 14:
        return "mix(b.rgb, a.rgb, uTextureFactor.a)";
    case 15:
        return "a.rgb + b.rgb * (1.0 - " + t + ".a)";
    case 16:
        return "mix(b.rgb, a.rgb, current.a)";
    case 17:
        return "a.rgb * " + next + ".rgb";
    case 18:
        return "a.rgb + a.a * b.rgb";
    case 19:
        return "a.rgb * b.rgb + a.a";
    case 20:
        return "a.rgb + (1.0 - a.a) * b.rgb";
    case 21:
        return "(vec3(1.0) - a.rgb) * b.rgb + a.a";
    case 24:
        // Colours hold vectors packed from -1..1 into 0..1, so both are expanded before the dot
        // product. Two texels of (0.5, 0.5, 1.0) expand to (0, 0, 1) and give 1.0 in all three
        // channels.
        return "vec3(clamp(dot(a.rgb * 2.0 - 1.0, b.rgb * 2.0 - 1.0), 0.0, 1.0))";
    default:
        return "a.rgb"; // 2 select argument 1, and operations the device does not define
    }
}

// The alpha result (float). The colour-only operations 18-21 select the first argument.
std::string AlphaOperation(int op, int stage) {
    const std::string t = "t" + Num(stage);
    const std::string next = stage + 1 < kGlMaxStages ? "t" + Num(stage + 1) : "vec4(1.0)";
    switch (op) {
    case 1:
        return "current.a"; // alpha disabled on a running stage: the alpha passes through
    case 3:
        return "b.a";
    case 4:
    case 22:
    case 23:
        return "a.a * b.a";
    case 5:
        return "a.a * b.a * 2.0";
    case 6:
        return "a.a * b.a * 4.0";
    case 7:
        return "a.a + b.a";
    case 8:
        return "a.a + b.a - 0.5";
    case 9:
        return "(a.a + b.a - 0.5) * 2.0";
    case 10:
        return "a.a - b.a";
    case 11:
        return "a.a + b.a - a.a * b.a";
    case 12:
        return "mix(b.a, a.a, diffuse.a)";
    case 13:
        return "mix(b.a, a.a, " + t + ".a)";
    case 14:
        return "mix(b.a, a.a, uTextureFactor.a)";
    case 15:
        return "a.a + b.a * (1.0 - " + t + ".a)";
    case 16:
        return "mix(b.a, a.a, current.a)";
    case 17:
        return "a.a * " + next + ".a";
    case 24:
        // Reached only when the colour operation is something other than 24, since the caller
        // otherwise takes alpha from the colour result. Here a and b are already the alpha
        // arguments.
        return "clamp(dot(a.rgb * 2.0 - 1.0, b.rgb * 2.0 - 1.0), 0.0, 1.0)";
    default:
        return "a.a";
    }
}

// The result is the condition for keeping a pixel, and the caller negates it to discard. Functions
// 0, 1 and 8 are dealt with before the call, so the default serves 4 and values outside the listed
// ones.
const char* CompareOperator(int func) {
    switch (func) {
    case 2:
        return "<";
    case 3:
        return "==";
    case 5:
        return ">";
    case 6:
        return "!=";
    case 7:
        return ">=";
    default:
        return "<=";
    }
}

} // namespace

// Both output strings are assigned afresh, so their earlier contents do not matter. The two
// shaders have to agree on their varyings, which is why both take the declarations from one list.
void GlGenerateShaders(const GlShaderKey& key, std::string& vs, std::string& fs) {
    // Only the two colours become flat, taking the provoking vertex's value; fog and texture
    // coordinates are still interpolated.
    const std::string flat = key.flat ? "flat " : "";
    // Pre-transformed vertices have no view-space position or normal to light, so they keep their
    // own colours even when lighting is on.
    const bool lit = key.lighting && !key.preTransformed;
    std::string varyings;
    varyings += flat + "VARY vec4 vDiffuse;\n";
    varyings += flat + "VARY vec4 vSpecular;\n";
    varyings += "VARY float vFog;\n";
    // The varying is numbered by stage and not by coordinate set, so two stages can share a set
    // and still differ in how their coordinates are generated.
    for (int i = 0; i < key.stageCount; ++i)
        if (key.stages[i].hasTexture) varyings += "VARY vec2 vTex" + Num(i) + ";\n";
    auto withQualifier = [&](const char* qualifier) {
        std::string out = varyings;
        // Searching again from the start ends because neither "in" nor "out" contains the
        // placeholder.
        for (size_t at = out.find("VARY"); at != std::string::npos; at = out.find("VARY"))
            out.replace(at, 4, qualifier);
        return out;
    };

    // Vertex stage.
    vs = "#version 330 core\n"
         "in vec4 aPosition;\nin vec3 aNormal;\nin vec4 aDiffuse;\nin vec4 aSpecular;\n";
    // All the coordinate inputs are declared whatever texCount says; the code below reads only
    // sets below texCount.
    for (int i = 0; i < kGlMaxStages; ++i) vs += "in vec4 aTex" + Num(i) + ";\n";
    // Spare components carry extra values: uLightPosition.w is the range, uLightDirection.w the
    // outer cone cosine, uLightAttenuation.w the inner one, uLightAmbient.w the cone falloff
    // exponent and uMaterial[4].x the specular power. uTarget.xy scales pre-transformed pixels,
    // while uTarget.zw offsets projected vertices.
    vs += "uniform mat4 uWorldView;\nuniform mat4 uProjection;\nuniform mat3 uNormalMatrix;\n"
          "uniform vec4 uTarget;\nuniform vec4 uMaterial[5];\nuniform vec4 uGlobalAmbient;\n"
          "uniform vec4 uLightPosition[8];\nuniform vec4 uLightDirection[8];\n"
          "uniform vec4 uLightDiffuse[8];\nuniform vec4 uLightSpecular[8];\n"
          "uniform vec4 uLightAmbient[8];\nuniform vec4 uLightAttenuation[8];\n"
          "uniform vec4 uFog;\n";
    vs += withQualifier("out");
    vs += "void main() {\n";
    // For pre-transformed input, aPosition.w holds 1/w: 0.25 gives w = 4, and the multiplication
    // by w is undone by the perspective divide. With uTarget.x = 2/640, x = 0 lands at 0.5/320 -
    // 1, about -0.998. viewPos.z is set to w so that the fog code below has a depth to read.
    if (key.preTransformed) {
        // Render-target pixels, the old device's pixel centres (a vertex at (x, y) is at the
        // centre of pixel (x, y)), y down, z 0..1 and 1/w for perspective-correct values.
        vs += "    float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n"
              "    vec2 ndc = vec2((aPosition.x + 0.5) * uTarget.x - 1.0,"
              " 1.0 - (aPosition.y + 0.5) * uTarget.y);\n"
              "    gl_Position = vec4(ndc * w, (aPosition.z * 2.0 - 1.0) * w, w);\n"
              "    vec4 viewPos = vec4(0.0, 0.0, w, 1.0);\n"
              "    vec3 N = vec3(0.0);\n";
    } else {
        // Row vectors: the matrices arrive as the device stores them, so the product with the
        // column vector on the right is p x M. Projection z is 0..w; GL wants -w..w. The
        // offset moves pixel centres to where the old device had them.
        vs += "    vec4 viewPos = uWorldView * vec4(aPosition.xyz, 1.0);\n"
              "    vec4 clip = uProjection * viewPos;\n"
              "    gl_Position = vec4(clip.xy + uTarget.zw * clip.w, clip.z * 2.0 - clip.w,"
              " clip.w);\n"
              "    vec3 N = uNormalMatrix * aNormal;\n";
        // normalize is undefined for a zero vector, hence the test. Without this line any scale in
        // uNormalMatrix stays in N and also scales the light sums.
        if (key.normalizeNormals) vs += "    if (dot(N, N) > 0.0) N = normalize(N);\n";
    }
    if (lit) {
        vs += "    vec4 Cd = " + SourceColor(key.sources[0], "uMaterial[0]") + ";\n";
        vs += "    vec4 Ca = " + SourceColor(key.sources[1], "uMaterial[1]") + ";\n";
        vs += "    vec4 Cs = " + SourceColor(key.sources[2], "uMaterial[2]") + ";\n";
        vs += "    vec4 Ce = " + SourceColor(key.sources[3], "uMaterial[3]") + ";\n";
        vs += "    vec3 ambientSum = vec3(0.0);\n    vec3 diffuseSum = vec3(0.0);\n"
              "    vec3 specularSum = vec3(0.0);\n";
        if (key.specularEnable) {
            // Only the half vector needs V, so it is written only with specular on. A local viewer
            // gets a direction per vertex; otherwise one constant serves them all.
            if (key.localViewer)
                vs += "    vec3 V = length(viewPos.xyz) > 0.0 ? normalize(-viewPos.xyz)"
                      " : vec3(0.0, 0.0, -1.0);\n";
            else
                vs += "    vec3 V = vec3(0.0, 0.0, -1.0);\n"; // the viewer looks along +z
        }
        // Indices are not compacted: light i reads uniform slot i even when earlier slots are
        // empty. Each light's code sits in its own braces so that L, factor and d can be declared
        // again.
        for (int i = 0; i < kGlMaxLights; ++i) {
            const int type = key.lightTypes[i];
            if (!type) continue;
            const std::string k = "[" + Num(i) + "]";
            vs += "    {\n        vec3 L;\n        float factor = 1.0;\n";
            // The direction is used directly as L, so the uniform has to point from the surface
            // towards the light, in view space. Range and attenuation do not apply, and factor
            // stays 1.
            if (type == 3) {
                vs += "        L = uLightDirection" + k + ".xyz;\n";
            } else {
                // A vertex exactly at the light gets L = 0 and no division by zero. Attenuation
                // (1, 0, 0.25) at distance 2 gives a denominator of 1 + 0 + 0.25 * 4 = 2 and a
                // factor of 0.5; beyond the range the factor is 0.
                vs += "        vec3 toLight = uLightPosition" + k +
                      ".xyz - viewPos.xyz;\n"
                      "        float d = length(toLight);\n"
                      "        L = d > 0.0 ? toLight / d : vec3(0.0);\n"
                      "        float denominator = uLightAttenuation" +
                      k + ".x + uLightAttenuation" + k + ".y * d + uLightAttenuation" + k +
                      ".z * d * d;\n"
                      "        factor = d > uLightPosition" +
                      k +
                      ".w ? 0.0 :"
                      " (denominator > 0.0 ? 1.0 / denominator : 1.0);\n";
                // The tests compare cosines, so a larger rho is nearer the cone's axis, and
                // uLightDirection has to point back towards the light as L does. With inner 0.9,
                // outer 0.7 and rho 0.8 the ratio is 0.5, which an exponent of 2 turns into 0.25.
                if (type == 2) {
                    // Full strength inside theta, none outside phi, the falloff between.
                    vs += "        float rho = dot(L, uLightDirection" + k +
                          ".xyz);\n"
                          "        float inner = uLightAttenuation" +
                          k +
                          ".w;\n"
                          "        float outer = uLightDirection" +
                          k +
                          ".w;\n"
                          "        if (rho <= outer) factor = 0.0;\n"
                          "        else if (rho < inner) factor *= pow((rho - outer) /"
                          " max(inner - outer, 1e-6), uLightAmbient" +
                          k + ".w);\n";
                }
            }
            // Ambient is added before the facing test, so surfaces turned away from the light
            // still receive it, reduced by the same factor.
            vs += "        ambientSum += factor * uLightAmbient" + k +
                  ".rgb;\n"
                  "        float NdotL = dot(N, L);\n"
                  "        if (NdotL > 0.0) {\n"
                  "            diffuseSum += factor * NdotL * uLightDiffuse" +
                  k + ".rgb;\n";
            // This sits inside the NdotL test, so a surface facing away gets no highlight even
            // where NdotH is positive.
            if (key.specularEnable)
                vs += "            vec3 H = normalize(L + V);\n"
                      "            float NdotH = dot(N, H);\n"
                      "            if (NdotH > 0.0) specularSum += factor * (uMaterial[4].x > 0.0 ?"
                      " pow(NdotH, uMaterial[4].x) : 1.0) * uLightSpecular" +
                      k + ".rgb;\n";
            vs += "        }\n    }\n";
        }
        // Light does not affect alpha, which comes from the diffuse source alone. The specular
        // alpha is passed on from the vertex unchanged.
        vs += "    vDiffuse = vec4(clamp(Ce.rgb + Ca.rgb * (uGlobalAmbient.rgb + ambientSum)"
              " + Cd.rgb * diffuseSum, 0.0, 1.0), clamp(Cd.a, 0.0, 1.0));\n"
              "    vSpecular = vec4(clamp(Cs.rgb * specularSum, 0.0, 1.0), aSpecular.a);\n";
    } else {
        vs += "    vDiffuse = aDiffuse;\n    vSpecular = aSpecular;\n";
    }
    // Fog factor (1 = no fog).
    switch (key.fogKind) {
    case 1:
        vs += "    vFog = aSpecular.a;\n";
        break;
    case 2:
        // The factor is computed per vertex and then interpolated. In mode 3, uFog.x is the start
        // and uFog.y the end: 10 and 50 at depth 20 give (50 - 20) / 40 = 0.75, and equal ends
        // give no fog instead of a division by zero. The other modes use uFog.z as density.
        vs += "    float fogDepth = viewPos.z;\n";
        if (key.fogMode == 3)
            vs += "    vFog = uFog.y != uFog.x ? (uFog.y - fogDepth) / (uFog.y - uFog.x) : 1.0;\n";
        else if (key.fogMode == 2)
            vs += "    vFog = exp(-(uFog.z * fogDepth) * (uFog.z * fogDepth));\n";
        else
            vs += "    vFog = exp(-uFog.z * fogDepth);\n";
        break;
    case 3:
        // Interpolating the depth and not the factor keeps the exponential curves correct across
        // large triangles.
        vs += "    vFog = viewPos.z;\n";
        break; // depth, turned into fog per pixel
    default:
        vs += "    vFog = 1.0;\n";
        break;
    }
    for (int i = 0; i < key.stageCount; ++i) {
        const GlStageKey& stage = key.stages[i];
        if (!stage.hasTexture) continue;
        const std::string out = "    vTex" + Num(i) + " = ";
        // Generated coordinates need a real normal and view position, so pre-transformed vertices
        // skip them and use their own set. A set the vertex does not supply gives (0, 0).
        if (stage.texGen == 1 && !key.preTransformed)
            vs += out + "N.xy;\n";
        else if (stage.texGen == 2 && !key.preTransformed)
            vs += out + "viewPos.xy;\n";
        else if (stage.texGen == 3 && !key.preTransformed)
            vs += out + "reflect(length(viewPos.xyz) > 0.0 ? normalize(viewPos.xyz) :"
                        " vec3(0.0, 0.0, 1.0), N).xy;\n";
        else if (stage.texCoordSet < key.texCount)
            vs += out + "aTex" + Num(stage.texCoordSet) + ".xy;\n";
        else
            vs += out + "vec2(0.0);\n";
    }
    vs += "}\n";

    // Fragment stage.
    fs = "#version 330 core\n";
    fs += withQualifier("in");
    for (int i = 0; i < key.stageCount; ++i)
        if (key.stages[i].hasTexture) fs += "uniform sampler2D uTex" + Num(i) + ";\n";
    fs += "uniform vec4 uTextureFactor;\nuniform vec4 uFogColor;\nuniform vec4 uFog;\n"
          "uniform float uAlphaRef;\nout vec4 fragColor;\n"
          "void main() {\n"
          "    vec4 diffuse = vDiffuse;\n    vec4 specular = vSpecular;\n"
          "    vec4 current = diffuse;\n";
    // Every stage's texel first (premodulate reads the next stage's); a stage without a texture
    // reads opaque white, as the old device did.
    for (int i = 0; i < kGlMaxStages; ++i) {
        // Variables for stages past stageCount are still needed: with one active stage, operation
        // 17 on stage 0 names t1, which must exist and reads as white.
        const bool sampled = i < key.stageCount && key.stages[i].hasTexture;
        fs += "    vec4 t" + Num(i) + " = " +
              (sampled ? "texture(uTex" + Num(i) + ", vTex" + Num(i) + ")"
                       : std::string("vec4(1.0)")) +
              ";\n";
    }
    for (int i = 0; i < key.stageCount; ++i) {
        const GlStageKey& stage = key.stages[i];
        // The braces let each stage declare a, b, color and alpha again; only current carries over
        // to the next one.
        fs += "    {\n"
              "        vec4 a = " +
              StageArgument(stage.colorArg1, i) +
              ";\n"
              "        vec4 b = " +
              StageArgument(stage.colorArg2, i) +
              ";\n"
              "        vec3 color = " +
              ColorOperation(stage.colorOp, i) + ";\n";
        // The alpha operation and its arguments are ignored in this case.
        if (stage.colorOp == 24) {
            fs += "        float alpha = color.r;\n"; // dot product 3 goes to all four channels
        } else {
            // a and b are reused for the alpha arguments once color is computed. current has not
            // changed yet, so both halves of a stage see the previous stage's result.
            fs += "        a = " + StageArgument(stage.alphaArg1, i) +
                  ";\n"
                  "        b = " +
                  StageArgument(stage.alphaArg2, i) +
                  ";\n"
                  "        float alpha = " +
                  AlphaOperation(stage.alphaOp, i) + ";\n";
        }
        // Clamping here keeps an over-range result from reaching the next stage: 1.5 goes on as
        // 1.0.
        fs += "        current = clamp(vec4(color, alpha), 0.0, 1.0);\n    }\n";
    }
    // Specular is added after the last stage and before fog, so fog covers highlights too. Alpha
    // is left alone.
    if (key.specularEnable)
        fs += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (key.fogKind) {
        if (key.fogKind == 3) {
            if (key.fogMode == 3)
                fs += "    float fog = uFog.y != uFog.x ? (uFog.y - vFog) / (uFog.y - uFog.x) : "
                      "1.0;\n";
            else if (key.fogMode == 2)
                fs += "    float fog = exp(-(uFog.z * vFog) * (uFog.z * vFog));\n";
            else
                fs += "    float fog = exp(-uFog.z * vFog);\n";
        } else {
            fs += "    float fog = vFog;\n";
        }
        // A factor of 1 keeps the pixel and 0 gives pure fog colour. The clamp is needed because
        // linear fog runs past its ends: depth 5 with a range of 10 to 50 gives 1.125. Only rgb
        // changes, so the alpha test below sees the stages' alpha.
        fs += "    current.rgb = mix(uFogColor.rgb, current.rgb, clamp(fog, 0.0, 1.0));\n";
    }
    // Functions 0 and 8 write no test at all. uAlphaRef is on the 0..255 scale: an alpha of 0.5
    // becomes floor(128.0) = 128, which passes function 5 against a reference of 127 but not
    // against 128.
    if (key.alphaFunc) {
        // The old device compared 8-bit alpha with the 8-bit reference.
        if (key.alphaFunc == 1)
            fs += "    discard;\n";
        else if (key.alphaFunc != 8)
            fs += std::string("    if (!(floor(current.a * 255.0 + 0.5) ") +
                  CompareOperator(key.alphaFunc) + " uAlphaRef)) discard;\n";
    }
    fs += "    fragColor = current;\n}\n";
}
