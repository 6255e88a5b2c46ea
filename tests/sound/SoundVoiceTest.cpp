// The streaming voice on its own ring, with the test standing in for the sound card (it reads
// the ring at the play cursor and moves the cursor on) and a clock moved by hand: what the card
// hears must be the decoded sound, then silence, or the sound over and over for a loop.
#include "SoundTestSupport.h"
#include "formats/WavWriter.h"
#include "k_standard/K_Memory.h"
#include "platform/Clock.h"
#include "sound/SoundVoice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sound_voice_test {

using namespace sound_test;

struct Finished {
    int count = 0;
};

void OnFinished(uintptr_t user) {
    reinterpret_cast<Finished*>(user)->count++;
}

// Distinct, slowly varying samples, so a misplaced block or byte shows.
Samples Ramp(size_t count, int channels = 1) {
    Samples samples(count * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(int(std::lround(12000.0 * std::sin(double(i) * 0.013))) + int(i % 97));
    return samples;
}

Bytes ToBytes(const Samples& samples) {
    Bytes bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = uint8_t(samples[i]);
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

// What the engine's reader and decoder make of a whole file (the voice must play exactly that).
Bytes Decoded(const Bytes& file) {
    WaveFile reader;
    EXPECT_EQ(reader.OpenMemory(file.data(), uint32_t(file.size())), 0);
    Samples samples;
    EXPECT_EQ(EngineDecode(reader, samples), 0);
    return ToBytes(samples);
}

class SoundVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pPrevious = platform::SetClockSource(&m_Clock);
        m_pShared = K_New<SoundVoiceShared>();
        m_pVoice = K_New<SoundVoice>();
    }
    void TearDown() override {
        K_Delete(m_pVoice);
        K_Delete(m_pShared);
        platform::SetClockSource(m_pPrevious);
    }

    // A request as the device prepares it.
    int Request(const Bytes& file, int group, int loop = 0) {
        m_File = file;
        SoundVoice& voice = *m_pVoice;
        EXPECT_EQ(voice.SetGroup(group, m_pShared), 0);
        voice.m_pData = m_File.data();
        voice.m_Size = uint32_t(m_File.size());
        voice.m_pFinishedCallback = &OnFinished;
        voice.m_UserValue = reinterpret_cast<uintptr_t>(&m_Finished);
        voice.m_Loop = loop;
        voice.m_State = SOUNDVOICE_REQUESTED;
        voice.m_Handle = 1;
        const int result = voice.Open();
        if (result == 0) voice.m_Ready = 1;
        return result;
    }

    // The card plays n bytes from the play cursor.
    void Hear(uint32_t n, Bytes& heard) {
        SoundBuffer& buffer = m_pVoice->GetBuffer();
        uint32_t cursor = 0;
        buffer.GetCurrentPosition(cursor);
        for (uint32_t i = 0; i < n; ++i)
            heard.push_back(buffer.GetRing()[(cursor + i) % SoundBuffer::kSize]);
        buffer.Advance(n);
    }

    // Ticks and plays step bytes per tick until the voice ends or the card has heard limit bytes.
    Bytes Run(uint32_t step, size_t limit) {
        Bytes heard;
        m_pVoice->Update();
        while (m_Finished.count == 0 && heard.size() < limit) {
            Hear(step, heard);
            m_Clock.Advance(40);
            m_pVoice->Update();
        }
        return heard;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    SoundVoiceShared* m_pShared = nullptr;
    SoundVoice* m_pVoice = nullptr;
    Finished m_Finished;
    Bytes m_File;
};

TEST_F(SoundVoiceTest, StreamingFiguresFollowTheFormat) {
    struct Case {
        const char* what;
        Bytes file;
        int group;
        uint32_t blockSize, decodedPerBlock, exactPerBlock, ratio, blocks, total, frames;
    };
    // MS ADPCM, 512-byte mono blocks: 1012 samples each; 3000 samples need 3 blocks, and the
    // "fact" count (3000) shortens the 3036 frames they decode to.
    const Case cases[] = {
        {"PCM mono", WavWriter::Pcm16File(1, 44100, Ramp(1000)), SOUNDGROUP_MONO, 2, 2, 2, 1, 1000,
         2000, 1000},
        {"PCM stereo", WavWriter::Pcm16File(2, 44100, Ramp(700, 2)), SOUNDGROUP_STEREO, 4, 4, 4, 1,
         700, 2800, 700},
        {"PCM 22 kHz", WavWriter::Pcm16File(1, 22050, Ramp(300)), SOUNDGROUP_MONO22, 2, 2, 2, 1,
         300, 600, 300},
        {"ADPCM mono with fact", WavWriter::AdpcmFile(1, 44100, 512, Ramp(3000)), SOUNDGROUP_MONO,
         512, 2048, 2024, 4, 3, 6000, 3000},
        {"ADPCM stereo", WavWriter::AdpcmFile(2, 44100, 1024, Ramp(1012 * 2, 2)), SOUNDGROUP_STEREO,
         1024, 4096, 4048, 4, 2, 8096, 2024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Request(c.file, c.group), 0);
        const SoundVoice& v = *m_pVoice;
        EXPECT_EQ(v.m_SourceBlockSize, c.blockSize);
        EXPECT_EQ(v.m_DecodedBytesPerBlock, c.decodedPerBlock);
        EXPECT_EQ(v.m_ExactBytesPerBlock, c.exactPerBlock);
        EXPECT_EQ(v.m_ExpansionRatio, c.ratio);
        EXPECT_EQ(v.m_BlockCount, c.blocks);
        EXPECT_EQ(v.m_TotalDecodedBytes, c.total);
        EXPECT_EQ(v.m_TotalFrames, c.frames);
        float seconds = 0.0f;
        EXPECT_EQ(v.GetLength(seconds), 0);
        const float rate = c.group == SOUNDGROUP_MONO22 ? 22050.0f : 44100.0f;
        EXPECT_FLOAT_EQ(seconds, float(c.frames) / rate);
    }
}

// A voice group plays one rate and channel count in 16-bit samples: anything else would be
// timed wrongly by the ring's byte counts, so it is refused as a format we cannot convert.
TEST_F(SoundVoiceTest, SourcesTheGroupCannotPlayAreRefusedWithSix) {
    Bytes eightBit = WavWriter::Pcm16Format(1, 44100);
    eightBit[12] = 1; // block align
    eightBit[14] = 8; // bits per sample
    const struct {
        const char* what;
        Bytes file;
        int group;
    } cases[] = {
        {"22 kHz on a 44 kHz voice", WavWriter::Pcm16File(1, 22050, Ramp(100)), SOUNDGROUP_MONO},
        {"44 kHz on a 22 kHz voice", WavWriter::Pcm16File(1, 44100, Ramp(100)), SOUNDGROUP_MONO22},
        {"stereo on a mono voice", WavWriter::Pcm16File(2, 44100, Ramp(100, 2)), SOUNDGROUP_MONO},
        {"mono on a stereo voice", WavWriter::Pcm16File(1, 44100, Ramp(100)), SOUNDGROUP_STEREO},
        {"8-bit PCM", WavWriter::BuildRiff({{"fmt ", eightBit}, {"data", Bytes(100, 0x80)}}),
         SOUNDGROUP_MONO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Request(c.file, c.group), 6);
        EXPECT_EQ(m_pVoice->m_Reader.GetSourceKind(), WaveFile::kClosed);
    }
}

TEST_F(SoundVoiceTest, ShortSoundIsWrittenWholeThenSilenceAndStopsAfterItsLastByte) {
    const Samples samples = Ramp(1000);
    ASSERT_EQ(Request(WavWriter::Pcm16File(1, 44100, samples), SOUNDGROUP_MONO), 0);
    // Stale bytes in the ring must all be overwritten.
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    SoundBuffer& buffer = m_pVoice->GetBuffer();
    ASSERT_EQ(buffer.Lock(0, 0, p1, n1, p2, n2, 1), 0);
    std::fill(p1, p1 + n1, uint8_t(0x55));
    buffer.Unlock();

    m_pVoice->Update();
    ASSERT_EQ(m_pVoice->m_State, SOUNDVOICE_PLAYING);
    const Bytes expected = ToBytes(samples);
    const uint8_t* ring = buffer.GetRing();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ring));
    EXPECT_TRUE(std::all_of(ring + expected.size(), ring + SoundBuffer::kSize,
                            [](uint8_t b) { return b == 0; }));

    buffer.Advance(1998);
    m_pVoice->Update();
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_PLAYING);
    buffer.Advance(2);
    m_pVoice->Update();
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_FINISHED);
    EXPECT_EQ(m_Finished.count, 1);
    EXPECT_EQ(m_pVoice->m_Handle, 1u); // kept until the next tick frees the voice
    m_pVoice->Update();
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_FREE);
    EXPECT_EQ(m_pVoice->m_Handle, 0u);
    EXPECT_EQ(m_Finished.count, 1);
}

