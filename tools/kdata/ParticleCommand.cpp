// kdata particle: particle-system files as editable text and back. One "key value" a line. The
// system's fields come first; "emitter starting", "emitter triggered" and "particleType" each
// begin a record whose fields follow; the block fields go by their names (a vector's parts as
// name.x, name.y, name.z):
//   version 15
//   capacity 200                  (system: rotationAngle... up to 13, spinRate, cullRadius...)
//   emitter starting
//   name Sparks                   (names are the rest of the line; empty or absent: none)
//   type Glow
//   kind 0                        (block fields: spawnShape, rate, shapeSize.x, ...)
//   point 0 1 0                   (a path point)
//   event 0.5 0 4 Flash           (time, data offset, data size, name; version 9 and later)
//   startDelay 0                  (also sequential, sequentialStep: 10 and later;
//                                  directionMode: 12; keepHorizontal: 15)
//   particleType
//   name Glow
//   uva glow.uva                  (also ignored: the name versions up to 12 store unused)
//   endAction 1                   (block fields; the extension's from version 10)
//   transform 0 Glow              (key and name; up to version 10 the first of each is kept)
//   trigger 2 Sparks
//   stopOnTransform 0             (8 and later), ownAngle 1 (11 and later)
//   eventData 00ff10              (hex bytes, version 9 and later; lines add up)
// The dump reads the file with the engine's own reader and prints what it holds, the particle
// types' modes as held to their ranges; it names the first failed check when it refuses.
#include "effects/ParticleModule.h"
#include "formats/ParticleWriter.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

const char* const kParticleUsage =
    "  kdata particle dump FILE        a particle-system file as text, or the first failed\n"
    "                                  check and its offset\n"
    "  kdata particle build SRC FILE   a particle-system file from lines in the dump's form\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_particle {
namespace {

std::string Word(uint32_t word, ParticleFieldKind kind) {
    float value;
    std::memcpy(&value, &word, 4);
    switch (kind) {
    case ParticleFieldKind::kFloat:
        return KdataFloatText(value);
    case ParticleFieldKind::kI32:
        return std::to_string(int32_t(word));
    default:
        return std::to_string(word);
    }
}

bool ParseWord(const std::string& text, ParticleFieldKind kind, uint32_t& out) {
    if (kind == ParticleFieldKind::kFloat) {
        float value;
        if (!KdataParseFloat(text, value)) return false;
        std::memcpy(&out, &value, 4);
        return true;
    }
    if (kind == ParticleFieldKind::kI32) {
        if (text.empty()) return false;
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 0);
        if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
        out = uint32_t(int32_t(value));
        return true;
    }
    return KdataParseU32(text, out);
}

std::string Text(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? narrow : "";
}

template <class Block, size_t N>
void DumpBlock(std::ostringstream& out, const Block& block, const ParticleFieldInfo (&fields)[N],
               uint32_t first = 0) {
    uint32_t words[N];
    ParticleBlockToWords(block, words);
    for (uint32_t i = first; i < N; ++i)
        out << fields[i].m_Name << " " << Word(words[i], fields[i].m_Kind) << "\n";
}

// A block field by name into the block; false when the name is not one of its fields.
template <class Block, size_t N>
int ApplyBlock(const std::string& key, const std::string& rest, Block& block,
               const ParticleFieldInfo (&fields)[N]) {
    for (uint32_t i = 0; i < N; ++i) {
        if (key != fields[i].m_Name) continue;
        uint32_t words[N];
        ParticleBlockToWords(block, words);
        if (!ParseWord(rest, fields[i].m_Kind, words[i])) return 0;
        ParticleBlockFromWords(words, block);
        return 1;
    }
    return -1;
}

