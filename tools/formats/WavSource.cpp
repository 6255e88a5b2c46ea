/*
 * Turns a line-based text into the bytes of a WAVE file, and turns such a file back into text. The
 * first statement picks one of two grammars: 'riff' selects the raw one, where RawParser appends
 * bytes exactly as stated, and anything else selects the generated one, where Parser collects
 * panned sample frames that WavSource::Render rounds and hands to WavWriter. Both parsers work one
 * line at a time and keep state between lines, so statement order matters. WavSource::Dump writes
 * the raw grammar only and shares its field table with RawParser, so a change to the table changes
 * both directions.
 */
#include "formats/WavSource.h"

#include "formats/WavWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

namespace wav_source_internal {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// What the generated form has gathered so far: the file settings, then the sound itself. Both
// frame lists grow together and have the same length, even for one channel, where only the first
// is written out.
struct Source {
    int channels = 1;
    uint32_t rate = 44100;
    int adpcm = 0;
    // Read only when adpcm is set, so a value left by an earlier adpcm line does no harm after
    // 'format pcm'.
    uint16_t block = 0;
    // Multiplied in as frames are added, so a pan line affects later sounds and leaves earlier
    // ones alone. With one channel the first gain still applies.
    double pan[2] = {1.0, 1.0};
    // Set by the first sound, even one of length 0; from then on channels, rate and format are
    // refused, because frames already made depend on the rate.
    int started = 0;
    // State of the noise generator. It must not be 0, since shifts and XORs would then give 0 for
    // good. It runs on from one noise statement to the next, so the same text gives the same
    // samples on each run.
    uint32_t noise = 0x2545F491u;
    std::vector<double> frames[2];
};

// The whole word must be a number: trailing text, an empty word, overflow, infinity and NaN are
// all refused. errno is cleared first because strtod sets it on a range error but never resets it.
bool Number(const std::string& word, double& value) {
    if (word.empty()) return false;
    const char* p = word.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod(p, &end);
    return end && *end == 0 && errno == 0 && std::isfinite(value);
}

// Both ends count as inside. A NaN fails both comparisons and so is outside.
bool InRange(double value, double low, double high) {
    return value >= low && value <= high;
}

// Envelope gain at sample i of n with rise and fall lengths in samples.
double Envelope(size_t i, size_t n, double rise, double fall) {
    // With n = 10 and rise and fall of 4, sample 1 gets 1/4 and sample 9, with one sample left,
    // also 1/4. Sample 0 is silent when there is a rise, but the last sample is not quite silent.
    // Where the two slopes overlap the smaller gain wins. i must be below n, or the unsigned n - i
    // would wrap.
    double gain = 1.0;
    if (rise > 0.0 && double(i) < rise) gain = double(i) / rise;
    const double left = double(n - i);
    if (fall > 0.0 && left < fall) gain = std::min(gain, left / fall);
    return gain;
}

// Runs the statements of the generated form, changing the Source it was given. It keeps the
// running length, so one Parser must see all lines of a text, in order.
class Parser {
public:
    Parser(Source& source, double maxSeconds) : m_Source(source), m_MaxSeconds(maxSeconds) {}

