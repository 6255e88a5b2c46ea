// The game's sound during a large battle: the demo's effect sounds (rendered from their sources),
// positioned events asked for at a large battle's rate, 200 a second (blows, arrows launched
// and landing, for 400 units each sounding about once every two seconds) at points spread over
// a 200 x 200 field round the listener, SoundEffects::Update at 60 frames a second, and the device
// ticked and its output mixed every 10 ms, as in real time. Beside it the device alone: as many
// voices as the battle kept playing on average, looping, ticked and mixed the same way. Times are
// processor time per second of sound. Prints each as a share of one core and their ratio.
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundRows.h"
#include "formats/WavSource.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSounds = 6;
const char* const kSources[kSounds] = {"hit_blade", "hit_heavy", "bow_release",
                                       "arrow_hit", "arrow_ground", "building_fall"};
constexpr int kCallsPerSecond = 200;
constexpr int kFramesPerSecond = 60;
constexpr uint32_t kTickFrames = 441; // 10 ms

struct BenchRows : SoundRows {
    Data_SoundEvents events[kSounds] = {};
    Data_Sounds sounds[kSounds] = {};
    const Data_SoundEvents* FindEvent(int id) const override {
        return id >= 0 && id < kSounds ? &events[id] : nullptr;
    }
    const Data_Sounds* FindSound(int id) const override {
        return id >= 0 && id < kSounds ? &sounds[id] : nullptr;
    }
    const Data_SpeechFX* FindSpeech(int) const override { return nullptr; }
    const Data_SpeechFXEvents* FindSpeechEvent(int) const override { return nullptr; }
};

std::vector<std::vector<uint8_t>>& Files() {
    static std::vector<std::vector<uint8_t>> files;
    return files;
}

// The demo's sources rendered once and written beside the benchmark; false when one fails.
bool MakeRows(BenchRows& rows) {
    std::vector<std::vector<uint8_t>>& files = Files();
    for (int i = 0; i < kSounds; ++i) {
        if (int(files.size()) <= i) {
            std::ifstream in(std::string(KAIDOMAR_DEMO_SOUND_DIR) + "/SFX/" + kSources[i] +
                             ".wav.src");
            std::stringstream text;
            text << in.rdbuf();
            std::vector<uint8_t> bytes;
            std::string error;
            if (!WavSource::Render(text.str(), bytes, error)) return false;
            std::ofstream out(std::string("gamesoundbench_") + kSources[i] + ".wav",
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            files.push_back(bytes);
        }
        rows.sounds[i].m_Id = i;
        rows.sounds[i].m_FileName = K_String("gamesoundbench_%s.wav", kSources[i]);
        rows.sounds[i].m_PriorityRank = 50;
        rows.sounds[i].m_Volume = 0.8f;
        rows.events[i].m_Id = i;
        rows.events[i].m_Open5 = 3;
        for (auto& choice : rows.events[i].m_Choices) choice = {-1, 0};
        rows.events[i].m_Choices[0] = {i, 1};
    }
    return true;
}

double g_AverageVoices = 0.0;

void BM_BattleSound(benchmark::State& state) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    BenchRows rows;
    NullSoundOutput output;
    if (!MakeRows(rows) || SoundSystem::Init(&output, 10, 1, 32, 2, 0, 0, 0) != 0) {
        platform::SetClockSource(pPrevious);
        state.SkipWithError("the sources or the device did not start");
        return;
    }
    SoundEffects::SetRows(&rows);
    SoundEffects::SetEnabled(1);
    SoundEffects::Start(SoundEffects::kGameInstances);
    SoundEventTable::SetRows(&rows);
    SoundEventTable::SetEnabled(1);
    SoundEventTable::Build();
    const float listener[3] = {0.0f, 0.0f, 0.0f}, facing[3] = {1.0f, 0.0f, 0.0f};
    SoundEffects::SetListenerPosition(listener);
    SoundEffects::SetListener(facing, facing);
    K_Random random;
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    uint64_t voiceSamples = 0, samples = 0;
    for (auto _ : state) {
        // One second: 100 device ticks; the frames and calls fall between them in time order.
        int frame = 0, calls = 0;
        for (int tick = 0; tick < 100; ++tick) {
            const uint32_t now = uint32_t(tick) * 10;
            while (frame < kFramesPerSecond && uint32_t(frame) * 1000 / kFramesPerSecond <= now) {
                const int due = (frame + 1) * kCallsPerSecond / kFramesPerSecond;
                for (; calls < due; ++calls) {
                    const float at[3] = {random.NextFloat(-100.0f, 100.0f),
                                         random.NextFloat(-100.0f, 100.0f), 0.0f};
                    SoundEventTable::PlayEventAt(int(random.NextBelow(kSounds)), at, 0.0f, 1, -1.0f,
                                                 20.0f, 40.0f);
                }
                SoundEffects::Update();
                ++frame;
            }
            SoundSystem::Tick();
            SoundSystem::MixOutput(nullptr, stereo.data(), kTickFrames);
            benchmark::DoNotOptimize(stereo.data());
            int active = 0;
            for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
                const SoundEffectInstance* pInstance = SoundEffects::GetInstance(i);
                if (pInstance->m_State == kEffectPlaying && pInstance->m_VoiceHandle) ++active;
            }
            voiceSamples += uint64_t(active);
            ++samples;
            clock.Advance(10);
        }
    }
    g_AverageVoices = samples ? double(voiceSamples) / double(samples) : 0.0;
    state.counters["voices"] = g_AverageVoices;
    SoundEffects::Shutdown(0.0f);
    SoundEventTable::Clear();
    SoundEventTable::SetRows(nullptr);
    SoundEffects::SetRows(nullptr);
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);
}

