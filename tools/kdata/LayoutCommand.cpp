// kdata layout: screen layouts (.ksr) as editable text and back, in LayoutWriter's text form
// (one stored value a line, records grouped by list). The dump reads with the engine's own
// reader and prints the first refusal (check and byte offset) when the file does not read; the
// build checks what it wrote with the same reader and names the text's line a refusal comes from.
#include "formats/LayoutWriter.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"
#include "screens/LayoutFile.h"

#include <string>
#include <vector>

const char* const kLayoutUsage =
    "  kdata layout dump FILE          a screen layout (.ksr) as text, or the first failed\n"
    "                                  check and its offset\n"
    "  kdata layout build SRC FILE     a screen layout from text in the dump's form\n";

int RunLayoutCommand(int argc, char** argv) {
    const KdataTextForm form{
        "layout", kLayoutUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            LayoutFile file;
            if (!file.Read(bytes.data(), bytes.size(), &why)) return 0;
            text = LayoutWriter::ToSource(file);
            return 1;
        },
        // The built layout is read back with the engine's reader before it is written; what the
        // reader refuses is named by the text's line that gave the value.
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            LayoutFile file;
            LayoutSourceLines lines;
            if (!LayoutWriter::FromSource(text, file, &error, &lines)) return 0;
            std::vector<std::pair<uint64_t, int>> starts;
            bytes = LayoutWriter::Build(file, &lines, &starts);
            LayoutFile check;
            K_RefusalReason why;
            if (check.Read(bytes.data(), bytes.size(), &why)) return 1;
            const int line =
                LayoutWriter::LineAt(starts, uint64_t(why.m_Offset < 0 ? 0 : why.m_Offset));
            error = (line ? "line " + std::to_string(line) + ": " : std::string("the text: ")) +
                    (why.m_Check ? why.m_Check : "the game's reader refuses it");
            return 0;
        },
        nullptr};
    return RunKdataTextForm(form, argc, argv);
}
