#pragma once
// The readable source of a WAV file, in one of two forms, and the dump that writes the second.
// One statement a line; '#' starts a comment (outside quotes); numbers are decimal. The first
// statement decides the form: a source that starts with `riff` is raw, any other is generated,
// and a statement of the other form is refused.
//
// Generated: sounds rendered through WavWriter.
//   channels 1|2                  before the first sound (default 1)
//   rate 44100|22050              before the first sound (default 44100)
//   format pcm | adpcm BLOCK      16-bit PCM (default) or MS ADPCM with BLOCK-byte blocks
//   pan LEFT RIGHT                gains 0..1 of the two channels for the sounds that follow
//   tone F[+F...] SECONDS AMP [ATTACK RELEASE]
//                                 sines at the frequencies (0..rate/2 Hz), summed and scaled
//                                 to the amplitude 0..1, with a linear rise and fall (seconds)
//   sweep F0 F1 SECONDS AMP [ATTACK RELEASE]
//                                 one sine gliding from F0 to F1
//   noise SECONDS AMP [ATTACK RELEASE]
//                                 white noise from a fixed generator (the same bytes every run)
//   silence SECONDS
// Sounds follow one another; the file holds them in order.
//
// Raw: the file's bytes as the engine's reader walks them, written back exactly.
//   riff SIZE                     "RIFF", the RIFF size field as stored, "WAVE"
//   chunk "ID" SIZE               a chunk header: four characters (\xHH for a byte that is not
//                                 printable, a quote or a backslash) and the stated size; the
//                                 statements up to the next chunk give exactly SIZE bytes
//   after                         the bytes after the last chunk the reader walks
//   bytes HEX...                  bytes in hex digit pairs, inside a chunk or after `after`
//   Fields, little-endian, first in a chunk and in their record's order:
//   "fmt "  format-tag, channels (16 bits), samples-per-second, average-bytes-per-second
//           (32 bits), block-align, bits-per-sample, extra-size (16 bits); for MS ADPCM (tag 2)
//           then samples-per-block, coefficient-count (16 bits) and `coefficient C1 C2` pairs
//           (signed 16 bits) as often as given
//   "fact"  sample-count (32 bits)
//   "cue "  cue-points (32 bits)
// No pad byte is added after an odd size: the reader walks chunks without one, so a pad byte
// after the last chunk belongs to `after`.
//
// A source is refused with the line and the reason: an unknown statement or one of the other
// form, a missing or extra value, a value that is not a finite number or is out of its range,
// a header statement after the first sound, a total length over the limit or none at all; in
// the raw form a field out of its place, a chunk whose statements do not give its size.
#include <cstdint>
#include <string>
#include <vector>

class WavSource {
public:
    static constexpr double kDefaultMaxSeconds = 60.0;

    // The WAV file's bytes, or false with "line N: reason" in the error. maxSeconds limits a
    // generated sound; a raw one is as long as its bytes.
    static bool Render(const std::string& text, std::vector<uint8_t>& bytes, std::string& error,
                       double maxSeconds = kDefaultMaxSeconds);
    // Whether the source's first statement is `riff`.
    static bool IsRaw(const std::string& text);
    // The raw source of a file: its chunks as the engine's reader walks them, the fields it
    // reads, the other bytes in hex. Render gives back the same bytes. False (and no text) for
    // bytes that do not start with a RIFF WAVE header; a chunk that runs past the end of the
    // file, which the reader refuses, is left to `after`.
    static bool Dump(const std::vector<uint8_t>& bytes, std::string& text);
};