// Long sounds through many refills: the card hears the decoded sound, then only silence, and
// the voice ends within a tick of the sound's end. Steps that are not whole blocks make the
// refill leave room it may not use.
TEST_F(SoundVoiceTest, CardHearsTheWholeSoundThenSilence) {
    const struct {
        const char* what;
        Bytes file;
        int group;
        uint32_t step;
    } cases[] = {
        {"PCM mono", WavWriter::Pcm16File(1, 44100, Ramp(40000)), SOUNDGROUP_MONO, 3530},
        {"PCM stereo", WavWriter::Pcm16File(2, 44100, Ramp(30000, 2)), SOUNDGROUP_STEREO, 7056},
        {"ADPCM mono, fact inside the last block", WavWriter::AdpcmFile(1, 44100, 512, Ramp(30001)),
         SOUNDGROUP_MONO, 3530},
        {"ADPCM stereo", WavWriter::AdpcmFile(2, 44100, 1024, Ramp(20000, 2)), SOUNDGROUP_STEREO,
         7000},
        {"PCM 22 kHz", WavWriter::Pcm16File(1, 22050, Ramp(20000)), SOUNDGROUP_MONO22, 1764},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_Finished.count = 0;
        ASSERT_EQ(Request(c.file, c.group), 0);
        const uint32_t total = m_pVoice->m_TotalDecodedBytes;
        const Bytes expected = Decoded(c.file);
        ASSERT_GE(expected.size(), total);
        const Bytes heard = Run(c.step, 10 * expected.size());
        ASSERT_EQ(m_Finished.count, 1);
        ASSERT_GE(heard.size(), total);
        EXPECT_LT(heard.size(), total + c.step);
        // After the length come the rest of the last block's samples (an encoder's filler
        // beyond the "fact" count), then silence.
        Bytes padded = expected;
        padded.resize(std::max(heard.size(), expected.size()), 0);
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), padded.begin()));
    }
}

