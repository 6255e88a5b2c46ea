// The sound device's cost per second of output: 16 mono and 2 stereo voices looping MS ADPCM
// sources (made here by our encoder) on the null output, with the timer ticks and the output's
// pulls driven by hand, 10 ms at a time. Measured three ways in one run: the whole device (refill
// with decoding, then mixing), our mixer alone over rings of decoded sound, and SDL's own
// SDL_MixAudioFormat over the same decoded sound. Times are processor time, not wall time, so a
// busy machine does not count against either side. Prints each as a fraction of one core per
// second of output and SDL's time over our mixer's.
#include "formats/WavWriter.h"
#include "platform/Clock.h"
#include "sound/AcmStream.h"
#include "sound/SoundMixer.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMonoVoices = 16;
constexpr int kStereoVoices = 2;
constexpr uint32_t kRate = SoundMixer::kOutputRate;
constexpr uint32_t kTickFrames = kRate / 100; // the output pulled every 10 ms
constexpr int kTicksPerSecond = 100;
constexpr uint16_t kMonoBlockAlign = 512;
constexpr uint16_t kStereoBlockAlign = 1024;

struct Source {
    uint16_t channels = 1;
    float volume = 1.0f;
    float pan = 0.0f;
    std::vector<uint8_t> file;    // the MS ADPCM WAV file the device plays
    std::vector<int16_t> decoded; // its data decoded by the engine's codec stream
};

// A tone with a slower tremolo, different for every voice so the encoder sees varied blocks.
std::vector<int16_t> Tone(uint32_t frames, uint16_t channels, int index) {
    std::vector<int16_t> samples(size_t(frames) * channels);
    const double step = 0.01 + 0.004 * index;
    for (uint32_t i = 0; i < frames; ++i) {
        const double envelope = 0.6 + 0.4 * std::sin(double(i) * 0.0003 * (index + 1));
        for (uint16_t c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] =
                int16_t(std::lround(7000.0 * envelope * std::sin(double(i) * step * (c + 1))));
    }
    return samples;
}

std::vector<int16_t> Decode(const std::vector<int16_t>& samples, uint16_t channels,
                            uint16_t blockAlign) {
    const std::vector<uint8_t> sourceFormat = WavWriter::AdpcmFormat(channels, kRate, blockAlign);
    const std::vector<uint8_t> destinationFormat = WavWriter::Pcm16Format(channels, kRate);
    const std::vector<uint8_t> data = WavWriter::EncodeAdpcm(samples, channels, blockAlign);
    const uint32_t perBlock = WavWriter::AdpcmSamplesPerBlock(channels, blockAlign);
    std::vector<uint8_t> bytes(data.size() / blockAlign * perBlock * channels * 2);
    AcmStream stream;
    uint32_t produced = 0;
    if (stream.Open(sourceFormat.data(), destinationFormat.data()) != 0 ||
        stream.Convert(data.data(), uint32_t(data.size()), bytes.data(), uint32_t(bytes.size()),
                       produced, 1) != 0)
        return {};
    std::vector<int16_t> decoded(produced / 2);
    std::memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
    return decoded;
}

// Mono voices are 1 s to 1.75 s long, stereo ones 2 s; volumes and pans spread out.
const std::vector<Source>& Sources() {
    static const std::vector<Source> sources = [] {
        std::vector<Source> all;
        for (int i = 0; i < kMonoVoices + kStereoVoices; ++i) {
            Source source;
            const bool stereo = i >= kMonoVoices;
            source.channels = stereo ? 2 : 1;
            source.volume = 0.3f + 0.04f * float(i % kMonoVoices);
            source.pan = stereo ? 0.0f : -0.9f + 0.12f * float(i);
            const uint16_t blockAlign = stereo ? kStereoBlockAlign : kMonoBlockAlign;
            const uint32_t frames = stereo ? 2 * kRate : kRate + uint32_t(i % 4) * kRate / 4;
            const std::vector<int16_t> samples = Tone(frames, source.channels, i);
            source.file = WavWriter::AdpcmFile(source.channels, kRate, blockAlign, samples);
            source.decoded = Decode(samples, source.channels, blockAlign);
            all.push_back(std::move(source));
        }
        return all;
    }();
    return sources;
}

