// kdata commands: a turn packet or a bare command area decoded one game command a line, as the
// receiving machine splits it (the engine's own sizes and payload checks):
//   kdata commands dump FILE
// A file of at least 22 bytes that starts with the packet kind 99 is a turn packet: its header
// comes first ("packet ..."), then its commands. Each command line gives the record's offset in
// the file, the id, a name and the fields; "variant" marks bit 15. A malformed area ends the
// listing with the splitter's refusal line (file, check, offset) on stderr, and exit code 1.
#include "kdata/KdataCommands.h"

#include "k_standard/K_Refusal.h"
#include "session/GameSession.h"
#include "net/NetCommands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

const char* const kCommandsUsage =
    "  kdata commands dump FILE          a turn packet or command area, one command a line\n"
    "  kdata commands dump --lobby FILE  lobby messages of a packet or area, one a line\n"
    "  kdata commands dump --direct FILE one direct message\n"
    "  kdata commands build --lobby|--direct TEXT FILE   those lines back into bytes\n";

int RunCommandsLobby(int argc, char** argv); // CommandsLobby.cpp: -1 when not its arguments

namespace kdata_commands {

// Names and fields of each id, laid out from offset 2: h a handle, m the modifier keys, u16,
// i16, u32, f a float.
struct CommandLayout {
    const char* name;
    const char* fields;
};
const CommandLayout kLayouts[kNetCommandCount] = {
    {"SelectUnit", "h:unit"},
    {"DeselectUnit", "h:unit"},
    {"ClearUnitSelection", ""},
    {"SelectBuilding", "h:building"},
    {"DeselectBuilding", ""},
    {"DestroyBuilding", "h:building u32:refund"},
    {"PlaceBuilding", "u16:type f:minx f:miny f:maxx f:maxy f:z f:qw f:qx f:qy f:qz m:modifiers"},
    {"AttackStatic", "m:modifiers f:x f:y h:static"},
    {"WaterRice", "m:modifiers f:x f:y h:object u32:unread"},
    {"Dismount", ""},
    {"EnterTraining", "m:modifiers f:x f:y h:building u32:unread"},
    {"GuardTarget", "m:modifiers h:target u16:kind"},
    {"GuardPosition", "m:modifiers f:x f:y"},
    {"Hold", ""},
    {"Stop", ""},
    {"UseAbility", "m:modifiers u16:ability h:target u16:kind f:x f:y"},
    {"ResearchTechnique", "u16:technique h:building"},
    {"ToggleRiziruGear", "h:unit"},
    {"OrderOnBuilding", "m:modifiers h:building"},
    {"CancelTraining", "u16:value h:building"},
    {"CancelResearch", "u16:value h:building"},
    {"DefineGroup", "i16:group"},
    {"AddToGroup", "i16:group"},
    {"SelectGroup", "i16:group"},
    {"EvacuateTower", "h:building"},
    {"TogglePeasantHut", "h:building"},
    {"KeepProduction", "u16:unittype h:building"},
    {"SpecialUnitRequest", "u16:kind"},
    {"UpgradeKeep", "u16:reserved"},
    {"NoEffect", ""},
    {"BuildingAbility", "h:building u16:zero f:x f:y"},
    {"DockingTarget", "h:building f:x f:y"},
    {"TowerAbility", "h:building"},
    {"Unknown", ""},
    {"DockingRequest", "u16:value"},
    {"UseRiziruGear", "h:unit u32:kind h:targetunit h:targetobject h:targetbuilding f:x f:y"},
    {"TransferFollower", "h:unit"},
    {"Move", "m:modifiers f:x f:y"},
    {"UnitTarget", "m:modifiers f:x f:y h:unit"},
    {"BuildingTarget", "m:modifiers u16:targetmode f:x f:y h:building"},
    {"ObjectTarget", "m:modifiers u16:targetmode f:x f:y h:object"},
    {"FetchWater", "m:modifiers f:x f:y u16:resource"},
    {"AttackObject", "m:modifiers f:x f:y h:object"},
    {"AttackStaticObject", "m:modifiers f:x f:y h:static"},
    {"AttackPosition", "m:modifiers f:x f:y"},
    {"Order5", ""},
    {"LookHereSignal", "f:x f:y"},
    {"FightHereSignal", "f:x f:y"},
    {"AbilityOnUnit", "m:modifiers f:x f:y h:unit"},
    {"StartTransformation", "h:building"},
    {"CancelTransformation", "h:building"},
    {"MagicObjectTarget", "m:modifiers f:x f:y h:magicobject"},
};

uint32_t U16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}

