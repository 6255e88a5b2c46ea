// kdata uiimage: UI image files (.kui) as editable text and back, in UiImageWriter's text form.
// The dump reads with the engine's own reader and prints the first refusal (check and byte
// offset) when the file does not read.
#include "formats/UiImageWriter.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"
#include "screens/UiImage.h"

#include <string>
#include <vector>

const char* const kUiImageUsage =
    "  kdata uiimage dump FILE         a UI image (.kui) as text, or the first failed check\n"
    "                                  and its offset\n"
    "  kdata uiimage build SRC FILE    a UI image from text in the dump's form\n";

int RunUiImageCommand(int argc, char** argv) {
    const KdataTextForm form{
        "uiimage", kUiImageUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            UiImageFile file;
            if (!file.Read(bytes.data(), bytes.size(), &why)) return 0;
            text = UiImageWriter::ToSource(file);
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            UiImageFile file;
            if (!UiImageWriter::FromSource(text, file, &error)) return 0;
            bytes = file.Write();
            return 1;
        },
        nullptr};
    return RunKdataTextForm(form, argc, argv);
}