// The device alone with the battle's average voice count, looping the same files.
void BM_DeviceAlone(benchmark::State& state) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    BenchRows rows;
    NullSoundOutput output;
    if (!MakeRows(rows) || SoundSystem::Init(&output, 10, 1, 32, 2, 0, 0, 0) != 0) {
        platform::SetClockSource(pPrevious);
        state.SkipWithError("the sources or the device did not start");
        return;
    }
    const int voices = int(g_AverageVoices + 0.5);
    for (int v = 0; v < voices; ++v) {
        const std::vector<uint8_t>& file = Files()[size_t(v % kSounds)];
        uint32_t handle = 0;
        SoundSystem::Play(K_String(), nullptr, file.data(), uint32_t(file.size()), nullptr, 0,
                          SOUNDGROUP_MONO, &handle, 1, 1, 0.5f, 0.0f, 0.0f, 0.0f);
    }
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    for (auto _ : state) {
        for (int tick = 0; tick < 100; ++tick) {
            SoundSystem::Tick();
            SoundSystem::MixOutput(nullptr, stereo.data(), kTickFrames);
            benchmark::DoNotOptimize(stereo.data());
            clock.Advance(10);
        }
    }
    state.counters["voices"] = voices;
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);
}

BENCHMARK(BM_BattleSound)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_Seconds[run.run_name.function_name] =
                    run.cpu_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const std::string& name) const {
        auto found = m_Seconds.find(name);
        return found == m_Seconds.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> m_Seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double battle = reporter.Get("BM_BattleSound"), alone = reporter.Get("BM_DeviceAlone");
    if (battle >= 0.0)
        std::printf("battle sound (calls, effects update, device): %.3f %% of one core\n",
                    100.0 * battle);
    if (alone >= 0.0)
        std::printf("device alone with %.1f voices: %.3f %% of one core\n", g_AverageVoices,
                    100.0 * alone);
    if (battle > 0.0 && alone > 0.0) std::printf("battle / device alone = %.2f\n", battle / alone);
    benchmark::Shutdown();
    for (const char* name : kSources)
        std::remove((std::string("gamesoundbench_") + name + ".wav").c_str());
    return 0;
}