// A loop joins exactly at the sound's length (the "fact" count when it is shorter than the
// blocks), including sounds much shorter than the ring, and never ends by itself.
TEST_F(SoundVoiceTest, LoopsJoinExactlyAtTheLength) {
    const struct {
        const char* what;
        Bytes file;
        int group;
        uint32_t step;
    } cases[] = {
        {"PCM longer than the ring", WavWriter::Pcm16File(1, 44100, Ramp(20000)), SOUNDGROUP_MONO,
         3530},
        {"PCM far shorter than the ring", WavWriter::Pcm16File(1, 44100, Ramp(700)),
         SOUNDGROUP_MONO, 3528},
        {"ADPCM cut by fact", WavWriter::AdpcmFile(1, 44100, 512, Ramp(9000)), SOUNDGROUP_MONO,
         3530},
        {"ADPCM stereo", WavWriter::AdpcmFile(2, 44100, 1024, Ramp(7000, 2)), SOUNDGROUP_STEREO,
         7056},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_Finished.count = 0;
        ASSERT_EQ(Request(c.file, c.group, 1), 0);
        const uint32_t total = m_pVoice->m_TotalDecodedBytes;
        const Bytes expected = Decoded(c.file);
        const Bytes heard = Run(c.step, size_t(total) * 4 + 5 * SoundBuffer::kSize);
        EXPECT_EQ(m_Finished.count, 0);
        size_t wrong = 0;
        for (size_t i = 0; i < heard.size(); ++i) wrong += heard[i] != expected[i % total];
        EXPECT_EQ(wrong, 0u);
        float position = 0.0f;
        EXPECT_EQ(m_pVoice->GetPosition(position), 0);
        EXPECT_NEAR(position,
                    float((heard.size() % total) / m_pVoice->m_DecodedBytesPerFrame) / 44100.0f,
                    1e-4);
    }
}

