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
#include "formats/MatWriter.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

int RunDump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return KdataFail("uva", path + ": cannot be read");
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    UvAnimDesc desc;
    K_String texture;
    K_RefusalReason why;
    if (!desc.ReadFrom(bytes.data(), bytes.size(), texture, &why)) {
        K_ReportRefusal(KdataEnginePath(path), why);
        return KdataFail("uva", path + ": refused");
    }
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
    if (const char* text = texture.GetNarrow()) s.texture = text;
    s.rotation = desc.m_Rotation;
    std::fputs(Dump(s).c_str(), stdout);
    return 0;
}

int RunBuild(const std::string& sourcePath, const std::string& outPath) {
    std::ifstream in(sourcePath);
    if (!in) return KdataFail("uva", sourcePath + ": cannot be read");
    UvaSource source;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!ApplyLine(line, source))
            return KdataFail("uva", sourcePath + ":" + std::to_string(number) + ": cannot read \"" +
                                        line + "\"");
    }
    std::string error;
    if (!MatWriter::WriteFile(outPath, UvaWriter::Build(source), &error))
        return KdataFail("uva", error);
    return 0;
}

} // namespace
} // namespace kdata_uva

int RunUvaCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_uva::RunDump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_uva::RunBuild(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kUvaUsage);
    return 2;
}
