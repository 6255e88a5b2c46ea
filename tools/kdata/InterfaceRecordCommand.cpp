// kdata record dump|build interface: the interface's saved part as text and back, read and written
// by the engine's own reader and writer (savegame/InterfaceSavedRecord.h).
//   kdata record dump interface FILE
//   kdata record build interface SRC FILE
// Lines in file order: "Version 100..102", "Mode", "Flag", from 101 "Goal" (-1 none), from 102
// "TechniqueBitCount" (0..82), "Techniques" (the allowed techniques' numbers) and "Demolish".
// Build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "savegame/InterfaceSavedRecord.h"

#include <cstdio>
#include <string>

namespace kdata_interface {

using interface_io::InterfaceSavedRecord;

const auto kVisit = [](InterfaceSavedRecord& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Range("Version", r.m_Version, interface_io::kInterfaceOldestVersion, interface_io::kInterfacePartVersion);
    v.Word("Mode", r.m_Mode);
    v.Word("Flag", r.m_Flag);
    if (r.m_Version >= 101) v.Word("Goal", r.m_Goal);
    if (r.m_Version < 102) return;
    int32_t bitCount = int32_t(r.m_Techniques.GetBitCount());
    v.Word("TechniqueBitCount", bitCount);
    v.Range("TechniqueBitCount", bitCount, 0, int32_t(interface_io::kInterfaceTechniqueBits));
    const int fits = bitCount >= 0 && bitCount <= int32_t(interface_io::kInterfaceTechniqueBits);
    v.Bits("Techniques", r.m_Techniques, uint32_t(fits ? bitCount : 0));
    v.Word("Demolish", r.m_Demolish);
};

} // namespace kdata_interface

kdata_lines::PartText kdata_lines::InterfacePartText() {
    return MakePartText<interface_io::InterfaceSavedRecord>(kdata_interface::kVisit);
}

int RunInterfaceRecordCommand(const std::string& command, int argc, char** argv) {
    using interface_io::InterfaceSavedRecord;
    if (command == "dump" && argc == 1)
        return kdata_lines::DumpRecordFile<InterfaceSavedRecord>(argv[0], kdata_interface::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<InterfaceSavedRecord>(argv[0], argv[1], kdata_interface::kVisit);
    std::fprintf(stderr, "usage: kdata record dump interface FILE | kdata record build interface SRC FILE\n");
    return 2;
}