// A named file is read a piece at a time into the scratch buffers instead of in place: the card
// hears the same, for a single play and across loop joins.
TEST_F(SoundVoiceTest, NamedFilesStreamLikeMemory) {
    testing_support::TempDir dir;
    const struct {
        const char* name;
        Bytes file;
        int loop;
    } cases[] = {
        {"pcm.wav", WavWriter::Pcm16File(1, 44100, Ramp(30000)), 0},
        {"adpcm.wav", WavWriter::AdpcmFile(1, 44100, 512, Ramp(9000)), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WavWriter::WriteFile(dir.Native(c.name), c.file));
        m_Finished.count = 0;
        SoundVoice& voice = *m_pVoice;
        ASSERT_EQ(voice.SetGroup(SOUNDGROUP_MONO, m_pShared), 0);
        voice.m_Name = EnginePath(dir.Engine(c.name));
        voice.m_pFinishedCallback = &OnFinished;
        voice.m_UserValue = reinterpret_cast<uintptr_t>(&m_Finished);
        voice.m_Loop = c.loop;
        voice.m_State = SOUNDVOICE_REQUESTED;
        voice.m_Handle = 1;
        ASSERT_EQ(voice.Open(), 0);
        ASSERT_EQ(voice.m_Reader.GetSourceKind(), WaveFile::kFile);
        voice.m_Ready = 1;
        const uint32_t total = voice.m_TotalDecodedBytes;
        const Bytes expected = Decoded(c.file);
        const Bytes heard = Run(3530, size_t(total) * 3);
        EXPECT_EQ(m_Finished.count, c.loop ? 0 : 1);
        ASSERT_GE(heard.size(), total);
        size_t wrong = 0;
        for (size_t i = 0; i < total; ++i) wrong += heard[i] != expected[i % total];
        for (size_t i = total; i < heard.size(); ++i)
            wrong += heard[i] != (c.loop ? expected[i % total] : 0);
        EXPECT_EQ(wrong, 0u);
    }
    // A name that opens nothing.
    ASSERT_EQ(m_pVoice->SetGroup(SOUNDGROUP_MONO, m_pShared), 0);
    m_pVoice->m_Name = EnginePath(dir.Engine("missing.wav"));
    EXPECT_EQ(m_pVoice->Open(), 4);
}

// A source that fails while streaming (here: its reader gone, as after a failed read) leaves the
// voice playing out what its ring holds; it then ends with its callback, even when it loops.
TEST_F(SoundVoiceTest, SourceFailingWhileStreamingEndsAfterTheRing) {
    const Bytes file = WavWriter::Pcm16File(1, 44100, Ramp(100000));
    ASSERT_EQ(Request(file, SOUNDGROUP_MONO, 1), 0);
    m_pVoice->Update();
    m_pVoice->m_Reader.Close();
    Bytes heard;
    m_pVoice->Update();
    while (m_Finished.count == 0 && heard.size() < 4 * SoundBuffer::kSize) {
        Hear(3528, heard);
        m_pVoice->Update();
    }
    EXPECT_EQ(m_Finished.count, 1);
    ASSERT_GE(heard.size(), SoundBuffer::kSize);
    EXPECT_LT(heard.size(), SoundBuffer::kSize + 3528);
    const Bytes expected = ToBytes(Ramp(100000));
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + SoundBuffer::kSize, expected.begin()));
}

