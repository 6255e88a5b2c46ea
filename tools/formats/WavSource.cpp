#include "formats/WavSource.h"

#include "formats/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace wav_source_internal {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Source {
    int channels = 1;
    uint32_t rate = 44100;
    int adpcm = 0;
    uint16_t block = 0;
    double pan[2] = {1.0, 1.0};
    int started = 0;
    uint32_t noise = 0x2545F491u;
    std::vector<double> frames[2];
};

bool Number(const std::string& word, double& value) {
    if (word.empty()) return false;
    const char* p = word.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod(p, &end);
    return end && *end == 0 && errno == 0 && std::isfinite(value);
}

bool InRange(double value, double low, double high) {
    return value >= low && value <= high;
}

// Envelope gain at sample i of n with rise and fall lengths in samples.
double Envelope(size_t i, size_t n, double rise, double fall) {
    double gain = 1.0;
    if (rise > 0.0 && double(i) < rise) gain = double(i) / rise;
    const double left = double(n - i);
    if (fall > 0.0 && left < fall) gain = std::min(gain, left / fall);
    return gain;
}

class Parser {
public:
    Parser(Source& source, double maxSeconds) : m_Source(source), m_MaxSeconds(maxSeconds) {}

    bool Statement(const std::vector<std::string>& words, std::string& why) {
        const std::string& name = words[0];
        const size_t count = words.size() - 1;
        if (name == "channels" || name == "rate" || name == "format") {
            if (m_Source.started) return Fail(why, "'" + name + "' after the first sound");
            if (name == "channels") {
                if (count != 1 || (words[1] != "1" && words[1] != "2"))
                    return Fail(why, "channels takes 1 or 2");
                m_Source.channels = words[1][0] - '0';
            } else if (name == "rate") {
                if (count != 1 || (words[1] != "44100" && words[1] != "22050"))
                    return Fail(why, "rate takes 44100 or 22050");
                m_Source.rate = words[1] == "44100" ? 44100u : 22050u;
            } else if (count == 1 && words[1] == "pcm") {
                m_Source.adpcm = 0;
            } else {
                double block = 0.0;
                if (count != 2 || words[1] != "adpcm" || !Number(words[2], block) ||
                    block != std::floor(block) || !InRange(block, 32.0, 8192.0))
                    return Fail(why, "format takes pcm, or adpcm and a block size of 32 to 8192 bytes");
                m_Source.adpcm = 1;
                m_Source.block = uint16_t(block);
            }
            return true;
        }
        std::vector<double> values;
        for (size_t i = 1; i < words.size(); ++i) {
            double value = 0.0;
            // A tone's first value may list frequencies joined by '+'.
            if (i == 1 && name == "tone") {
                values.push_back(0.0);
                continue;
            }
            if (!Number(words[i], value)) return Fail(why, "'" + words[i] + "' is not a number");
            values.push_back(value);
        }
        if (name == "pan") {
            if (count != 2 || !InRange(values[0], 0.0, 1.0) || !InRange(values[1], 0.0, 1.0))
                return Fail(why, "pan takes two gains 0 to 1");
            m_Source.pan[0] = values[0];
            m_Source.pan[1] = values[1];
            return true;
        }
        if (name == "silence") {
            if (count != 1) return Fail(why, "silence takes a length in seconds");
            return Add(why, values[0], [](size_t) { return 0.0; });
        }
        size_t first = 0; // index of SECONDS
        if (name == "tone")
            first = 1;
        else if (name == "sweep")
            first = 2;
        else if (name == "noise")
            first = 0;
        else
            return Fail(why, "unknown statement '" + name + "'");
        if (count != first + 2 && count != first + 4)
            return Fail(why, name + " takes " + std::to_string(first + 2) + " or " +
                                 std::to_string(first + 4) + " values");
        const double seconds = values[first];
        const double amplitude = values[first + 1];
        const double rise = count == first + 4 ? values[first + 2] : 0.0;
        const double fall = count == first + 4 ? values[first + 3] : 0.0;
        if (!InRange(amplitude, 0.0, 1.0)) return Fail(why, "the amplitude must be 0 to 1");
        if (!InRange(rise, 0.0, seconds) || !InRange(fall, 0.0, seconds))
            return Fail(why, "rise and fall must lie within the sound");
        const double nyquist = m_Source.rate / 2.0;
        const double rate = double(m_Source.rate);
        const double riseFrames = rise * rate, fallFrames = fall * rate;
        const size_t n = size_t(std::floor(seconds * rate));
        if (name == "tone") {
            std::vector<double> frequencies;
            std::stringstream list(words[1]);
            std::string item;
            while (std::getline(list, item, '+')) {
                double f = 0.0;
                if (!Number(item, f) || !InRange(f, 0.0, nyquist))
                    return Fail(why, "'" + item + "' is not a frequency of 0 to " +
                                         std::to_string(int(nyquist)) + " Hz");
                frequencies.push_back(f);
            }
            if (frequencies.empty() || frequencies.size() > 16)
                return Fail(why, "a tone sums 1 to 16 frequencies");
            const double scale = amplitude / double(frequencies.size());
            return Add(why, seconds, [&](size_t i) {
                double sum = 0.0;
                for (double f : frequencies) sum += std::sin(kTwoPi * f * double(i) / rate);
                return sum * scale * Envelope(i, n, riseFrames, fallFrames);
            });
        }
        if (name == "sweep") {
            if (!InRange(values[0], 0.0, nyquist) || !InRange(values[1], 0.0, nyquist))
                return Fail(why, "sweep frequencies must be 0 to " + std::to_string(int(nyquist)) +
                                     " Hz");
            const double f0 = values[0], f1 = values[1];
            return Add(why, seconds, [&](size_t i) {
                const double t = double(i) / rate;
                const double phase = kTwoPi * (f0 * t + (f1 - f0) * t * t / (2.0 * seconds));
                return std::sin(phase) * amplitude * Envelope(i, n, riseFrames, fallFrames);
            });
        }
        return Add(why, seconds, [&](size_t i) {
            m_Source.noise ^= m_Source.noise << 13;
            m_Source.noise ^= m_Source.noise >> 17;
            m_Source.noise ^= m_Source.noise << 5;
            const double white = double(m_Source.noise) / 2147483647.5 - 1.0;
            return white * amplitude * Envelope(i, n, riseFrames, fallFrames);
        });
    }

private:
    static bool Fail(std::string& why, const std::string& text) {
        why = text;
        return false;
    }

