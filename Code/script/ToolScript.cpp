/*
 * Loads a table of numbered commands from a data file and runs binary command records through
 * handlers looked up by command id. Open fills two parallel arrays, the names and the handler
 * slots, and RegisterHandlers or SetHandler then fills slots; as each Open starts by dropping both
 * arrays, handlers have to be bound again after it. Execute decodes the id at the front of a
 * record and passes the remaining bytes to the handler. BeginArgs and ReadArg walk such bytes
 * through one static cursor, so only one argument block can be read at a time.
 */
#include "script/ToolScript.h"

#include "database/DataTableFile.h"
#include "k_standard/K_Refusal.h"

#include <cstring>

uint32_t ToolScript::s_Count = 0;
K_String* ToolScript::s_pNames = nullptr;
ToolScriptHandler* ToolScript::s_pHandlers = nullptr;
const uint8_t* ToolScript::s_pArg = nullptr;
uint32_t ToolScript::s_ArgBytes = 0;

namespace {
ToolScriptPresentation sNoPresentation;
} // namespace

ToolScriptPresentation* ToolScript::s_pPresentation = &sNoPresentation;

// Null puts the default object back, so the pointer is never left null here.
void ToolScript::SetPresentation(ToolScriptPresentation* pPresentation) {
    s_pPresentation = pPresentation ? pPresentation : &sNoPresentation;
}