std::string Dump(const ParticleFileContents& f) {
    std::ostringstream out;
    const uint32_t v = f.m_Version;
    out << "version " << v << "\n";
    DumpBlock(out, f.m_System, kParticleSystemFields,
              v >= 14 ? kParticleSystemOrientationWords : 0);
    const std::vector<ParticleEmitter>* lists[2] = {&f.m_StartingEmitters, &f.m_TriggeredEmitters};
    for (int list = 0; list < 2; ++list) {
        for (const ParticleEmitter& e : *lists[list]) {
            out << "emitter " << (list ? "triggered" : "starting") << "\n";
            out << "name " << Text(e.m_Name) << "\ntype " << Text(e.m_TypeName) << "\n";
            DumpBlock(out, e.m_Block, kParticleEmitterFields);
            for (const K_Vector3& p : e.m_PathPoints)
                out << "point " << KdataFloatText(p.x) << " " << KdataFloatText(p.y) << " " << KdataFloatText(p.z) << "\n";
            for (const ParticleEvent& event : e.m_Events)
                out << "event " << KdataFloatText(event.m_Time) << " " << event.m_DataOffset << " "
                    << event.m_DataSize << " " << Text(event.m_Name) << "\n";
            if (v >= 10)
                out << "startDelay " << KdataFloatText(e.m_StartDelay) << "\nsequential " << e.m_Sequential
                    << "\nsequentialStep " << KdataFloatText(e.m_SequentialStep) << "\n";
            if (v >= 12) out << "directionMode " << e.m_DirectionMode << "\n";
            if (v >= 15) out << "keepHorizontal " << e.m_KeepHorizontal << "\n";
        }
    }
    for (const ParticleType& t : f.m_Types) {
        out << "particleType\nname " << Text(t.m_Name) << "\n";
        if (v <= 12) out << "ignored " << Text(t.m_IgnoredName) << "\n";
        out << "uva " << Text(t.m_UvaName) << "\n";
        DumpBlock(out, t.m_Block, kParticleTypeFields);
        if (v >= 8) out << "stopOnTransform " << t.m_StopOnTransform << "\n";
        if (v >= 10) DumpBlock(out, t.m_Extension, kParticleTypeExtensionFields);
        if (v >= 11) out << "ownAngle " << t.m_OwnAngle << "\n";
        for (const ParticleTransformRef& ref : t.m_Transforms)
            out << "transform " << ref.m_Key << " " << Text(ref.m_Name) << "\n";
        for (const ParticleEmitterRef& ref : t.m_TriggeredEmitters)
            out << "trigger " << ref.m_Key << " " << Text(ref.m_Name) << "\n";
    }
    if (v >= 9 && !f.m_EventData.empty()) {
        for (size_t at = 0; at < f.m_EventData.size(); at += 32) {
            out << "eventData ";
            for (size_t i = at; i < at + 32 && i < f.m_EventData.size(); ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", f.m_EventData[i]);
                out << hex;
            }
            out << "\n";
        }
    }
    return out.str();
}

// The record the lines go to: the system, the last emitter begun or the last type begun.
struct Builder {
    ParticleSource source;
    ParticleEmitterSource* pEmitter = nullptr;
    ParticleTypeSource* pType = nullptr;

