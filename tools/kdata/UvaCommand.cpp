// kdata uva: UV-animation files (.uva) as editable text and back. One "key value" a line, in the
// order the file stores them; the dump prints the fields of the file's version, and build takes
// any subset (the others keep the writer's defaults):
//   version 3
//   frameCount 16            (also columns, triangleFrames, startMode, rotation: unsigned)
//   playMode 1               (a byte; padding: three bytes, "padding 0 0 0")
//   secondsPerFrame 0.05     (also uGap, vGap, uOrigin, vOrigin, cellWidth, cellHeight)
//   texture smoke.tga        (the rest of the line)
// Floats print with nine digits, so they come back to the same bits; a NaN prints as its bits
// ("0x7FC00000"), which build also takes. The dump reads the file with the engine's own reader
// and names its first refusal.
#include "effects/UvAnimCache.h"
#include "formats/UvaWriter.h"
#include "kdata/KdataCommands.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

const char* const kUvaUsage =
    "  kdata uva dump FILE             the fields of a UV-animation file, one \"key value\" a\n"
    "                                  line, or the first failed check and its offset\n"
    "  kdata uva build SRC FILE        a UV-animation file from lines in the dump's form\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_uva {
namespace {

bool ParseByte(const std::string& text, uint8_t& out) {
    uint32_t value;
    if (!KdataParseU32(text, value) || value > 255) return false;
    out = uint8_t(value);
    return true;
}

struct FloatField {
    const char* key;
    float UvaSource::*field;
};
const FloatField kFloatFields[] = {
    {"uGap", &UvaSource::uGap},
    {"vGap", &UvaSource::vGap},
    {"secondsPerFrame", &UvaSource::secondsPerFrame},
    {"uOrigin", &UvaSource::uOrigin},
    {"vOrigin", &UvaSource::vOrigin},
    {"cellWidth", &UvaSource::cellWidth},
    {"cellHeight", &UvaSource::cellHeight},
};

struct U32Field {
    const char* key;
    uint32_t UvaSource::*field;
};
const U32Field kU32Fields[] = {
    {"version", &UvaSource::version},     {"frameCount", &UvaSource::frameCount},
    {"columns", &UvaSource::columns},     {"triangleFrames", &UvaSource::triangleFrames},
    {"startMode", &UvaSource::startMode}, {"rotation", &UvaSource::rotation},
};

bool ApplyLine(const std::string& line, UvaSource& s) {
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "texture") {
        s.texture = rest;
        return true;
    }
    if (key == "playMode") return ParseByte(rest, s.playMode);
    if (key == "padding") {
        std::istringstream words(rest);
        std::string a, b, c, extra;
        words >> a >> b >> c >> extra;
        return extra.empty() && ParseByte(a, s.padding[0]) && ParseByte(b, s.padding[1]) &&
               ParseByte(c, s.padding[2]);
    }
    for (const FloatField& field : kFloatFields)
        if (key == field.key) return KdataParseFloat(rest, s.*field.field);
    for (const U32Field& field : kU32Fields)
        if (key == field.key) return KdataParseU32(rest, s.*field.field);
    return false;
}

std::string Dump(const UvaSource& s) {
    std::ostringstream out;
    out << "version " << s.version << "\nframeCount " << s.frameCount << "\ncolumns " << s.columns
        << "\nuGap " << KdataFloatText(s.uGap) << "\nvGap " << KdataFloatText(s.vGap) << "\nplayMode "
        << unsigned(s.playMode) << "\npadding " << unsigned(s.padding[0]) << " "
        << unsigned(s.padding[1]) << " " << unsigned(s.padding[2]) << "\ntriangleFrames "
        << s.triangleFrames << "\nsecondsPerFrame " << KdataFloatText(s.secondsPerFrame) << "\nuOrigin "
        << KdataFloatText(s.uOrigin) << "\nvOrigin " << KdataFloatText(s.vOrigin) << "\ncellWidth "
        << KdataFloatText(s.cellWidth) << "\ncellHeight " << KdataFloatText(s.cellHeight) << "\nstartMode "
        << s.startMode << "\n";
    if (s.version >= 2) out << "texture " << s.texture << "\n";
    if (s.version >= 3) out << "rotation " << s.rotation << "\n";
    return out.str();
}

// The engine's reading of the file's bytes, as text.
int DumpBytes(const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
    UvAnimDesc desc;
    K_String texture;
    if (!desc.ReadFrom(bytes.data(), bytes.size(), texture, &why)) return 0;
    UvaSource s;
    s.version = desc.m_Version;
    s.frameCount = desc.m_FrameCount;
    s.columns = desc.m_Columns;
    s.uGap = desc.m_UGap;
    s.vGap = desc.m_VGap;
    s.playMode = desc.m_PlayMode;
    std::memcpy(s.padding, desc.m_Padding, 3);
    s.triangleFrames = desc.m_TriangleFrames;
    s.secondsPerFrame = desc.m_SecondsPerFrame;
    s.uOrigin = desc.m_UOrigin;
    s.vOrigin = desc.m_VOrigin;
    s.cellWidth = desc.m_CellWidth;
    s.cellHeight = desc.m_CellHeight;
    s.startMode = desc.m_StartMode;
    if (const char* name = texture.GetNarrow()) s.texture = name;
    s.rotation = desc.m_Rotation;
    text = Dump(s);
    return 1;
}

} // namespace
} // namespace kdata_uva

const KdataTextForm& KdataUvaForm() {
    static const KdataTextForm s_Form = {
        "uva", kUvaUsage, kdata_uva::DumpBytes,
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            UvaSource source;
            if (!KdataApplyLines(text, true,
                                 [&](const std::string& line) { return kdata_uva::ApplyLine(line, source); },
                                 error))
                return 0;
            bytes = UvaWriter::Build(source);
            return 1;
        },
        // What the game would refuse is refused here, with the check and its offset.
        [](const std::vector<uint8_t>& bytes, K_RefusalReason& why) {
            UvAnimDesc desc;
            K_String texture;
            return desc.ReadFrom(bytes.data(), bytes.size(), texture, &why);
        }};
    return s_Form;
}

int RunUvaCommand(int argc, char** argv) {
    return RunKdataTextForm(KdataUvaForm(), argc, argv);
}
