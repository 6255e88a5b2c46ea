// kdata record dump|build peasants: the peasant manager's 200-byte sync record (a game-log record
// of kind 8) as editable text and back, read and written by the engine's own reader and writer.
// Five lines of ten words, one word per player: "NextPeasantTime", "GenerationEnabled",
// "PeasantCap", "LastPopulation", "LastPeasantTime". A refused file prints the reader's refusal
// line on stderr.
#include "kdata/KdataCommands.h"

#include "buildings/PeasantManager.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Dispatches on the command word and the argument count. Dumping passes the file's bytes through
// the record's own reader, then prints the words it holds. Building gathers the source into a map
// from field name to value tokens, fills the record from that map and has the record lay out its
// bytes. All parsing and checking ends before the output file is opened, so a refused source
// leaves an existing output untouched.
int RunPeasantRecordCommand(const std::string& command, int argc, char** argv);

namespace kdata_peasants {

const char* const kNames[5] = {"NextPeasantTime", "GenerationEnabled", "PeasantCap", "LastPopulation",
                               "LastPeasantTime"};

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// Takes signed and unsigned spellings of a 32-bit word, in decimal, 0x hex or octal with a leading
// 0: "-1" and "4294967295" both give 0xFFFFFFFF. Overflowing text saturates in strtoll and so
// fails the range test.
bool ParseWord(const std::string& token, uint32_t& out) {
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (token.empty() || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = uint32_t(uint64_t(v));
    return true;
}

} // namespace kdata_peasants

int RunPeasantRecordCommand(const std::string& command, int argc, char** argv) {
    using namespace kdata_peasants;
    PeasantManagerSyncRecord record;
    if (command == "dump" && argc == 1) {
        const std::string path = argv[0];
        std::ifstream in(path, std::ios::binary);
        if (!in) return Fail("cannot open " + path);
        char bytes[kPeasantSyncRecordSize + 1]; // one byte past the record refuses a longer file
        // A short file puts the stream in a failed state, but only the count matters: it gives the
        // reader the length actually read, 201 for any longer file.
        in.read(bytes, sizeof bytes);
        if (!record.Read(reinterpret_cast<const uint8_t*>(bytes), uint32_t(in.gcount()), path.c_str())) return 1;
        for (int line = 0; line < 5; ++line) {
            std::printf("%s", kNames[line]);
            // Words lie field by field, so player 3's PeasantCap is word 2 * 10 + 3 = 23.
            for (int p = 0; p < kPeasantPlayers; ++p) std::printf(" %u", record.m_Words[line * 10 + p]);
            std::printf("\n");
        }
        return 0;
    }
    if (command == "build" && argc == 2) {
        const std::string source = argv[0], path = argv[1];
        std::ifstream in(source, std::ios::binary);
        if (!in) return Fail("cannot read " + source);
        std::map<std::string, std::vector<std::string>> given;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::istringstream words(line);
            std::string name;
            // Skipped lines still advance the number, so messages match the source file.
            if (!(words >> name) || name[0] == '#') continue;
            // Must precede given[name], which creates the entry.
            if (given.count(name)) return Fail("line " + std::to_string(number) + ": " + name + " given twice");
            std::vector<std::string>& values = given[name];
            for (std::string v; words >> v;) values.push_back(v);
        }
        // Looking fields up by name lets the source list them in any order.
        for (int field = 0; field < 5; ++field) {
            auto it = given.find(kNames[field]);
            if (it == given.end()) return Fail(std::string("missing field ") + kNames[field]);
            if (it->second.size() != size_t(kPeasantPlayers))
                return Fail(std::string("field ") + kNames[field] + " needs 10 values");
            for (int p = 0; p < kPeasantPlayers; ++p)
                if (!ParseWord(it->second[size_t(p)], record.m_Words[field * 10 + p]))
                    return Fail(std::string("field ") + kNames[field] + ": bad value \"" + it->second[size_t(p)] + "\"");
            // Whatever stays in the map after the five fields is a name the record doesn't have.
            given.erase(it);
        }
        if (!given.empty()) return Fail("unknown field " + given.begin()->first);
        uint8_t bytes[kPeasantSyncRecordSize];
        record.Write(bytes);
        std::ofstream out(path, std::ios::binary);
        if (!out.write(reinterpret_cast<const char*>(bytes), sizeof bytes)) return Fail("cannot write " + path);
        return 0;
    }
    std::fprintf(stderr, "usage: kdata record dump peasants FILE | kdata record build peasants SRC FILE\n");
    return 2;
}