    bool Apply(const std::string& line) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "version") return KdataParseU32(rest, source.version);
        if (key == "marker") return KdataParseU32(rest, source.marker);
        if (key == "emitter") {
            if (rest != "starting" && rest != "triggered") return false;
            auto& list = rest == "starting" ? source.startingEmitters : source.triggeredEmitters;
            list.emplace_back();
            pEmitter = &list.back();
            pType = nullptr;
            return true;
        }
        if (key == "particleType") {
            source.types.emplace_back();
            pType = &source.types.back();
            pEmitter = nullptr;
            return true;
        }
        if (key == "eventData") {
            if (rest.size() % 2) return false;
            for (size_t i = 0; i < rest.size(); i += 2) {
                char* end = nullptr;
                const std::string pair = rest.substr(i, 2);
                const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
                if (*end != '\0') return false;
                source.eventData.push_back(uint8_t(value));
            }
            return true;
        }
        if (pEmitter) return ApplyEmitter(key, rest, *pEmitter);
        if (pType) return ApplyType(key, rest, *pType);
        return ApplyBlock(key, rest, source.system, kParticleSystemFields) == 1;
    }

    static bool ApplyEmitter(const std::string& key, const std::string& rest,
                             ParticleEmitterSource& e) {
        if (key == "name") return e.name = rest, true;
        if (key == "type") return e.typeName = rest, true;
        if (key == "point") {
            std::istringstream words(rest);
            std::string x, y, z, extra;
            words >> x >> y >> z >> extra;
            float p[3];
            if (!extra.empty() || !KdataParseFloat(x, p[0]) || !KdataParseFloat(y, p[1]) ||
                !KdataParseFloat(z, p[2]))
                return false;
            e.path.insert(e.path.end(), p, p + 3);
            return true;
        }
        if (key == "event") {
            std::istringstream words(rest);
            std::string time, offset, size;
            words >> time >> offset >> size;
            ParticleEventSource event;
            if (!KdataParseFloat(time, event.time) || !KdataParseU32(offset, event.dataOffset) ||
                !KdataParseU32(size, event.dataSize))
                return false;
            std::getline(words >> std::ws, event.name);
            e.events.push_back(event);
            return true;
        }
        if (key == "startDelay") return KdataParseFloat(rest, e.startDelay);
        if (key == "sequential") return KdataParseU32(rest, e.sequential);
        if (key == "sequentialStep") return KdataParseFloat(rest, e.sequentialStep);
        if (key == "directionMode") return KdataParseU32(rest, e.directionMode);
        if (key == "keepHorizontal") return KdataParseU32(rest, e.keepHorizontal);
        return ApplyBlock(key, rest, e.block, kParticleEmitterFields) == 1;
    }

    static bool ApplyType(const std::string& key, const std::string& rest, ParticleTypeSource& t) {
        if (key == "name") return t.name = rest, true;
        if (key == "ignored") return t.ignoredName = rest, true;
        if (key == "uva") return t.uva = rest, true;
        if (key == "stopOnTransform") return KdataParseU32(rest, t.stopOnTransform);
        if (key == "ownAngle") return KdataParseU32(rest, t.ownAngle);
        if (key == "transform" || key == "trigger") {
            std::istringstream words(rest);
            std::string number, name;
            words >> number;
            std::getline(words >> std::ws, name);
            uint32_t k;
            if (!KdataParseU32(number, k)) return false;
            (key == "transform" ? t.transforms : t.triggeredEmitters).emplace_back(k, name);
            return true;
        }
        const int block = ApplyBlock(key, rest, t.block, kParticleTypeFields);
        if (block >= 0) return block == 1;
        return ApplyBlock(key, rest, t.extension, kParticleTypeExtensionFields) == 1;
    }
};

} // namespace
} // namespace kdata_particle

const KdataTextForm& KdataParticleForm() {
    static const KdataTextForm s_Form = {
        "particle", kParticleUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            ParticleFileContents contents;
            if (!ReadParticleFile(bytes.data(), bytes.size(), contents, &why)) return 0;
            text = kdata_particle::Dump(contents);
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            kdata_particle::Builder builder;
            if (!KdataApplyLines(text, true,
                                 [&](const std::string& line) { return builder.Apply(line); }, error))
                return 0;
            bytes = ParticleWriter::Build(builder.source);
            return 1;
        },
        // What the game's reader would refuse is refused here, with the check and its offset.
        [](const std::vector<uint8_t>& bytes, K_RefusalReason& why) {
            ParticleFileContents contents;
            return ReadParticleFile(bytes.data(), bytes.size(), contents, &why);
        }};
    return s_Form;
}

int RunParticleCommand(int argc, char** argv) {
    return RunKdataTextForm(KdataParticleForm(), argc, argv);
}
