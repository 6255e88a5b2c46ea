/*
 * Appends the fields of a UvaSource one after another in file order; the version alone decides
 * which of the optional fields at the end are written.
 */
#include "formats/UvaWriter.h"

#include "formats/MatWriter.h"

std::vector<uint8_t> UvaWriter::Build(const UvaSource& s) {
    std::vector<uint8_t> out;
    MatWriter::AppendU32(out, s.version);
    MatWriter::AppendU32(out, s.frameCount);
    MatWriter::AppendU32(out, s.columns);
    MatWriter::AppendF32(out, s.uGap);
    MatWriter::AppendF32(out, s.vGap);
    out.push_back(s.playMode);
    // Together with the one-byte play mode these fill a whole word, which keeps the animation
    // block at 48 bytes.
    out.insert(out.end(), s.padding, s.padding + 3);
    MatWriter::AppendU32(out, s.triangleFrames);
    MatWriter::AppendF32(out, s.secondsPerFrame);
    MatWriter::AppendF32(out, s.uOrigin);
    MatWriter::AppendF32(out, s.vOrigin);
    MatWriter::AppendF32(out, s.cellWidth);
    MatWriter::AppendF32(out, s.cellHeight);
    MatWriter::AppendU32(out, s.startMode);
    if (s.version >= 2) MatWriter::AppendString(out, s.texture);
    if (s.version >= 3) MatWriter::AppendU32(out, s.rotation);
    return out;
}
