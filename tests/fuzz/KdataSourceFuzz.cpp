// Arbitrary bytes as one of the data tool's readable sources, picked by the first byte: a screen
// layout, a UI image, one table of the game data (the second byte picks which of the demo's
// tables it replaces), a material, a UV animation, a TGA image or a particle system. What
// `kdata ... build` accepts must be what the game's reader accepts: a built layout or UI image
// reads, or the build names the source line at fault; a compiled data file loads; a material,
// UV animation, image or particle system the build keeps reads in the game's reader. An accepted
// source also prints as text that builds the same file. Anything may be refused with its line
// (or, for the last four, the game reader's check); nothing may read or write out of bounds,
// leak or hang.
#include "FuzzNullRasterizer.h"
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "formats/DatSource.h"
#include "formats/LayoutWriter.h"
#include "formats/UiImageWriter.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/TgaFile.h"
#include "effects/ParticleModule.h"
#include "effects/UvAnimCache.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "kdata/KdataCommands.h"
#include "screens/LayoutFile.h"
#include "screens/UiImage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kdata_source_fuzz {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A refusal of a source names its line.
void CheckLine(const std::string& error) {
    Check(error.compare(0, 5, "line ") == 0);
}

void Layout(const std::string& text) {
    LayoutFile file;
    LayoutSourceLines lines;
    std::string error;
    if (!LayoutWriter::FromSource(text, file, &error, &lines)) return CheckLine(error);
    std::vector<std::pair<uint64_t, int>> starts;
    const std::vector<uint8_t> bytes = LayoutWriter::Build(file, &lines, &starts);
    LayoutFile check;
    K_RefusalReason why;
    if (!check.Read(bytes.data(), bytes.size(), &why)) {
        // The build refuses it, naming the line of the value the reader stopped at.
        Check(why.m_Check && why.m_Offset >= 0 && uint64_t(why.m_Offset) <= bytes.size());
        return;
    }
    LayoutFile again;
    Check(LayoutWriter::FromSource(LayoutWriter::ToSource(check), again, &error) == 1);
    Check(LayoutWriter::Build(again) == bytes);
}

void Image(const std::string& text) {
    UiImageFile file;
    std::string error;
    if (!UiImageWriter::FromSource(text, file, &error)) return CheckLine(error);
    const std::vector<uint8_t> bytes = file.Write();
    UiImageFile check;
    K_RefusalReason why;
    Check(check.Read(bytes.data(), bytes.size(), &why) == 1); // what the tool builds, the game reads
    UiImageFile again;
    Check(UiImageWriter::FromSource(UiImageWriter::ToSource(check), again, &error) == 1);
    Check(again.Write() == bytes);
}

const std::vector<DatSourceTable>& DemoTables() {
    static const std::vector<DatSourceTable> s_Tables = [] {
        std::vector<DatSourceTable> tables;
        std::string error;
        if (!DatReadSourceFolder(KAIDOMAR_SOURCE_DIR "/content/demo/data", tables, &error)) std::abort();
        return tables;
    }();
    return s_Tables;
}

void Table(uint8_t pick, const std::string& text) {
    std::vector<DatSourceTable> tables = DemoTables();
    DatSourceTable& table = tables[pick % tables.size()];
    std::string error;
    if (!DatParseSource(text, table, &error)) return CheckLine(error);
    const std::string formatted = DatFormatSource(table);
    DatSourceTable again;
    again.name = table.name;
    Check(DatParseSource(formatted, again, &error));
    Check(DatFormatSource(again) == formatted);
    DatWriter writer;
    std::vector<std::string> warnings;
    if (!DatCompile(tables, writer, warnings, &error)) {
        Check(!error.empty());
        return;
    }
    static const FuzzScratchFile s_Built("kdatasourcefuzz");
    const std::vector<uint8_t> bytes = writer.Build();
    s_Built.Write(bytes.data(), bytes.size());
    DatLoader loader;
    Check(loader.Load(s_Built.EnginePath()) == 1); // what the tool compiles, the game loads
}

// The material reader looks up texture names on the rasterizer: the null device stands in.
// The game's own reading of what a build gave, for each of the text forms below.
bool GameReads(uint8_t form, const std::vector<uint8_t>& bytes) {
    K_RefusalReason why;
    switch (form) {
    case 0: {
        StartNullRasterizer();
        GetNullRasterDevice()->ClearLog();
        static const FuzzScratchFile s_Material("kdatasourcefuzz-mat");
        s_Material.Write(bytes.data(), bytes.size());
        K_Material material;
        return material.Load(s_Material.EnginePath()) == 1;
    }
    case 1: {
        UvAnimDesc desc;
        K_String texture;
        return desc.ReadFrom(bytes.data(), bytes.size(), texture, &why) == 1;
    }
    case 2: {
        TgaInfo info;
        std::vector<uint32_t> rgba;
        return TgaFile::Decode(bytes.data(), bytes.size(), info, rgba) == 1;
    }
    default: {
        ParticleFileContents contents;
        return ReadParticleFile(bytes.data(), bytes.size(), contents, &why) == 1;
    }
    }
}

void Asset(uint8_t form, const std::string& text) {
    const KdataTextForm* const kForms[] = {&KdataMatForm(), &KdataUvaForm(), &KdataTgaForm(),
                                           &KdataParticleForm()};
    const KdataTextForm& kdata = *kForms[form];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kdata.m_Build(text, bytes, error)) return CheckLine(error);
    K_RefusalReason why;
    if (kdata.m_Recheck && !kdata.m_Recheck(bytes, why)) {
        // The build refuses what the game's reader refuses, naming the check.
        Check(why.m_Check != nullptr);
        return;
    }
    Check(GameReads(form, bytes)); // what the tool builds, the game reads
    std::string dump;
    Check(kdata.m_Dump(bytes, dump, why) == 1);
    std::vector<uint8_t> again;
    Check(kdata.m_Build(dump, again, error) == 1);
    Check(again == bytes);
}

} // namespace kdata_source_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kdata_source_fuzz;
    if (size < 2 || size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 7) {
    case 0:
        Layout(text);
        break;
    case 1:
        Image(text);
        break;
    case 2:
        Table(data[1], text);
        break;
    default:
        Asset(uint8_t(data[0] % 7 - 3), text);
        break;
    }
    return 0;
}