    // words must hold at least the statement name. Settings are handled first, then all values are
    // converted to numbers in one place, and each sound ends in a call to Add with a function
    // giving sample i.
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
                // The tests run left to right, so block is looked at only once it has been parsed.
                // It must be whole and in range before the cast to 16 bits.
                double block = 0.0;
                if (count != 2 || words[1] != "adpcm" || !Number(words[2], block) ||
                    block != std::floor(block) || !InRange(block, 32.0, 8192.0))
                    return Fail(why,
                                "format takes pcm, or adpcm and a block size of 32 to 8192 bytes");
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
                // A placeholder that keeps values[i - 1] matched to words[i]; the frequency list
                // itself is parsed from words[1] further down.
                values.push_back(0.0);
                continue;
            }
            if (!Number(words[i], value)) return Fail(why, "'" + words[i] + "' is not a number");
            values.push_back(value);
        }
        if (name == "pan") {
            // The count is tested first, so values[0] and values[1] exist by the time they are
            // read.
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
        // The values before it are the sound's own; after it come the amplitude and, optionally,
        // rise and fall. For 'tone 440 1.5 0.5' first is 1, so 1.5 is the length, 0.5 the
        // amplitude, and the count of 3 equals first + 2.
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
        // Each is checked alone, so together they may be longer than the sound; Envelope copes
        // with the overlap. A negative length fails here too, since no value lies between 0 and
        // it.
        if (!InRange(rise, 0.0, seconds) || !InRange(fall, 0.0, seconds))
            return Fail(why, "rise and fall must lie within the sound");
        const double nyquist = m_Source.rate / 2.0;
        const double rate = double(m_Source.rate);
        const double riseFrames = rise * rate, fallFrames = fall * rate;
        // Must stay the same expression as in Add: Envelope measures the fall back from this n,
        // and Add decides how many samples are really made.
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
            // Splitting the amplitude evenly keeps the sum within it even when all the sines peak
            // together: three frequencies at 0.9 get 0.3 each.
            const double scale = amplitude / double(frequencies.size());
            // Capturing by reference works because Add calls the function only before it returns,
            // while these locals still exist.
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
                // The phase is the integral of a frequency that moves in a straight line from f0
                // to f1. From 100 to 300 Hz over 2 s it ends at 200 + 200 = 400 cycles, a mean of
                // 200 Hz. Using the current frequency times t instead would overshoot f1. A length
                // of 0 never divides here, as no sample is asked for.
                const double phase = kTwoPi * (f0 * t + (f1 - f0) * t * t / (2.0 * seconds));
                return std::sin(phase) * amplitude * Envelope(i, n, riseFrames, fallFrames);
            });
        }
        return Add(why, seconds, [&](size_t i) {
            // One xorshift step per frame. The state runs from 1 to 4294967295, which the division
            // and subtraction map to just above -1 up to 1.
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

    // Checks the length, then calls sample once for each i from 0 upwards, in order, which the
    // noise generator relies on. Both limits are tested before a frame is stored, so an overlong
    // sound adds nothing to memory.
    template <class Sample> bool Add(std::string& why, double seconds, Sample sample) {
        if (!InRange(seconds, 0.0, m_MaxSeconds))
            return Fail(why, "a length must be 0 to the limit");
        m_Total += seconds;
        if (m_Total > m_MaxSeconds)
            return Fail(why, "the sound grows past " + std::to_string(int(m_MaxSeconds)) + " s");
        m_Source.started = 1;
        const size_t n = size_t(std::floor(seconds * double(m_Source.rate)));
        for (size_t i = 0; i < n; ++i) {
            const double value = sample(i);
            // Both channels are stored whatever the channel count; Render picks what it needs.
            m_Source.frames[0].push_back(value * m_Source.pan[0]);
            m_Source.frames[1].push_back(value * m_Source.pan[1]);
        }
        return true;
    }

    Source& m_Source;
    double m_MaxSeconds;
    // Seconds as stated, not frames made, so the part of a frame that rounding down drops still
    // counts towards the limit.
    double m_Total = 0.0;
};

// Clamps, then scales by 32767 on both sides, so -1 becomes -32767 and -32768 is never produced.
// Halves round away from zero: 0.5 gives 16383.5, stored as 16384.
int16_t ToSample(double value) {
    const double scaled = std::round(std::max(-1.0, std::min(1.0, value)) * 32767.0);
    return int16_t(scaled);
}

// A line's words: split at white space, a word that starts with a quote running to the next
// quote (spaces and '#' included, the quotes kept); '#' elsewhere starts a comment.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& why) {
    // Words are appended, so the caller passes an empty list. After a failure the list may hold
    // the words found before the fault.
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // A backslash does not protect a quote here; a chunk id holding a quote has to spell
            // it \x22.
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                why = "a quote is not closed";
                return false;
            }
            if (close + 1 < line.size() && !std::isspace(uint8_t(line[close + 1])) &&
                line[close + 1] != '#') {
                why = "text after a closing quote";
                return false;
            }
            words.push_back(line.substr(i, close + 1 - i));
            i = close + 1;
        } else {
            // A quote inside a word that started without one is an ordinary character. The casts
            // to uint8_t matter because isspace is undefined for negative values other than EOF.
            size_t end = i;
            while (end < line.size() && !std::isspace(uint8_t(line[end])) && line[end] != '#')
                ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

// The raw form's statements and the fields each chunk id takes, in record order.
struct RawField {
    const char* name;
    int width;  // bytes of each value
    int values; // values in the statement
    bool isSigned;
};

// Position matters: the constants below and the test for the format tag index into this table, and
// rows are told apart by address. The first seven rows cover 18 bytes, the next two 4, and each
// coefficient pair 4 more, so a record with 7 pairs takes 50 bytes.
constexpr RawField kFormatFields[] = {
    {"format-tag", 2, 1, false},         {"channels", 2, 1, false},
    {"samples-per-second", 4, 1, false}, {"average-bytes-per-second", 4, 1, false},
    {"block-align", 2, 1, false},        {"bits-per-sample", 2, 1, false},
    {"extra-size", 2, 1, false},         {"samples-per-block", 2, 1, false},
    {"coefficient-count", 2, 1, false},  {"coefficient", 2, 2, true},
};
constexpr size_t kFormatBaseFields = 7; // every record; the rest only for MS ADPCM
constexpr size_t kCoefficientField = 9; // repeats
constexpr uint16_t kAdpcmTag = 2;
constexpr RawField kFactField = {"sample-count", 4, 1, false};
constexpr RawField kCueField = {"cue-points", 4, 1, false};

// The pointer leads into the tables above, and callers compare it with other rows by address, so a
// row must not be copied on the way.
const RawField* FindRawField(const std::string& name) {
    for (const RawField& field : kFormatFields)
        if (name == field.name) return &field;
    if (name == kFactField.name) return &kFactField;
    if (name == kCueField.name) return &kCueField;
    return nullptr;
}

// 'channels' is true here as well as in IsGeneratedStatement, because both forms have a statement
// of that name. Render has to ask both.
bool IsRawStatement(const std::string& name) {
    return name == "riff" || name == "chunk" || name == "after" || name == "bytes" ||
           FindRawField(name);
}

bool IsGeneratedStatement(const std::string& name) {
    return name == "channels" || name == "rate" || name == "format" || name == "pan" ||
           name == "tone" || name == "sweep" || name == "noise" || name == "silence";
}

// A decimal integer within low..high.
bool Integer(const std::string& word, int64_t low, int64_t high, int64_t& value) {
    // At most 12 characters keep the magnitude far inside 64 bits, so the loop cannot overflow
    // before the range test. The longest value needed, 4294967295, has 10 digits. A leading '+' is
    // refused.
    if (word.empty() || word.size() > 12) return false;
    size_t i = word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    int64_t magnitude = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        magnitude = magnitude * 10 + (word[i] - '0');
    }
    value = word[0] == '-' ? -magnitude : magnitude;
    return value >= low && value <= high;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted chunk id: four bytes, each a printable character other than a quote or a
// backslash, or \xHH.
bool ChunkId(const std::string& word, std::string& id) {
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') return false;
    id.clear();
    for (size_t i = 1; i + 1 < word.size();) {
        if (word[i] == '\\') {
            // All four characters of the escape must come before the closing quote. In "\x41" the
            // word has 6 characters and i is 1, so 5 against 5 just passes.
            if (i + 4 > word.size() - 1 || word[i + 1] != 'x') return false;
            const int high = HexDigit(word[i + 2]), low = HexDigit(word[i + 3]);
            if (high < 0 || low < 0) return false;
            id.push_back(char(high * 16 + low));
            i += 4;
        } else {
            id.push_back(word[i]);
            ++i;
        }
    }
    return id.size() == 4;
}

// A chunk id in quotes, as the raw form writes it.
std::string QuoteId(const std::string& id) {
    std::string text = "\"";
    for (const char ch : id) {
        const uint8_t c = uint8_t(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            text += ch;
        } else {
            // Backslash, x, two digits and the terminator. Going through uint8_t keeps a byte of
            // 0x80 or more from being sign-extended to more than two digits.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
            text += escape;
        }
    }
    return text + "\"";
}

// Lowest byte first, as RIFF stores numbers. A negative coefficient arrives as its 64-bit two's
// complement, and cutting it to width leaves the right pattern: -256 in two bytes is 00 FF.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Appends what each raw statement says to the buffer it was given. Sizes are written as stated,
// and only a chunk's size is compared with the bytes supplied; the RIFF size is free. Call
// Statement for each line and then Finish, without which the last chunk goes unchecked. After a
// failure the buffer may hold part of a statement and should be dropped.
class RawParser {
public:
    explicit RawParser(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    // false with the reason; failLine is set when the fault lies on an earlier line.
    bool Statement(const std::vector<std::string>& words, int line, std::string& why,
                   int& failLine) {
        const std::string& name = words[0];
        const size_t count = words.size() - 1;
        if (name == "riff") {
            if (m_HaveRiff) return Fail(why, "'riff' comes once, as the first statement");
            int64_t size = 0;
            if (count != 1 || !Integer(words[1], 0, 0xFFFFFFFFll, size))
                return Fail(why, "riff takes the RIFF size, 0 to 4294967295");
            m_HaveRiff = true;
            m_Bytes.insert(m_Bytes.end(), {'R', 'I', 'F', 'F'});
            PutLittle(m_Bytes, uint64_t(size), 4);
            m_Bytes.insert(m_Bytes.end(), {'W', 'A', 'V', 'E'});
            return true;
        }
        if (name == "chunk") {
            if (m_After) return Fail(why, "no chunk may follow 'after'");
            // Done before this line's own words are checked, so a short previous chunk is reported
            // first, at the line where it began.
            if (!Close(why, failLine)) return false;
            std::string id;
            int64_t size = 0;
            if (count != 2) return Fail(why, "chunk takes an id in quotes and a size");
            if (!ChunkId(words[1], id))
                return Fail(why, "a chunk id is four characters in quotes (\\xHH for a byte)");
            if (!Integer(words[2], 0, 0xFFFFFFFFll, size))
                return Fail(why, "'" + words[2] + "' is not a size of 0 to 4294967295");
            m_Bytes.insert(m_Bytes.end(), id.begin(), id.end());
            PutLittle(m_Bytes, uint64_t(size), 4);
            // Replaces the whole record, which resets the field position, tag and bytesSeen. The
            // start is taken after the 8-byte header is written, so it marks the first content
            // byte. No pad byte follows an odd size, which matches the walk in Dump.
            m_Chunk = Chunk{line, id, uint64_t(size), m_Bytes.size()};
            m_InChunk = true;
            return true;
        }
        if (name == "after") {
            if (m_After) return Fail(why, "'after' comes once, after the chunks");
            if (count != 0) return Fail(why, "after takes no value");
            // Also ends the open chunk, so the bytes that follow count against no stated size.
            if (!Close(why, failLine)) return false;
            m_After = true;
            return true;
        }
        if (name == "bytes") {
            if (!m_InChunk && !m_After)
                return Fail(why, "'bytes' belongs inside a chunk or after 'after'");
            if (count == 0) return Fail(why, "bytes takes hex digits in pairs");
            for (size_t w = 1; w < words.size(); ++w) {
                const std::string& hex = words[w];
                if (hex.size() % 2) return Fail(why, "bytes takes hex digits in pairs");
                for (size_t i = 0; i < hex.size(); i += 2) {
                    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
                    if (high < 0 || low < 0)
                        return Fail(why, "'" + hex + "' is not hex digits in pairs");
                    m_Bytes.push_back(uint8_t(high * 16 + low));
                }
            }
            if (m_InChunk) m_Chunk.bytesSeen = true;
            return Fits(why);
        }
        // Comes before the test for generated names, so 'channels' is taken as the format field
        // here.
        if (const RawField* pField = FindRawField(name)) return Field(*pField, words, why);
        if (IsGeneratedStatement(name))
            return Fail(why, "'" + name +
                                 "' belongs to a generated source, and this one starts "
                                 "with 'riff'");
        return Fail(why, "unknown statement '" + name + "'");
    }

    // The last chunk has no later 'chunk' or 'after' to close it.
    bool Finish(std::string& why, int& failLine) { return Close(why, failLine); }

private:
    struct Chunk {
        // The line of the chunk statement, used to report a size that does not match.
        int line = 0;
        std::string id;
        uint64_t stated = 0;
        size_t start = 0; // where its bytes begin in the file
        size_t field = 0; // the next field of its record
        // Taken from the format-tag statement; it decides whether the ADPCM fields may follow the
        // first seven.
        uint16_t tag = 0;
        // Once raw bytes have been given, the place in the record is no longer known, so later
        // fields are refused.
        bool bytesSeen = false;
    };

    static bool Fail(std::string& why, const std::string& text) {
        why = text;
        return false;
    }

    static std::string Count(uint64_t n) {
        return std::to_string(n) + (n == 1 ? " byte" : " bytes");
    }

    // The field the chunk takes next, or null when it takes none.
    const RawField* NextField() const {
        if (m_Chunk.id == "fmt ") {
            // Until format-tag is read the tag is 0 and the shorter limit holds, which is enough
            // because that field comes first.
            const size_t limit =
                m_Chunk.tag == kAdpcmTag ? std::size(kFormatFields) : kFormatBaseFields;
            return m_Chunk.field < limit ? &kFormatFields[m_Chunk.field] : nullptr;
        }
        if (m_Chunk.id == "fact" && m_Chunk.field == 0) return &kFactField;
        if (m_Chunk.id == "cue " && m_Chunk.field == 0) return &kCueField;
        return nullptr;
    }

    // Writes one named field if it is the very one NextField expects, so fields can be neither
    // skipped nor swapped. Fields left off the end are fine; raw bytes may fill the rest of the
    // chunk.
    bool Field(const RawField& field, const std::vector<std::string>& words, std::string& why) {
        const std::string name = field.name;
        if (!m_InChunk) {
            const char* owner = &field == &kFactField  ? "fact"
                                : &field == &kCueField ? "cue "
                                                       : "fmt ";
            return Fail(why, "'" + name + "' belongs inside a " + QuoteId(owner) + " chunk");
        }
        if (m_Chunk.bytesSeen)
            return Fail(why, "'" + name + "' after the chunk's bytes: fields come first");
        const RawField* pNext = NextField();
        if (pNext != &field) {
            if (!pNext)
                return Fail(why, "no field '" + name + "' at this place in a " +
                                     QuoteId(m_Chunk.id) + " chunk");
            return Fail(why,
                        "'" + name + "' out of place: the next field is '" + pNext->name + "'");
        }
        if (words.size() - 1 != size_t(field.values))
            return Fail(why, name + " takes " + std::to_string(field.values) + " value" +
                                 (field.values == 1 ? "" : "s"));
        // Two signed bytes allow -32768 to 32767, four unsigned bytes 0 to 4294967295. The shifts
        // are done in 64 bits because 1 << 32 does not fit in 32.
        const int bits = 8 * field.width;
        const int64_t low = field.isSigned ? -(int64_t(1) << (bits - 1)) : 0;
        const int64_t high =
            field.isSigned ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
        for (size_t i = 1; i < words.size(); ++i) {
            int64_t value = 0;
            if (!Integer(words[i], low, high, value))
                return Fail(why, "'" + words[i] + "' is not a value of " + std::to_string(low) +
                                     " to " + std::to_string(high));
            PutLittle(m_Bytes, uint64_t(value), field.width);
            if (&field == &kFormatFields[0]) m_Chunk.tag = uint16_t(value);
        }
        // The coefficient field stays the next one, so it may repeat; the chunk's stated size is
        // what ends the run.
        if (&field != &kFormatFields[kCoefficientField]) ++m_Chunk.field;
        return Fits(why);
    }

    // Called after each append, so an overrun is reported on the line that caused it. That leaves
    // Close with only chunks that came out short. Outside a chunk there is no limit.
    bool Fits(std::string& why) {
        if (m_InChunk && m_Bytes.size() - m_Chunk.start > m_Chunk.stated)
            return Fail(why, "the statements run past the chunk's stated " + Count(m_Chunk.stated));
        return true;
    }

    bool Close(std::string& why, int& failLine) {
        if (!m_InChunk) return true;
        m_InChunk = false;
        const uint64_t given = m_Bytes.size() - m_Chunk.start;
        if (given == m_Chunk.stated) return true;
        failLine = m_Chunk.line;
        return Fail(why, "chunk " + QuoteId(m_Chunk.id) + " states " + Count(m_Chunk.stated) +
                             "; its statements give " + std::to_string(given));
    }

    std::vector<uint8_t>& m_Bytes;
    bool m_HaveRiff = false;
    bool m_After = false;
    bool m_InChunk = false;
    Chunk m_Chunk;
};

// The dump's lines: a statement, and a comment from column 34 when there is one.
void Line(std::string& text, const std::string& statement, const std::string& comment = "") {
    text += statement;
    if (!comment.empty()) {
        // A longer statement simply pushes its comment to the right. SplitWords drops the comment
        // again when the text is read.
        if (statement.size() < 33) text.append(33 - statement.size(), ' ');
        text += " # " + comment;
    }
    text += '\n';
}

// Writes 32 bytes to a line, so 70 bytes make lines of 32, 32 and 6, and no bytes make no line.
void HexLines(std::string& text, const uint8_t* p, size_t n) {
    constexpr size_t kPerLine = 32;
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t at = 0; at < n; at += kPerLine) {
        std::string line = "bytes ";
        for (size_t i = at; i < n && i < at + kPerLine; ++i) {
            line += kDigits[p[i] >> 4];
            line += kDigits[p[i] & 15];
        }
        text += line + '\n';
    }
}

// The caller ensures that width bytes can be read. Widening before the shift keeps a top byte of
// 0x80 or more from turning the result negative.
uint64_t ReadLittle(const uint8_t* p, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint64_t(p[i]) << (8 * i);
    return value;
}

// A field's values as stored, in the statement's words.
std::string FieldStatement(const RawField& field, const uint8_t* p) {
    std::string statement = field.name;
    for (int i = 0; i < field.values; ++i) {
        const uint64_t raw = ReadLittle(p + i * field.width, field.width);
        // The sign is taken from 16 bits, which fits the only signed field, two bytes wide: stored
        // FF00 reads as 65280 and prints as -256. A signed field of another width would need its
        // own cast.
        const int64_t value = field.isSigned ? int64_t(int16_t(uint16_t(raw))) : int64_t(raw);
        statement += ' ';
        statement += std::to_string(value);
    }
    return statement;
}

const char* TagName(uint64_t tag) {
    return tag == 1 ? "16-bit PCM when bits-per-sample is 16" : tag == 2 ? "MS ADPCM" : "";
}

// The fields of one chunk as far as they fit; returns the bytes they cover.
size_t DumpFields(std::string& text, const uint8_t* id, const uint8_t* p, size_t size) {
    // Never passes size, so size - at cannot wrap. What is left from here on is written by the
    // caller as raw bytes, which keeps a cut-off record complete: a 16-byte format chunk gives six
    // fields and stops before extra-size.
    size_t at = 0;
    auto put = [&](const RawField& field, const std::string& comment = "") {
        const size_t n = size_t(field.width * field.values);
        if (size - at < n) return false;
        Line(text, FieldStatement(field, p + at), comment);
        at += n;
        return true;
    };
    if (std::memcmp(id, "fmt ", 4) == 0) {
        if (size < 2) return 0;
        const uint64_t tag = ReadLittle(p, 2);
        for (size_t i = 0; i < kFormatBaseFields; ++i)
            if (!put(kFormatFields[i], i == 0 ? TagName(tag) : "")) return at;
        if (tag != kAdpcmTag) return at;
        if (!put(kFormatFields[7]) || !put(kFormatFields[8])) return at;
        // Reads back the coefficient-count that was just written, the two bytes before at. A count
        // larger than the chunk can hold does no harm, as the loop ends at the first pair that
        // does not fit.
        const uint64_t pairs = ReadLittle(p + at - 2, 2);
        for (uint64_t i = 0; i < pairs; ++i)
            if (!put(kFormatFields[kCoefficientField])) return at;
    } else if (std::memcmp(id, "fact", 4) == 0) {
        put(kFactField, "frames the sound holds");
    } else if (std::memcmp(id, "cue ", 4) == 0) {
        put(kCueField);
    }
    return at;
}

} // namespace
} // namespace wav_source_internal

