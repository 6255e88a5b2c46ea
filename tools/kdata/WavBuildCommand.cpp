// kdata wav build: renders a readable sound source (formats/WavSource.h) to a WAV file, as the
// demo's sounds are made.
#include "formats/WavSource.h"
#include "formats/WavWriter.h"
#include "kdata/KdataCommands.h"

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
    if (!WavWriter::WriteFile(output, bytes, &error)) return KdataFail("wav", error);
    std::printf("%s: %zu bytes\n", output.c_str(), bytes.size());
    return 0;
}
