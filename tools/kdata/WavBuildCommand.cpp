// kdata wav build: renders a readable sound source (formats/WavSource.h) to a WAV file, as the
// demo's sounds are made, or writes a raw source (the form `kdata wav dump` prints) byte for
// byte. The bytes must open in the engine's reader and decoder as a voice opens them: a file the
// game would refuse is not written.
#include "formats/WavSource.h"
#include "formats/WavWriter.h"
#include "kdata/KdataCommands.h"
#include "sound/AcmStream.h"
#include "sound/WaveFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int RunWavBuild(const std::string& input, const std::string& output) {
    std::ifstream file(input, std::ios::binary);
    if (!file) return KdataFail("wav", input + ": cannot be opened");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!WavSource::Render(text.str(), bytes, error)) return KdataFail("wav", input + ": " + error);
    if (bytes.size() > 0xFFFFFFFFu) return KdataFail("wav", input + ": the file grows past 4 GiB");
    WaveFile reader;
    AcmStream decoder;
    int result = reader.OpenMemory(bytes.data(), uint32_t(bytes.size()));
    if (result == 0) result = OpenWaveDecoder(reader, decoder);
    if (result != 0)
        return KdataFail("wav", input + ": the engine's reader refuses the built file (error " +
                                    std::to_string(result) + ", above); nothing is written");
    if (!WavWriter::WriteFile(output, bytes, &error)) return KdataFail("wav", error);
    std::printf("%s: %zu bytes\n", output.c_str(), bytes.size());
    return 0;
}