bool SourcesReady(benchmark::State& state) {
    for (const Source& source : Sources()) {
        if (source.file.empty() || source.decoded.empty()) {
            state.SkipWithError("making or decoding an MS ADPCM source failed");
            return false;
        }
    }
    return true;
}

bool Audible(const std::vector<int16_t>& output) {
    return std::any_of(output.begin(), output.end(), [](int16_t s) { return s != 0; });
}

// The whole device: every tick refills the rings (decoding ADPCM blocks), then the output pulls
// 10 ms of mixed sound. One iteration is one second of output.
void BM_Device_Engine(benchmark::State& state) {
    if (!SourcesReady(state)) return;
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    NullSoundOutput output;
    if (SoundSystem::Init(&output, 10, 1, kMonoVoices, kStereoVoices, 0, 0, 0) != 0) {
        platform::SetClockSource(pPrevious);
        state.SkipWithError("SoundSystem::Init failed");
        return;
    }
    std::vector<uint32_t> handles;
    for (const Source& source : Sources()) {
        uint32_t handle = 0;
        const int group = source.channels == 2 ? SOUNDGROUP_STEREO : SOUNDGROUP_MONO;
        if (SoundSystem::Play(K_String(), nullptr, source.file.data(), uint32_t(source.file.size()),
                              nullptr, 0, group, &handle, 1, 1, source.volume, source.pan, 0.0f,
                              0.0f) != 0)
            state.SkipWithError("SoundSystem::Play failed");
        handles.push_back(handle);
    }
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    for (auto _ : state) {
        for (int tick = 0; tick < kTicksPerSecond; ++tick) {
            SoundSystem::Tick();
            SoundSystem::MixOutput(nullptr, stereo.data(), kTickFrames);
            benchmark::DoNotOptimize(stereo.data());
            clock.Advance(10);
        }
    }
    for (uint32_t handle : handles) {
        int playing = 0;
        if (SoundSystem::IsPlaying(handle, playing) != 0 || !playing)
            state.SkipWithError("a voice stopped playing");
    }
    if (!Audible(stereo)) state.SkipWithError("the device mixed silence");
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);
}

// Our mixer alone: rings filled once with the start of each decoded source, looping.
void BM_Mix_Engine(benchmark::State& state) {
    if (!SourcesReady(state)) return;
    const std::vector<Source>& sources = Sources();
    std::vector<SoundBuffer> buffers(sources.size());
    std::vector<SoundBuffer*> pointers;
    for (size_t i = 0; i < sources.size(); ++i) {
        SoundBuffer& buffer = buffers[i];
        uint8_t *pPart1 = nullptr, *pPart2 = nullptr;
        uint32_t size1 = 0, size2 = 0;
        if (buffer.Create(sources[i].channels, kRate) != 0 ||
            buffer.Lock(0, 0, pPart1, size1, pPart2, size2, 1) != 0) {
            state.SkipWithError("a ring could not be made");
            return;
        }
        std::memcpy(pPart1, sources[i].decoded.data(),
                    std::min<size_t>(size1, sources[i].decoded.size() * 2));
        buffer.Unlock();
        buffer.SetVolume(SoundVoice::ConvertVolume(sources[i].volume));
        buffer.SetPan(SoundVoice::ConvertPan(sources[i].pan));
        buffer.Play(1);
        pointers.push_back(&buffer);
    }
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    for (auto _ : state) {
        for (int tick = 0; tick < kTicksPerSecond; ++tick) {
            SoundMixer::Mix(pointers.data(), uint32_t(pointers.size()), stereo.data(), kTickFrames);
            benchmark::DoNotOptimize(stereo.data());
        }
    }
    if (!Audible(stereo)) state.SkipWithError("the mixer mixed silence");
}

