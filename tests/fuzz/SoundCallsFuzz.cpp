// Arbitrary calls into the game's sound as scripts and data reach it: event, speech, track,
// theme, actor, line and clan-sound ids, positions, volumes, fades and distances (non-finite
// ones too), stops, pauses and the listener, with the device on the null output and the clock
// moved by the input. Nothing may read or write out of bounds, and once everything is stopped no
// effect instance, cached file or music slot may stay in use. An input that starts "#wav" is
// instead a sound source as `kdata wav build` reads it: it renders (a generated source to a file
// the engine's reader opens, a raw one to bytes whose dump builds them again), or is refused
// with its line and reason.
#include "FuzzScratchFile.h"
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "audio/SpeechEventTable.h"
#include "formats/WavSource.h"
#include "formats/WavWriter.h"
#include "platform/Clock.h"
#include "sound/SampleCache.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "sound/WaveFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sound_calls_fuzz {

constexpr int kRows = 4;

struct FuzzRows : SoundRows {
    Data_SoundEvents events[kRows] = {};
    Data_Sounds sounds[kRows] = {};
    Data_SpeechFX speech[kRows] = {};
    Data_SpeechFXEvents speechEvents[kRows] = {};
    const Data_SoundEvents* FindEvent(int id) const override {
        return id >= 0 && id < kRows ? &events[id] : nullptr;
    }
    const Data_Sounds* FindSound(int id) const override {
        return id >= 0 && id < kRows ? &sounds[id] : nullptr;
    }
    const Data_SpeechFX* FindSpeech(int id) const override {
        return id >= 0 && id < kRows ? &speech[id] : nullptr;
    }
    const Data_SpeechFXEvents* FindSpeechEvent(int id) const override {
        return id >= 0 && id < kRows ? &speechEvents[id] : nullptr;
    }
};

struct Setup {
    FuzzScratchFile file{"soundcallsfuzz"};
    platform::ManualClock clock;
    NullSoundOutput output;
    FuzzRows rows;