namespace toolscript_internal {
// Decimal digits only; false for anything else or a value past 32 bits.
bool ParseId(const K_String& text, uint32_t& out) {
    const char* narrow = text.GetNarrow();
    if (!narrow || !*narrow) return false;
    // 64 bits wide so the range test after each digit sees the true value: 4294967296 is refused
    // at its last digit instead of wrapping to 0.
    uint64_t value = 0;
    for (const char* c = narrow; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    out = uint32_t(value);
    return true;
}
} // namespace toolscript_internal

// The old table is released first, so a failed Open leaves no commands at all. Names are gathered
// in a local array and published only once every row has been read.
int ToolScript::Open(const K_String& dataFilePath) {
    Release();
    DataTableFile file;
    if (!file.Open(dataFilePath)) return 0;
    K_String tableName;
    tableName.SetNarrow("Data_ScriptCommands");
    const int table = file.FindTable(tableName);
    const uint32_t count = table >= 0 ? file.GetRowCount(table) : 0;
    K_String id, name;
    if (!count || !file.SelectTable(table) || !file.BindColumn(0, &id) ||
        !file.BindColumn(1, &name)) {
        K_ReportRefusal(dataFilePath, "no readable Data_ScriptCommands table", -1);
        return 0;
    }
    K_String* pNames = new K_String[count];
    uint32_t row = 0;
    for (; row < count && file.ReadRow(); ++row) {
        uint32_t value;
        // Ids must run 0, 1, 2 and so on, because they index both arrays directly: a third row
        // with id 3 is refused.
        if (!toolscript_internal::ParseId(id, value) || value != row) {
            K_ReportRefusal(dataFilePath, "a Data_ScriptCommands id is not its row number", -1);
            delete[] pNames;
            return 0;
        }
        pNames[row] = name;
    }
    if (row < count) {
        K_ReportRefusal(dataFilePath, "a Data_ScriptCommands row cannot be read", -1);
        delete[] pNames;
        return 0;
    }
    s_pNames = pNames;
    // The trailing parentheses set every slot to null, which Execute takes as unbound.
    s_pHandlers = new ToolScriptHandler[count]();
    s_Count = count;
    return 1;
}

void ToolScript::Release() {
    delete[] s_pNames;
    delete[] s_pHandlers;
    s_pNames = nullptr;
    s_pHandlers = nullptr;
    s_Count = 0;
    s_pArg = nullptr;
    s_ArgBytes = 0;
}

void ToolScript::SetHandler(uint32_t id, ToolScriptHandler handler) {
    if (id < s_Count) s_pHandlers[id] = handler;
}

// Returns the handler's result, or 0 for a short record, an id past the table or an unbound one.
// The id is little-endian: 07 00 00 00 is command 7.
int ToolScript::Execute(const uint8_t* record, uint32_t length, WorldObject* pOwner) {
    if (!record || length < 4) return 0;
    const uint32_t id = uint32_t(record[0]) | uint32_t(record[1]) << 8 |
                        uint32_t(record[2]) << 16 | uint32_t(record[3]) << 24;
    if (id >= s_Count || !s_pHandlers[id]) return 0;
    return s_pHandlers[id](id, record + 4, length - 4, pOwner);
}

// RegisterHandlers binds none of these ids, so they do nothing until SetHandler is called for
// them.
int ToolScript::ChangesWorld(uint32_t id) {
    switch (id) {
    case 0: case 1: case 2: case 5: case 6: case 17: case 18: case 19: case 21: case 23: case 25:
    case 33: case 34:
        return 1;
    default:
        return 0;
    }
}

// Refuses world-changing commands even when they have a handler.
int ToolScript::ExecuteFromFrame(const uint8_t* record, uint32_t length, WorldObject* pOwner) {
    if (!record || length < 4) return 0;
    const uint32_t id = uint32_t(record[0]) | uint32_t(record[1]) << 8 |
                        uint32_t(record[2]) << 16 | uint32_t(record[3]) << 24;
    if (ChangesWorld(id)) return 0;
    return Execute(record, length, pOwner);
}

// The block is not copied and must outlive the reads. An empty one clears the cursor, so later
// reads fail instead of continuing in the previous block.
int ToolScript::BeginArgs(const uint8_t* args, uint32_t length) {
    if (args && length) {
        s_pArg = args;
        s_ArgBytes = length;
        return 1;
    }
    s_pArg = nullptr;
    s_ArgBytes = 0;
    return 0;
}

// A failed read leaves the output and the cursor unchanged: 10 bytes yield two words, then 0.
int ToolScript::ReadArg(uint32_t& out) {
    if (!s_pArg || s_ArgBytes < 4) return 0;
    out = uint32_t(s_pArg[0]) | uint32_t(s_pArg[1]) << 8 | uint32_t(s_pArg[2]) << 16 |
          uint32_t(s_pArg[3]) << 24;
    s_pArg += 4;
    s_ArgBytes -= 4;
    return 1;
}

int ToolScript::ReadArg(int32_t& out) {
    uint32_t word;
    if (!ReadArg(word)) return 0;
    out = int32_t(word);
    return 1;
}

int ToolScript::ReadArg(float& out) {
    uint32_t word;
    if (!ReadArg(word)) return 0;
    // Copies the bit pattern, not the number: 0x3F800000 becomes 1.0.
    std::memcpy(&out, &word, 4);
    return 1;
}

// The handlers Init binds. The commands that change only the owner's drawn model go to the
// presentation, which reads their words.
struct ToolScriptHandlers {
    static int Nothing(uint32_t, const uint8_t*, uint32_t, WorldObject*) { return 0; }
    static int DrawnModel(uint32_t id, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
        return pOwner ? ToolScript::GetPresentation().ChangeOwnerModel(id, args, length, pOwner) : 0;
    }
};

int ToolScript::Init() {
    K_String path;
    path.SetToProgramDirectory();
    path.AddTrailingBackslash();
    path += "Kaidomar.dat";
    if (!Open(path)) return 0;
    RegisterHandlers();
    return 1;
}

// Must follow Open, since SetHandler ignores ids the table does not hold.
void ToolScript::RegisterHandlers() {
    for (uint32_t id : {4u, 10u, 16u, 20u, 22u, 24u, 26u, 28u, 35u, 36u, 37u, 44u, 45u, 48u,
                        49u, 51u, 53u})
        SetHandler(id, ToolScriptHandlers::Nothing);
    for (uint32_t id : {7u, 8u, 9u, 12u, 13u, 15u, 27u, 31u, 46u, 47u, 50u, 52u})
        SetHandler(id, ToolScriptHandlers::DrawnModel);
}