std::string Float(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string Describe(uint32_t id, const uint8_t* p) {
    std::string line = std::to_string(id) + " " + kLayouts[id].name;
    if (U16(p) & kNetCommandVariantFlag) line += " variant";
    std::istringstream fields(kLayouts[id].fields);
    uint32_t at = 2;
    char text[48];
    for (std::string field; fields >> field;) {
        const size_t colon = field.find(':');
        const std::string kind = field.substr(0, colon), name = field.substr(colon + 1);
        if (kind == "f") {
            line += " " + name + "=" + Float(p + at);
            at += 4;
        } else if (kind == "u32") {
            std::snprintf(text, sizeof text, " %s=%u", name.c_str(), U32(p + at));
            line += text;
            at += 4;
        } else if (kind == "i16") {
            std::snprintf(text, sizeof text, " %s=%d", name.c_str(), int(int16_t(U16(p + at))));
            line += text;
            at += 2;
        } else if (kind == "u16") {
            std::snprintf(text, sizeof text, " %s=%u", name.c_str(), U16(p + at));
            line += text;
            at += 2;
        } else {
            std::snprintf(text, sizeof text, " %s=0x%04X", name.c_str(), U16(p + at));
            line += text;
            at += 2;
        }
    }
    return line;
}

int Dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return KdataFail("commands", "cannot read " + path);
    std::stringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t length = uint32_t(bytes.size());
    uint32_t areaOffset = 0, areaLength = length;
    if (length >= kTurnPacketFrameSize && U32(p) == kTurnPacketKind) {
        TurnPacketHeader h;
        int64_t offset = 0;
        if (const char* check = ReadTurnPacketHeader(p, length, h, &offset)) {
            K_ReportRefusal(path.c_str(), check, offset);
            return 1;
        }
        std::printf("packet gameturn=%u netturn=%u sender=%u ingame=%u area=%u checksum=0x%08X\n",
                    h.m_GameTurn, h.m_NetTurn, h.m_Sender, h.m_InGame, h.m_AreaLength,
                    h.m_Checksum);
        areaOffset = kTurnPacketHeaderSize;
        areaLength = h.m_AreaLength;
    }
    // The engine's splitter judges the area (and reports a refusal); the listing shows the
    // records before the first refused one.
    NetCommands commands;
    const int sound =
        commands.ExecuteCommandArea(p + areaOffset, areaLength, path.c_str(), areaOffset);
    for (uint32_t at = 0; at + 2 <= areaLength;) {
        const uint8_t* pRecord = p + areaOffset + at;
        const uint32_t id = U16(pRecord) & kNetCommandIdMask;
        const uint32_t size = GetNetCommandSize(id);
        if (!size || areaLength - at < size || CheckNetCommandRecord(id, pRecord)) break;
        std::printf("%u %s\n", areaOffset + at, Describe(id, pRecord).c_str());
        at += size;
    }
    return sound ? 0 : 1;
}

} // namespace kdata_commands

int RunCommandsCommand(int argc, char** argv) {
    const int lobby = RunCommandsLobby(argc, argv);
    if (lobby >= 0) return lobby;
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_commands::Dump(argv[1]);
    std::fprintf(stderr, "%s", kCommandsUsage);
    return 2;
}