    Setup() {
        std::vector<int16_t> samples(4410);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 91);
        const std::vector<uint8_t> wav = WavWriter::Pcm16File(1, 44100, samples);
        file.Write(wav.data(), wav.size());
        for (int i = 0; i < kRows; ++i) {
            rows.sounds[i].m_Id = i;
            rows.sounds[i].m_FileName = file.EnginePath();
            rows.sounds[i].m_PriorityRank = 20 * i;
            rows.sounds[i].m_Volume = 0.25f * float(i);
            rows.speech[i].m_Id = i;
            rows.speech[i].m_FileName = file.EnginePath();
            rows.speech[i].m_MinVolume = 0.1f * float(i);
            rows.speech[i].m_MaxVolume = 0.3f;
            rows.events[i].m_Id = i;
            rows.events[i].m_Looped = i & 1;
            rows.events[i].m_Open5 = i;
            rows.speechEvents[i].m_Id = i;
            rows.speechEvents[i].m_WaitsForSpeech = i & 1;
            rows.speechEvents[i].m_ChancePercent = 50 * i;
            for (int k = 0; k < 10; ++k) {
                rows.events[i].m_Choices[k] = {-1, 0};
                rows.speechEvents[i].m_Choices[k] = {-1, 0};
            }
            // Event 3 names a sound id with no row and one past the table.
            rows.events[i].m_Choices[0] = {i == 3 ? 1187 : i, 1};
            rows.events[i].m_Choices[1] = {(i + 1) % kRows, i};
            rows.speechEvents[i].m_Choices[0] = {i == 3 ? 5000 : i, 2};
        }
        platform::SetClockSource(&clock);
        if (SoundSystem::Init(&output, 40, 5, 8, 2, 0, 0, 0) != 0) std::abort();
        SoundEffects::SetRows(&rows);
        SoundEffects::SetEnabled(1);
        // Fewer instances than the game's, so the pool fills and steals.
        if (SoundEffects::Start(6) != 0) std::abort();
        SoundEventTable::SetRows(&rows);
        SoundEventTable::Build();
        SpeechEventTable::SetRows(&rows);
        SpeechEventTable::Build();
        Music::SetRows(&rows);
        Music::SetAllowed(1);
        if (Music::Start() != 0) std::abort();
        DialoguePlayer::SetRows(&rows);
        DialoguePlayer::Init();
        DialoguePlayer::EnableSpeech();
        SoundManager::SetRows(&rows);
    }
};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(at < size ? data[at++] : 0) << (8 * i);
        return value;
    }
    uint8_t U8() { return at < size ? data[at++] : 0; }
    float F32() {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

} // namespace sound_calls_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sound_calls_fuzz;
    if (size >= 4 && std::memcmp(data, "#wav", 4) == 0) {
        std::vector<uint8_t> bytes;
        std::string error;
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (WavSource::Render(text, bytes, error, 0.5)) {
            // A generated source always makes a file the engine opens; a raw one makes the
            // bytes it spells out, which the engine may refuse (kdata then writes nothing).
            WaveFile reader;
            const bool opened = reader.OpenMemory(bytes.data(), uint32_t(bytes.size())) == 0;
            if (!error.empty() || (!opened && !WavSource::IsRaw(text))) std::abort();
            std::string dump;
            std::vector<uint8_t> again;
            if (opened && WavSource::IsRaw(text) &&
                (!WavSource::Dump(bytes, dump) || !WavSource::Render(dump, again, error) ||
                 again != bytes))
                std::abort();
        } else if (!bytes.empty() || error.compare(0, 5, "line ") != 0) {
            std::abort();
        }
        return 0;
    }
    static Setup setup;
    Reader in{data, size};
    std::vector<uint32_t> handles;
    auto pick = [&]() -> uint32_t {
        const uint32_t n = in.U8();
        return handles.empty() || n == 255 ? in.U32() : handles[n % handles.size()];
    };
    while (in.at < size) {
        const uint8_t op = in.U8();
        float point[3];
        switch (op % 17) {
        case 0: {
            const int event = int(in.U32() % 8) - 2;
            for (float& v : point) v = in.F32();
            const float fade = in.F32(), volume = in.F32(), a = in.F32(), b = in.F32();
            handles.push_back(
                SoundEventTable::PlayEventAt(event, point, fade, in.U8() & 1, volume, a, b));
            break;
        }
        case 1:
            handles.push_back(
                SoundEventTable::PlayEvent(int(in.U32() % 8) - 2, in.F32(), in.F32()));
            break;
        case 2: {
            const int event = int(in.U32() % 8) - 2;
            for (float& v : point) v = in.F32();
            handles.push_back(SpeechEventTable::PlayEvent(event, point, in.U8() & 1));
            break;
        }
        case 3:
            SoundEffects::Stop(pick(), in.F32());
            break;
        case 4:
            SoundEffects::Pause(pick(), in.F32());
            break;
        case 5:
            SoundEffects::Resume(pick(), in.F32());
            break;
        case 6:
            for (float& v : point) v = in.F32();
            SoundEffects::SetPosition(pick(), point);
            break;
        case 7:
            for (float& v : point) v = in.F32();
            SoundEffects::SetListenerPosition(point);
            for (float& v : point) v = in.F32();
            SoundEffects::SetListener(point, point);
            break;
        case 8:
            SoundEffects::SetVolume(in.F32());
            break;
        case 9:
            SoundEffects::SetInstanceVolume(pick(), in.F32());
            break;
        case 11:
            Music::AddToPlaylist(int(in.U32()));
            break;
        case 12:
            Music::ChangeTheme(int(in.U32()), in.U8() & 1);
            break;
        case 13: {
            uint32_t handle = 0;
            const int track = int(in.U32()), theme = int(in.U32());
            Music::PlayTrack(track, theme, &handle, in.F32(), in.F32());
            break;
        }
        case 14:
            DialoguePlayer::LoadActor(int(in.U32()));
            break;
        case 15: {
            uint32_t duration = 0;
            const int actor = int(in.U32()), line = int(in.U32());
            DialoguePlayer::PlayLine(actor, line, in.U32(), duration);
            break;
        }
        case 16: {
            const int player = int(in.U32()), kind = int(in.U32());
            SoundManager::PlayClanSound(player, kind, in.U8() & 1);
            break;
        }
        default:
            setup.clock.Advance(in.U8() * 4u);
            SoundSystem::Tick();
            SoundEffects::Update();
            break;
        }
    }
    SoundEffects::StopAll(0.0f);
    SoundEffects::Update();
    Music::FadeOutAll(0.0f);
    if (Music::IsPlaying()) std::abort();
    for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i)
        if (SoundEffects::GetInstance(i)->m_State != kEffectFree) std::abort();
    if (SoundEffects::GetCache().CountReferences() != 0) std::abort();
    return 0;
}
