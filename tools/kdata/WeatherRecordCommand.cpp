// kdata record dump|build weather: the weather's saved part as text and back, read and written by
// the engine's own reader and writer.
//   kdata record dump weather FILE
//   kdata record build weather SRC FILE
// Lines: "Expansion 0|1" (bit 31 of the version word), "Enabled N" (expansion parts only), then
// "Humidity", "RainAmount", "Target" (floats, printed so that they read back to the same bits),
// "Lightning" and "Override" (integers).
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"

#include "k_standard/K_File.h"
#include "world/Weather.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kdata_weather {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// Nothing is printed until the record has loaded and its length has been checked, so a refused
// file gives no partial text.
int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    Weather weather;
    int expansion = 0;
    if (!weather.Load(file, &expansion)) return 1;
    // The text has no line for extra bytes, so a rebuild would lose them without notice.
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    std::printf("Expansion %d\n", expansion);
    if (expansion) std::printf("Enabled %u\n", weather.m_Enabled);
    // Nine significant digits are enough to tell any two 32-bit floats apart: 0.1f prints as
    // 0.100000001 and reads back as the same value.
    std::printf("Humidity %.9g\n", double(weather.m_Humidity));
    std::printf("RainAmount %.9g\n", double(weather.m_RainAmount));
    std::printf("Target %.9g\n", double(weather.m_TargetHumidity));
    std::printf("Lightning %d\n", weather.m_LightningCount);
    std::printf("Override %d\n", weather.m_OverrideTarget);
    return 0;
}

// Collects the lines by name, so their order in the source is free, then checks every value before
// creating the output. A bad source therefore leaves an existing file untouched.
int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, value, extra;
        // Splitting on white space also swallows the carriage return that a binary read leaves on
        // CRLF lines. Blank lines and lines whose first word starts with # are skipped. A note
        // after a value is not: "Humidity 0.5 # wet" has extra words and is refused.
        if (!(words >> name) || name[0] == '#') continue;
        if (!(words >> value) || (words >> extra))
            return Fail(source + ": " + name + " needs one value");
        // Refused, as otherwise the later line would silently win.
        if (fields.count(name)) return Fail(source + ": " + name + " given twice");
        fields[name] = value;
    }
    // False for a missing name, trailing characters or a value out of range. Base 0 takes the
    // prefixes of C: "0x10" is 16 and "010" is 8. A number too big for long long is clamped to its
    // limit, which still lies outside the 32-bit ranges asked for below.
    auto integer = [&](const char* name, long long low, long long high, long long& out) {
        auto it = fields.find(name);
        if (it == fields.end()) return false;
        char* end = nullptr;
        out = std::strtoll(it->second.c_str(), &end, 0);
        return *end == 0 && out >= low && out <= high;
    };
    // The whole word must be a number: "0.5x" stops at the x and fails.
    auto real = [&](const char* name, float& out) {
        auto it = fields.find(name);
        if (it == fields.end()) return false;
        char* end = nullptr;
        out = std::strtof(it->second.c_str(), &end);
        return *end == 0;
    };
    // Without the expansion no Enabled line is asked for, and the 1 set here is what the weather
    // keeps.
    long long expansion = 0, enabled = 1, lightning = 0, override = 0;
    Weather weather;
    if (!integer("Expansion", 0, 1, expansion)) return Fail(source + ": Expansion must be 0 or 1");
    // Checked as a 64-bit value, so 4294967295 passes and 4294967296 is refused instead of
    // wrapping to 0.
    if (expansion && !integer("Enabled", 0, UINT32_MAX, enabled))
        return Fail(source + ": Enabled needs a 32-bit value");
    if (!real("Humidity", weather.m_Humidity) || !real("RainAmount", weather.m_RainAmount) ||
        !real("Target", weather.m_TargetHumidity))
        return Fail(source + ": Humidity, RainAmount and Target need a number each");
    if (!integer("Lightning", INT32_MIN, INT32_MAX, lightning) ||
        !integer("Override", INT32_MIN, INT32_MAX, override))
        return Fail(source + ": Lightning and Override need a 32-bit integer each");
    weather.m_Enabled = uint32_t(enabled);
    weather.m_LightningCount = int32_t(lightning);
    weather.m_OverrideTarget = int32_t(override);
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!weather.Save(file, int(expansion))) return Fail("cannot write " + path);
    // A failure that shows only on closing still counts as a failed write.
    return file.Close() ? 0 : Fail("cannot write " + path);
}

// The part inside a saved game's text (`kdata save`): the same lines, read and written by the
// weather's own Load and Save.
struct WeatherSavedRecord {
    Weather m_Weather;
    // Load hands this flag out and Save needs it back, so it travels beside the weather.
    int32_t m_Expansion = 0;
    // Returns 1 on success and 0 on failure, and m_Expansion changes only on success. The second
    // argument is not used.
    int Read(K_File& file, uint32_t&) {
        int expansion = 0;
        if (!m_Weather.Load(file, &expansion)) return 0;
        m_Expansion = expansion;
        return 1;
    }
    int Write(K_File& file, uint32_t&) const { return m_Weather.Save(file, m_Expansion); }
};

// Expansion has to be visited first, because its value decides whether Enabled is visited at all.
// Names and order match what Dump prints, so a change to one needs the same change in the other.
const auto kVisit = [](WeatherSavedRecord& r, auto& v) {
    v.Word("Expansion", r.m_Expansion);
    v.Range("Expansion", r.m_Expansion, 0, 1);
    if (r.m_Expansion) v.Word("Enabled", r.m_Weather.m_Enabled);
    v.Floats("Humidity", &r.m_Weather.m_Humidity, 1);
    v.Floats("RainAmount", &r.m_Weather.m_RainAmount, 1);
    v.Floats("Target", &r.m_Weather.m_TargetHumidity, 1);
    v.Word("Lightning", r.m_Weather.m_LightningCount);
    v.Word("Override", r.m_Weather.m_OverrideTarget);
};

} // namespace kdata_weather

kdata_lines::PartText kdata_lines::WeatherPartText() {
    return MakePartText<kdata_weather::WeatherSavedRecord>(kdata_weather::kVisit);
}

// argc counts only what follows the command: one path for dump, source and output for build.
int RunWeatherRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_weather::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_weather::Build(argv[0], argv[1]);
    std::fprintf(stderr, "%s", kRecordUsage);
    return 2;
}