// On success bytes holds the complete file and error is empty; on failure bytes is empty and error
// names the line. maxSeconds limits only the generated form.
bool WavSource::Render(const std::string& text, std::vector<uint8_t>& bytes, std::string& error,
                       double maxSeconds) {
    using namespace wav_source_internal;
    bytes.clear();
    error.clear();
    Source source;
    Parser parser(source, maxSeconds);
    std::vector<uint8_t> raw;
    RawParser rawParser(raw);
    // Decided by the first line that holds a word and fixed from then on; blank and comment lines
    // do not count.
    enum { kUndecided, kGenerated, kRaw } form = kUndecided;
    auto fail = [&](int line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        bytes.clear();
        return false;
    };
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::vector<std::string> words;
        std::string why;
        if (!SplitWords(line, words, why)) return fail(number, why);
        if (words.empty()) continue;
        if (form == kUndecided) form = words[0] == "riff" ? kRaw : kGenerated;
        if (form == kRaw) {
            // Starts as the current line; the parser moves it back when an earlier chunk is at
            // fault.
            int failLine = number;
            if (!rawParser.Statement(words, number, why, failLine)) return fail(failLine, why);
            continue;
        }
        if (words[0] == "riff")
            return fail(number, "'riff' starts a raw source and must be its first statement");
        // The second test lets 'channels' through, which is a statement in both forms.
        if (IsRawStatement(words[0]) && !IsGeneratedStatement(words[0]))
            return fail(number, "'" + words[0] +
                                    "' belongs to a raw source, which starts with "
                                    "'riff'");
        if (!parser.Statement(words, why)) return fail(number, why);
    }
    if (form == kRaw) {
        std::string why;
        int failLine = number;
        if (!rawParser.Finish(why, failLine)) return fail(failLine, why);
        // Raw bytes go out as they are, with no check that they make a playable file, so a text
        // can describe odd or damaged ones.
        bytes.swap(raw);
        return true;
    }
    const size_t frames = source.frames[0].size();
    if (!frames) return fail(number, "no sound in the source");
    std::vector<int16_t> samples;
    samples.reserve(frames * size_t(source.channels));
    for (size_t i = 0; i < frames; ++i) {
        if (source.channels == 1) {
            // Rounding to 16 bits happens only here, after gains and envelope, so each sample is
            // rounded once.
            samples.push_back(ToSample(source.frames[0][i]));
        } else {
            samples.push_back(ToSample(source.frames[0][i]));
            samples.push_back(ToSample(source.frames[1][i]));
        }
    }
    const uint16_t channels = uint16_t(source.channels);
    if (source.adpcm) {
        // Checked at the end because it depends on both the channel count and the block size,
        // whose lines may come in either order.
        if (WavWriter::AdpcmSamplesPerBlock(channels, source.block) < 2)
            return fail(number, "the ADPCM block is too short");
        bytes = WavWriter::AdpcmFile(channels, source.rate, source.block, samples);
    } else {
        bytes = WavWriter::Pcm16File(channels, source.rate, samples);
    }
    if (bytes.empty()) return fail(number, "the encoder refused the sound");
    return true;
}