    template <class Sample> bool Add(std::string& why, double seconds, Sample sample) {
        if (!InRange(seconds, 0.0, m_MaxSeconds)) return Fail(why, "a length must be 0 to the limit");
        m_Total += seconds;
        if (m_Total > m_MaxSeconds)
            return Fail(why, "the sound grows past " + std::to_string(int(m_MaxSeconds)) + " s");
        m_Source.started = 1;
        const size_t n = size_t(std::floor(seconds * double(m_Source.rate)));
        for (size_t i = 0; i < n; ++i) {
            const double value = sample(i);
            m_Source.frames[0].push_back(value * m_Source.pan[0]);
            m_Source.frames[1].push_back(value * m_Source.pan[1]);
        }
        return true;
    }

    Source& m_Source;
    double m_MaxSeconds;
    double m_Total = 0.0;
};

int16_t ToSample(double value) {
    const double scaled = std::round(std::max(-1.0, std::min(1.0, value)) * 32767.0);
    return int16_t(scaled);
}

} // namespace
} // namespace wav_source_internal

bool WavSource::Render(const std::string& text, std::vector<uint8_t>& bytes, std::string& error,
                       double maxSeconds) {
    using namespace wav_source_internal;
    bytes.clear();
    error.clear();
    Source source;
    Parser parser(source, maxSeconds);
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::stringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word) words.push_back(word);
        if (words.empty()) continue;
        std::string why;
        if (!parser.Statement(words, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    const size_t frames = source.frames[0].size();
    if (!frames) {
        error = "line " + std::to_string(number) + ": no sound in the source";
        return false;
    }
    std::vector<int16_t> samples;
    samples.reserve(frames * size_t(source.channels));
    for (size_t i = 0; i < frames; ++i) {
        if (source.channels == 1) {
            samples.push_back(ToSample(source.frames[0][i]));
        } else {
            samples.push_back(ToSample(source.frames[0][i]));
            samples.push_back(ToSample(source.frames[1][i]));
        }
    }
    const uint16_t channels = uint16_t(source.channels);
    if (source.adpcm) {
        if (WavWriter::AdpcmSamplesPerBlock(channels, source.block) < 2) {
            error = "line " + std::to_string(number) + ": the ADPCM block is too short";
            return false;
        }
        bytes = WavWriter::AdpcmFile(channels, source.rate, source.block, samples);
    } else {
        bytes = WavWriter::Pcm16File(channels, source.rate, samples);
    }
    if (bytes.empty()) {
        error = "line " + std::to_string(number) + ": the encoder refused the sound";
        return false;
    }
    return true;
}