// SDL mixes buffers already in the output's format at one volume each: mono sources are widened
// to stereo with their pan's gains beforehand (outside the timing), and each voice's volume
// becomes SDL's 0..128 scale. Output is cleared, then every voice added with saturation.
void BM_Mix_SDL(benchmark::State& state) {
    if (!SourcesReady(state)) return;
    std::vector<std::vector<int16_t>> wide;
    std::vector<int> volumes;
    for (const Source& source : Sources()) {
        float left = 1.0f, right = 1.0f;
        SoundMixer::PanToGains(SoundVoice::ConvertPan(source.pan), left, right);
        std::vector<int16_t> buffer;
        if (source.channels == 1) {
            buffer.resize(source.decoded.size() * 2);
            for (size_t i = 0; i < source.decoded.size(); ++i) {
                buffer[2 * i] = int16_t(std::lround(source.decoded[i] * left));
                buffer[2 * i + 1] = int16_t(std::lround(source.decoded[i] * right));
            }
        } else {
            buffer = source.decoded;
        }
        wide.push_back(std::move(buffer));
        const float gain = SoundMixer::AttenuationToGain(SoundVoice::ConvertVolume(source.volume));
        volumes.push_back(
            std::clamp(int(std::lround(gain * SDL_MIX_MAXVOLUME)), 0, SDL_MIX_MAXVOLUME));
    }
    std::vector<size_t> positions(wide.size(), 0); // in samples
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    const uint32_t chunkBytes = kTickFrames * 4;
    for (auto _ : state) {
        for (int tick = 0; tick < kTicksPerSecond; ++tick) {
            std::memset(stereo.data(), 0, chunkBytes);
            for (size_t v = 0; v < wide.size(); ++v) {
                // Sources are longer than a chunk; a chunk that would run past the end starts
                // over from the beginning, as a loop would.
                if (positions[v] + kTickFrames * 2 > wide[v].size()) positions[v] = 0;
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(stereo.data()),
                                   reinterpret_cast<const Uint8*>(wide[v].data() + positions[v]),
                                   AUDIO_S16SYS, chunkBytes, volumes[v]);
                positions[v] += kTickFrames * 2;
            }
            benchmark::DoNotOptimize(stereo.data());
        }
    }
    if (!Audible(stereo)) state.SkipWithError("SDL mixed silence");
}

BENCHMARK(BM_Device_Engine)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Engine)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_SDL)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Console output as usual, and each run's processor seconds per iteration (one second of output)
// kept.
class FractionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_Seconds[run.run_name.function_name] =
                    run.cpu_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintFraction(const char* what, const std::string& name) const {
        auto found = m_Seconds.find(name);
        if (found == m_Seconds.end()) return;
        std::printf("%s: %.4f %% of one core's processor time per second of output\n", what,
                    100.0 * found->second);
    }
    void PrintRatio(const char* what, const std::string& engine, const std::string& sdl) const {
        auto ours = m_Seconds.find(engine);
        auto theirs = m_Seconds.find(sdl);
        if (ours == m_Seconds.end() || theirs == m_Seconds.end() || ours->second <= 0) return;
        std::printf("%s: SDL / engine processor time = %.2f\n", what,
                    theirs->second / ours->second);
    }

private:
    std::map<std::string, double> m_Seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FractionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintFraction("device (refill with MS ADPCM decoding, then mixing)",
                           "BM_Device_Engine");
    reporter.PrintFraction("engine mixer alone", "BM_Mix_Engine");
    reporter.PrintFraction("SDL_MixAudioFormat", "BM_Mix_SDL");
    reporter.PrintRatio("mixing 16 mono + 2 stereo voices", "BM_Mix_Engine", "BM_Mix_SDL");
    reporter.PrintRatio("whole device against SDL's mixing alone", "BM_Device_Engine",
                        "BM_Mix_SDL");
    benchmark::Shutdown();
    return 0;
}