// Applies the same test as Render to the first line with words and looks no further, so true does
// not mean that the text will render. A text with no statements, or a quoting fault before the
// first, gives false.
bool WavSource::IsRaw(const std::string& text) {
    using namespace wav_source_internal;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        std::string why;
        if (!SplitWords(line, words, why)) return false;
        if (!words.empty()) return words[0] == "riff";
    }
    return false;
}

// The walk is the engine reader's: chunks from byte 12 while the offset is within the RIFF size
// and a header fits in the file, each followed by exactly its stated size.
bool WavSource::Dump(const std::vector<uint8_t>& bytes, std::string& text) {
    using namespace wav_source_internal;
    // Cleared before the checks, so a file that is not RIFF WAVE leaves it empty.
    text.clear();
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    const uint8_t* p = bytes.data();
    const uint64_t riffSize = ReadLittle(p + 4, 4);

    struct Walked {
        uint64_t at;
        uint64_t size;
    };
    std::vector<Walked> chunks;
    uint64_t offset = 12;
    // Testing offset + 8 first keeps size - offset - 8 from wrapping. Offsets are 64-bit, so a
    // large stated size cannot wrap them, and even an empty chunk moves on by 8, so the walk ends.
    while (offset <= riffSize && offset + 8 <= size) {
        const uint64_t chunkSize = ReadLittle(p + offset + 4, 4);
        if (chunkSize > size - offset - 8) break;
        chunks.push_back({offset, chunkSize});
        offset += 8 + chunkSize;
    }
    // The reader keeps the last of each kind it reads.
    auto last = [&](const char* id) -> const Walked* {
        // Points into chunks, which must therefore not grow after this.
        const Walked* pFound = nullptr;
        for (const Walked& chunk : chunks)
            if (std::memcmp(p + chunk.at, id, 4) == 0) pFound = &chunk;
        return pFound;
    };
    const Walked* pFormat = last("fmt ");
    const Walked* pData = last("data");

    Line(text, "# A RIFF WAVE file of " + std::to_string(size) +
                   " bytes, as the engine's sound reader walks it.");
    Line(text, "# `kdata wav build` makes the same bytes from this text.");
    // The size goes out as stored, even when it disagrees with the real length given in the
    // comment, since rebuilding must repeat it.
    Line(text, "riff " + std::to_string(riffSize),
         "the file holds " + std::to_string(size - 8) + " bytes after this field");
    // Must be a reference: the test against pKept below compares addresses, and a copy would never
    // match.
    for (const Walked& chunk : chunks) {
        const uint8_t* id = p + chunk.at;
        const uint8_t* content = id + 8;
        std::string comment = "at " + std::to_string(chunk.at);
        if (std::memcmp(id, "fmt ", 4) == 0 || std::memcmp(id, "data", 4) == 0) {
            const Walked* pKept = std::memcmp(id, "fmt ", 4) == 0 ? pFormat : pData;
            // pKept cannot be null here, since this chunk is itself of the kind searched for.
            if (pKept != &chunk)
                comment += "; the reader keeps the later one at " + std::to_string(pKept->at);
            else if (std::memcmp(id, "data", 4) == 0 && pFormat && pFormat->size >= 14) {
                // Block-align lies after 2 + 2 + 4 + 4 = 12 bytes of the format record, hence the
                // need for 14. With 1000 data bytes and an align of 256 the comment says 3 blocks
                // and 232 over; an align of 0 is passed over to avoid dividing by it.
                const uint64_t align = ReadLittle(p + pFormat->at + 8 + 12, 2);
                if (align)
                    comment +=
                        "; " + std::to_string(chunk.size / align) + " blocks of " +
                        std::to_string(align) + " bytes" +
                        (chunk.size % align ? ", " + std::to_string(chunk.size % align) + " over"
                                            : "");
            }
        } else if (std::memcmp(id, "fact", 4) != 0 && std::memcmp(id, "cue ", 4) != 0) {
            comment += "; stepped over";
        }
        Line(text,
             "chunk " + QuoteId(std::string(reinterpret_cast<const char*>(id), 4)) + " " +
                 std::to_string(chunk.size),
             comment);
        // Named fields first and the remainder as bytes, the order RawParser demands. Together
        // they cover the chunk exactly, so its stated size holds on reading back.
        const size_t fields = DumpFields(text, id, content, size_t(chunk.size));
        HexLines(text, content + fields, size_t(chunk.size) - fields);
    }
    if (offset < size) {
        // The tests follow the walk's own stopping conditions in order; if neither of the first
        // two holds, the loop must have left at the size check.
        const char* why = offset > riffSize   ? "past the RIFF size"
                          : offset + 8 > size ? "too few for a chunk header"
                                              : "a chunk that runs past the end of the file";
        Line(text, "after",
             std::to_string(size - offset) + " bytes the reader does not walk: " + why);
        HexLines(text, p + offset, size_t(size - offset));
    }
    return true;
}