TEST_F(SoundVoiceTest, SeekMovesToTheStartOfAWholeBlock) {
    // 1024-byte mono blocks hold 2036 samples; 1.0 s at 44100 Hz lies in block 21.
    const Bytes adpcm = WavWriter::AdpcmFile(1, 44100, 1024, Ramp(2036 * 30));
    ASSERT_EQ(Request(adpcm, SOUNDGROUP_MONO), 0);
    ASSERT_EQ(m_pVoice->m_SamplesPerBlock, 2036u);
    ASSERT_EQ(m_pVoice->Seek(1.0f), 0);
    EXPECT_EQ(m_pVoice->m_Reader.GetConsumed(), 21u * 1024);
    EXPECT_EQ(m_pVoice->m_Written, 21 * 2036 * 2);
    EXPECT_EQ(m_pVoice->m_Played, 21 * 2036 * 2);
    const Bytes expected = Decoded(adpcm);
    const Bytes heard = Run(3530, expected.size());
    ASSERT_EQ(m_Finished.count, 1);
    const size_t start = 21 * 2036 * 2;
    EXPECT_TRUE(std::equal(expected.begin() + start, expected.end(), heard.begin()));

    // At or past the data's end nothing moves.
    ASSERT_EQ(Request(WavWriter::Pcm16File(1, 44100, Ramp(44100)), SOUNDGROUP_MONO), 0);
    EXPECT_EQ(m_pVoice->Seek(1.0f), 1);
    EXPECT_EQ(m_pVoice->Seek(0.25f), 0);
    EXPECT_EQ(m_pVoice->m_Reader.GetConsumed(), 11025u * 2);
}

TEST_F(SoundVoiceTest, VolumeAndPanConversions) {
    const struct {
        float in;
        int32_t volume;
    } volumes[] = {{0.5f, -1200}, {0.25f, -2400}, {0.0f, -10000}, {-0.5f, -10000},
                   {1.0f, 0},     {1.5f, 0},      {1e-9f, -10000}};
    for (const auto& c : volumes) EXPECT_EQ(SoundVoice::ConvertVolume(c.in), c.volume) << c.in;
    const struct {
        float in;
        int32_t pan;
    } pans[] = {{-0.5f, -1200}, {0.5f, 1200},    {-1.0f, -10000}, {1.0f, 10000},
                {0.0f, 0},      {-2.0f, -10000}, {0.75f, 2400}};
    for (const auto& c : pans) EXPECT_EQ(SoundVoice::ConvertPan(c.in), c.pan) << c.in;
}

