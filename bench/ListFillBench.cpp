// Filling a list box with 2,000 items, in normal and in text mode, item by item and as one
// batch, against building the same 2,000 interface texts alone, on the null rasterizer. The list
// measures each item without laying out its glyphs and lays out texts only for the rows in view;
// an add goes on from the last layout (the bars decided again, the rows in view kept), so both
// fills grow with the count, not its square. Printed: the ratio of each fill to the texts alone.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "formats/FontWriter.h"
#include "screens/K_Font.h"
#include "screens/ScreenListBox.h"
#include "screens/UiText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kItems = 2000;

K_String EnginePath(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    K_String out;
    out.SetNarrow(text.c_str());
    return out;
}

// Printable ASCII at 12 pixels, 7 wide (the space 4).
struct Setup {
    std::filesystem::path folder;
    FontSetHandle font = nullptr;
    std::vector<K_String> texts;
    Setup() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        if (Rasterizer::Init(0, &settings, nullptr) < 0) std::abort();
        FontSourceFont f;
        f.pixelHeight = 12;
        f.glyphTextureHeight = 12.0f / 256.0f;
        f.pageNames.push_back(FontWriter::StoredName("Bench_0.tga"));
        for (uint16_t c = 0x20; c < 0x7F; ++c) {
            const float width = c == 0x20 ? 4.0f : 7.0f;
            f.glyphs.push_back({0, c, width, width / 256.0f, 0.0f, 0.0f});
        }
        FontSource set;
        set.letterSpacing = 0.0025f;
        set.lineSpacing = 0.01f;
        set.fonts.push_back(f);
        folder = std::filesystem::temp_directory_path() /
                 ("ListFillBench." +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bytes = FontWriter::Build(set);
        std::ofstream(folder / "Bench.kfr", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        font = LoadFontSet(EnginePath(folder / "Bench.kfr"));
        if (!font) std::abort();
        for (uint32_t i = 0; i < kItems; ++i) {
            K_String text;
            text.Format("Item %u: rice and water for the granary", i);
            texts.push_back(text);
        }
    }
    ~Setup() {
        ClearFontSets();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Setup& TheSetup() {
    static Setup s_Setup;
    return s_Setup;
}

void Fill(uint32_t textMode, int batch = 0) {
    Setup& s = TheSetup();
    ScreenListBox list;
    list.m_FontSet = s.font;
    list.m_TextMode = textMode;
    list.m_RowHeight = 0.03f;
    list.SetPosition(0.1f, 0.1f);
    list.SetSize(0.4f, 0.6f);
    if (batch) list.AddItems(s.texts);
    else
        for (const K_String& text : s.texts) list.AddItem(text);
    benchmark::DoNotOptimize(list.GetRowCount());
}

// The same texts as the list makes them, each once.
void TextsAlone() {
    Setup& s = TheSetup();
    std::vector<UiText> texts;
    texts.reserve(kItems);
    for (const K_String& text : s.texts) {
        UiText t;
        t.m_FontSet = s.font;
        t.SetHeight(0.03f);
        t.SetText(text);
        texts.push_back(t);
    }
    benchmark::DoNotOptimize(texts.back().m_Width);
}

void BM_FillNormal(benchmark::State& state) {
    for (auto _ : state) Fill(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
void BM_FillTextMode(benchmark::State& state) {
    for (auto _ : state) Fill(1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
void BM_FillBatch(benchmark::State& state) {
    for (auto _ : state) Fill(0, 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
void BM_TextsAlone(benchmark::State& state) {
    for (auto _ : state) TextsAlone();
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}

BENCHMARK(BM_FillNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTextMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextsAlone)->Unit(benchmark::kMillisecond);

template <typename Body> double Seconds(int n, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double alone = Seconds(5, TextsAlone);
    const double normal = Seconds(2, [] { Fill(0); });
    const double textMode = Seconds(2, [] { Fill(1); });
    const double batch = Seconds(5, [] { Fill(0, 1); });
    std::printf("2,000 items: normal fill %.1f ms, text-mode fill %.1f ms, one batch %.1f ms, texts alone %.1f ms\n",
                normal * 1e3, textMode * 1e3, batch * 1e3, alone * 1e3);
    std::printf("fill / texts alone: normal %.1f, text mode %.1f, batch %.1f\n", normal / alone,
                textMode / alone, batch / alone);
    benchmark::Shutdown();
    return 0;
}
