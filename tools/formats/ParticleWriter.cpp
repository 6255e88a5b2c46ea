/*
 * Serialises a particle-system description into bytes, with the version number in its header
 * steering which fields are written. Build writes the header and system block, then both emitter
 * lists, the types and the event data, handing the version down to AppendEmitter and AppendType.
 * Fields that a version lacks are silently left out, whatever the source holds.
 */
#include "formats/ParticleWriter.h"

#include "formats/MatWriter.h"

namespace particle_writer {

// The block is turned into 32-bit words first, so its size must be a multiple of 4. Words before
// firstWord are dropped from the output.
template <class Block>
void AppendBlock(std::vector<uint8_t>& out, const Block& block, uint32_t firstWord = 0) {
    uint32_t words[sizeof(Block) / 4];
    ParticleBlockToWords(block, words);
    for (uint32_t i = firstWord; i < sizeof(Block) / 4; ++i) MatWriter::AppendU32(out, words[i]);
}

// An empty text is just a zero flag, so the string itself is written only after a 1.
void AppendOptional(std::vector<uint8_t>& out, const std::string& text) {
    MatWriter::AppendU32(out, text.empty() ? 0 : 1);
    if (!text.empty()) MatWriter::AppendString(out, text);
}

void AppendEmitter(std::vector<uint8_t>& out, uint32_t v, const ParticleEmitterSource& e) {
    AppendBlock(out, e.block);
    AppendOptional(out, e.name);
    AppendOptional(out, e.typeName);
    // Counts whole points; the loop below drops one or two leftover floats in the same way. Seven
    // floats give a count of 2 and six values.
    MatWriter::AppendU32(out, uint32_t(e.path.size() / 3));
    for (size_t i = 0; i + 2 < e.path.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) MatWriter::AppendF32(out, e.path[i + k]);
    if (v >= 9) {
        MatWriter::AppendU32(out, uint32_t(e.events.size()));
        for (const ParticleEventSource& event : e.events) {
            MatWriter::AppendF32(out, event.time);
            MatWriter::AppendU32(out, event.dataOffset);
            MatWriter::AppendU32(out, event.dataSize);
            MatWriter::AppendString(out, event.name);
        }
    }
    if (v >= 10) {
        MatWriter::AppendF32(out, e.startDelay);
        MatWriter::AppendU32(out, e.sequential);
        MatWriter::AppendF32(out, e.sequentialStep);
    }
    if (v >= 12) MatWriter::AppendU32(out, e.directionMode);
    if (v >= 15) MatWriter::AppendU32(out, e.keepHorizontal);
}

void AppendType(std::vector<uint8_t>& out, uint32_t v, const ParticleTypeSource& t) {
    AppendBlock(out, t.block);
    AppendOptional(out, t.name);
    // The reference's key is lost in these versions, and an empty list becomes a zero flag.
    if (v <= 10) {
        AppendOptional(out, t.transforms.empty() ? std::string() : t.transforms[0].second);
        AppendOptional(out,
                       t.triggeredEmitters.empty() ? std::string() : t.triggeredEmitters[0].second);
    }
    if (v <= 12) AppendOptional(out, t.ignoredName);
    AppendOptional(out, t.uva);
    if (v >= 8) MatWriter::AppendU32(out, t.stopOnTransform);
    if (v >= 10) AppendBlock(out, t.extension);
    if (v >= 11) {
        MatWriter::AppendU32(out, t.ownAngle);
        // Iterating over pointers avoids copying the vectors. Transforms must stay first, as
        // nothing in the output tells the two lists apart.
        for (const auto* pList : {&t.transforms, &t.triggeredEmitters}) {
            MatWriter::AppendU32(out, uint32_t(pList->size()));
            for (const auto& ref : *pList) {
                MatWriter::AppendU32(out, ref.first);
                MatWriter::AppendString(out, ref.second);
            }
        }
    }
}

} // namespace particle_writer

std::vector<uint8_t> ParticleWriter::Build(const ParticleSource& s) {
    using namespace particle_writer;
    std::vector<uint8_t> out;
    const uint32_t v = s.version;
    MatWriter::AppendU32(out, v);
    MatWriter::AppendU32(out, s.marker);
    // From version 14 the leading words are skipped: 52 bytes shrink to 36, so four words go.
    AppendBlock(out, s.system, v >= 14 ? kParticleSystemOrientationWords : 0);
    // Starting emitters precede triggered ones, each list behind its own count.
    for (const auto* pList : {&s.startingEmitters, &s.triggeredEmitters}) {
        MatWriter::AppendU32(out, uint32_t(pList->size()));
        for (const ParticleEmitterSource& emitter : *pList) AppendEmitter(out, v, emitter);
    }
    MatWriter::AppendU32(out, uint32_t(s.types.size()));
    for (const ParticleTypeSource& type : s.types) AppendType(out, v, type);
    if (v >= 9) {
        MatWriter::AppendU32(out, uint32_t(s.eventData.size()));
        out.insert(out.end(), s.eventData.begin(), s.eventData.end());
    }
    return out;
}