TEST_F(SoundVoiceTest, FadesFollowTheClock) {
    ASSERT_EQ(Request(WavWriter::Pcm16File(1, 44100, Ramp(200000)), SOUNDGROUP_MONO), 0);
    SoundVoice& voice = *m_pVoice;
    SoundBuffer& buffer = voice.GetBuffer();
    voice.StartFade(0.0f, 1.0f, 1.0f);
    m_Clock.Advance(300); // a fade-in counts from the real start, not from the request
    voice.Update();
    EXPECT_EQ(buffer.GetVolume(), -10000);
    m_Clock.Advance(500);
    voice.Update();
    EXPECT_EQ(buffer.GetVolume(), -1200);
    // A volume without a fade is not taken while a fade runs.
    EXPECT_EQ(voice.SetVolume(0.25f, 0.0f), 0);
    EXPECT_FLOAT_EQ(voice.m_Volume, 1.0f);
    m_Clock.Advance(501);
    voice.Update();
    EXPECT_EQ(voice.m_Fading, 0);
    EXPECT_EQ(buffer.GetVolume(), 0);

    // Down to a quarter over 2 s: the volume is installed when the fade ends.
    EXPECT_EQ(voice.SetVolume(0.25f, 2.0f), 0);
    m_Clock.Advance(1000);
    voice.Update();
    EXPECT_EQ(buffer.GetVolume(), SoundVoice::ConvertVolume(0.625f));
    m_Clock.Advance(1001);
    voice.Update();
    EXPECT_FLOAT_EQ(voice.m_Volume, 0.25f);
    EXPECT_EQ(buffer.GetVolume(), -2400);

    // Pause with a fade, resume: the fade's time does not run while paused.
    EXPECT_EQ(voice.Pause(0.2f), 0);
    m_Clock.Advance(201);
    voice.Update();
    EXPECT_EQ(voice.m_State, SOUNDVOICE_PAUSED);
    EXPECT_FALSE(buffer.IsPlaying());
    voice.SetVolume(1.0f, 0.0f);
    EXPECT_EQ(voice.Resume(0.4f), 0);
    EXPECT_EQ(voice.m_State, SOUNDVOICE_PLAYING);
    m_Clock.Advance(100);
    voice.Update();
    EXPECT_EQ(buffer.GetVolume(), SoundVoice::ConvertVolume(0.25f));
    EXPECT_EQ(voice.Pause(0.0f), 0);
    m_Clock.Advance(5000);
    EXPECT_EQ(voice.Resume(0.0f), 0);
    voice.Update();
    EXPECT_EQ(buffer.GetVolume(), SoundVoice::ConvertVolume(0.25f));
    m_Clock.Advance(300);

    // Stop with a fade: half-way at half the time, then finished with one callback.
    voice.Update();
    EXPECT_EQ(voice.Stop(0.2f), 0);
    m_Clock.Advance(100);
    voice.Update();
    EXPECT_EQ(buffer.GetVolume(), -1200);
    EXPECT_EQ(voice.m_State, SOUNDVOICE_PLAYING);
    m_Clock.Advance(101);
    voice.Update();
    EXPECT_EQ(voice.m_State, SOUNDVOICE_FINISHED);
    EXPECT_EQ(m_Finished.count, 1);
}

TEST_F(SoundVoiceTest, PausedStatesStopAndResumeAsDesigned) {
    const Bytes file = WavWriter::Pcm16File(1, 44100, Ramp(50000));
    // Stop with a fade on a paused voice stops it at once.
    ASSERT_EQ(Request(file, SOUNDGROUP_MONO), 0);
    m_pVoice->Update();
    ASSERT_EQ(m_pVoice->Pause(0.0f), 0);
    EXPECT_EQ(m_pVoice->Stop(1.0f), 0);
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_FINISHED);
    EXPECT_EQ(m_Finished.count, 1);
    EXPECT_EQ(m_pVoice->Stop(0.0f), 0); // a second stop calls nobody
    EXPECT_EQ(m_Finished.count, 1);

    // Paused before the timer started it (after a seek, too): resumed, it starts afresh from
    // where the request put it.
    m_Finished.count = 0;
    ASSERT_EQ(Request(file, SOUNDGROUP_MONO), 0);
    ASSERT_EQ(m_pVoice->Seek(0.5f), 0);
    ASSERT_EQ(m_pVoice->Pause(0.0f), 0);
    m_pVoice->Update();
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_PAUSED);
    EXPECT_EQ(m_pVoice->Resume(0.0f), 0);
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_REQUESTED);
    m_pVoice->Update();
    EXPECT_EQ(m_pVoice->m_State, SOUNDVOICE_PLAYING);
    const Bytes expected = ToBytes(Ramp(50000));
    EXPECT_TRUE(std::equal(expected.begin() + 44100, expected.begin() + 44100 + 1000,
                           m_pVoice->GetBuffer().GetRing()));
}

} // namespace sound_voice_test
