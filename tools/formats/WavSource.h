#pragma once
// A readable source for generated sounds, rendered to a WAV file through WavWriter. One
// statement a line; '#' starts a comment; numbers are decimal.
//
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
//
// Sounds follow one another; the file holds them in order. A source is refused with the line
// and the reason: an unknown statement, a missing or extra value, a value that is not a finite
// number or is out of its range, a header statement after the first sound, a total length over
// the limit or none at all.
#include <cstdint>
#include <string>
#include <vector>

class WavSource {
public:
    static constexpr double kDefaultMaxSeconds = 60.0;

    // The WAV file's bytes, or false with "line N: reason" in the error.
    static bool Render(const std::string& text, std::vector<uint8_t>& bytes, std::string& error,
                       double maxSeconds = kDefaultMaxSeconds);
};
