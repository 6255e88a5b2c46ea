// Arbitrary bytes as a file of tool-script command records: the reader either refuses with a
// check and an offset or gives records that write back to the same bytes and read back from their
// text lines; every record is then run through the command table with the game's handlers, with
// no owner, as a particle system without one raises it. Nothing may read out of bounds.
#include "FuzzScratchFile.h"
#include "database/Data_Interface.h"
#include "formats/DatWriter.h"
#include "script/ToolScript.h"
#include "script/ToolScriptText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int SetUpOnce() {
    static const FuzzScratchFile s_Data("toolscriptfuzz");
    std::vector<Data_ScriptCommands> rows(kToolScriptCommandCount);
    for (uint32_t i = 0; i < kToolScriptCommandCount; ++i) {
        rows[i].m_Id = int32_t(i);
        rows[i].m_Name.SetNarrow(GetToolScriptCommandInfo(i)->m_Name);
    }
    DatWriter writer;
    writer.AddRows("Data_ScriptCommands", rows);
    if (!writer.WriteFile(s_Data.NativePath())) std::abort();
    if (!ToolScript::Open(s_Data.EnginePath())) std::abort();
    ToolScript::RegisterHandlers();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    (void)s_Ready;
    std::vector<std::vector<uint8_t>> records;
    K_RefusalReason why;
    if (!ReadToolScriptRecords(data, size, records, &why)) {
        if (!why.m_Check || why.m_Offset < 0 || size_t(why.m_Offset) > size) std::abort();
        return 0;
    }
    if (WriteToolScriptRecords(records) != std::vector<uint8_t>(data, data + size)) std::abort();
    for (const std::vector<uint8_t>& r : records) {
        std::vector<uint8_t> back;
        if (!ToolScriptRecordFromText(ToolScriptRecordToText(r), back).empty() || back != r) std::abort();
        ToolScript::Execute(r.data(), uint32_t(r.size()), nullptr);
    }
    return 0;
}
