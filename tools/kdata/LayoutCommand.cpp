// kdata layout: screen layouts (.ksr) as editable text and back, in LayoutWriter's text form
// (one stored value a line, records grouped by list). The dump reads with the engine's own
// reader and prints the first refusal (check and byte offset) when the file does not read; the
// build checks what it wrote with the same reader.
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
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            LayoutFile file;
            if (!LayoutWriter::FromSource(text, file, &error)) return 0;
            bytes = LayoutWriter::Build(file);
            return 1;
        },
        // The built layout is read back with the engine's reader before it is written.
        [](const std::vector<uint8_t>& bytes, K_RefusalReason& why) {
            LayoutFile check;
            return check.Read(bytes.data(), bytes.size(), &why);
        }};
    return RunKdataTextForm(form, argc, argv);
}
