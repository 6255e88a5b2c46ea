// Arbitrary bytes opened as a data archive, with either table set and either lookup mode: an
// archive that opens has every member listed, opened, read in pieces and sought through, both
// through the archive's own calls and through K_File. Anything may fail; nothing may read or
// write out of bounds, leak, or hang.
#include "k_standard/K_Archive.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "FuzzScratchFile.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("archfuzz");
    return s_Scratch;
}

struct Names {
    K_String list[64];
    int count = 0;
};

void ReadMember(K_Archive& archive, const K_String& name) {
    K_ArchiveMemberNode* pNode = archive.OpenMember(name);
    if (!pNode) return;
    const uint32_t size = archive.GetMemberSize(pNode);
    uint8_t buffer[256];
    uint32_t position = 0;
    while (position < size) {
        const uint32_t step = size - position < sizeof buffer ? size - position : sizeof buffer;
        if (!archive.ReadMember(pNode, buffer, step, 1)) std::abort(); // inside the member
        position += step;
    }
    if (archive.ReadMember(pNode, buffer, 1, 1)) std::abort(); // past the end
    if (archive.TellMember(pNode) != size) std::abort();
    if (!archive.SeekMember(pNode, size / 2) || archive.SeekMember(pNode, size + 1)) std::abort();
    archive.CloseMember(pNode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const K_String& path = Scratch().EnginePath();
    Scratch().Write(data, size);
    const int nameOnly = size ? data[size - 1] & 1 : 0;

    for (int tableSet = 0; tableSet < 2; ++tableSet) {
        K_Archive archive;
        if (!archive.Open(path, nameOnly, tableSet)) continue;
        Names names;
        archive.ForEachMember(
            [](const char16_t* member, void* user) {
                Names& found = *static_cast<Names*>(user);
                if (found.count < 64) found.list[found.count++].SetWide(member);
            },
            &names, 1);
        for (int i = 0; i < names.count; ++i) {
            archive.HasMember(names.list[i]);
            ReadMember(archive, names.list[i]);
        }
        // Every member left open is closed with the archive.
        if (names.count) archive.OpenMember(names.list[0]);
    }

    // The same through the registry and K_File, as the game reads members.
    if (K_ArchiveNode* pNode = K_ArchiveRegistry::Open(path, nameOnly, 0)) {
        Names names;
        K_ArchiveRegistry::GetArchive(pNode)->ForEachMember(
            [](const char16_t* member, void* user) {
                Names& found = *static_cast<Names*>(user);
                if (found.count < 64) found.list[found.count++].SetWide(member);
            },
            &names, 1);
        for (int i = 0; i < names.count; ++i) {
            K_File file;
            if (!file.OpenIn(names.list[i].GetWide(), pNode)) continue;
            uint32_t memberSize = 0;
            if (!file.GetSize32(memberSize)) std::abort();
            uint8_t byte;
            if (memberSize && (!file.Seek(memberSize - 1) || !file.Read(&byte, 1, 1))) std::abort();
        }
        if (K_ArchiveRegistry::Release(pNode)) std::abort();
    }
    return 0;
}
