// The demo screen with a 1,000-item list box scrolling a row a frame and the button's tooltip
// fading in and out, updated and drawn every frame at 1024 x 768 on Mesa, against the same
// sprite and glyph quads sent straight to the rasterizer in the same run: every engine frame is
// captured at the rasterizer's draw slot (materials, blending, vertices, indices) and replayed
// on its own right after, so both sides draw exactly the same quads. Printed: the ratio of the
// frame times (goal under 1.5).
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/RasterTypes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/FontWriter.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenSprite.h"
#include "screens/ScreenTooltip.h"
#include "support/FlatControlSet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using flat_control_set::FlatControlSet;

constexpr uint32_t kResolutionIndex = 14; // 1024 x 768
constexpr uint32_t kItems = 1000;
// The screen's clock moves by this much per frame whatever the real frame time, so the tooltip
// fades over the same frames on a slow and a fast machine.
constexpr uint32_t kFrameMs = 16;

// The engine's paths use backslashes: "/tmp/a.ksr" becomes "\tmp\a.ksr".
K_String EnginePath(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    K_String out;
    out.SetNarrow(text.c_str());
    return out;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               std::streamsize(bytes.size()));
}

// One draw as the rasterizer received it, with the state it was drawn in.
struct CapturedDraw {
    size_t material; // index into the frame's materials, or npos for reset stages
    int blend;
    uint32_t source, destination;
    uint32_t fvf, vertexCount;
    // Own copies, not the caller's pointers, so that the draw can be sent again after the engine's
    // frame is over.
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
// The fields from material to destination are the running state: the hooks below update them, and
// CaptureDraw stamps them on each draw. Draws name their material by index because the vector
// moves its elements as it grows.
struct Capture {
    std::vector<K_Material> materials;
    std::vector<CapturedDraw> draws;
    size_t material = size_t(-1);
    int blend = 0;
    uint32_t source = 0, destination = 0;
    RasterizerSlots original;
};
// The table's slots are plain functions with no context argument, so the hooks find their capture
// here. It is set only while Pair runs an engine frame, and the hooks use it without a test.
Capture* g_pCapture = nullptr;

// Stores a copy on every call, even for a material applied before, so later changes to the
// caller's object do not reach the replay. The call is then passed on and the frame is really
// drawn.
RasterResult CaptureApply(K_Material* material) {
    g_pCapture->materials.push_back(*material);
    g_pCapture->material = g_pCapture->materials.size() - 1;
    return g_pCapture->original.ApplyMaterial(material);
}
void CaptureReset() {
    // The all-ones index marks draws made with no material; Replay resets the stages for them.
    g_pCapture->material = size_t(-1);
    g_pCapture->original.ResetTextureStages();
}
int CaptureBlend(int enable, uint32_t source, uint32_t destination) {
    g_pCapture->blend = enable;
    g_pCapture->source = source;
    g_pCapture->destination = destination;
    return g_pCapture->original.SetAlphaBlend(enable, source, destination);
}
RasterResult CaptureDraw(const void* vertices, uint32_t vertexCount, uint32_t fvf, const uint16_t* indices,
                         uint32_t indexCount) {
    Capture& c = *g_pCapture;
    CapturedDraw draw{c.material, c.blend, c.source, c.destination, fvf, vertexCount, {}, {}};
    // The byte count assumes ScreenQuadVertex and does not look at fvf. A draw with another vertex
    // layout would be copied at the wrong length.
    const size_t bytes = size_t(vertexCount) * sizeof(ScreenQuadVertex);
    draw.vertices.resize(bytes);
    std::memcpy(draw.vertices.data(), vertices, bytes);
    draw.indices.assign(indices, indices + indexCount);
    c.draws.push_back(std::move(draw));
    return c.original.DrawIndexedTriangleList(vertices, vertexCount, fvf, indices, indexCount);
}

struct DemoScene {
    std::filesystem::path folder;
    RasterDevice* device = nullptr;
    FlatControlSet types;
    ScreenControlTypes* previousTypes = nullptr;
    ScreenHandle handle = nullptr;
    K_Screen* screen = nullptr;
    ScreenListBox* list = nullptr;
    ScreenButton* button = nullptr;
    ScreenTooltip* tip = nullptr;
    uint32_t time = 1000, frame = 0;
    uint32_t scrolled = 0, tipShown = 0; // frames the view moved, frames the tooltip was up
    int ready = 0;

    // Any step that fails returns early and leaves ready at 0. The object still counts as
    // constructed, so the destructor runs and undoes what was done.
    DemoScene() {
        // The clock's count in the name keeps the folders of separate runs apart.
        folder = std::filesystem::temp_directory_path() /
                 ("DemoScreenBench." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        const std::string kdata = KDATA_PATH, demo = KAIDOMAR_DEMO_INTERFACE_DIR;
        // The data tool builds the layout and the text table from their sources, and a nonzero
        // exit status from either ends the set-up.
        if (std::system((kdata + " layout build " + demo + "/DemoScreen.ksr.src " + (folder / "DemoScreen.ksr").string()).c_str()) != 0 ||
            std::system((kdata + " text build " + demo + "/DemoScreen.ktE.txt " + (folder / "DemoScreen.ktE").string() + " >/dev/null").c_str()) != 0)
            return;
        TgaImage page;
        page.width = page.height = 256;
        page.descriptor = 0x08;
        // The page is solid white, so glyphs come out as filled blocks; the bench needs their
        // quads, not readable letters.
        page.rgba.assign(256 * 256, 0xFFFFFFFFu);
        WriteBytes(folder / "Blocks_0.tga", TgaWriter::Build(page));
        FontSourceFont font;
        font.pixelHeight = 12;
        // Texture sizes are shares of the 256-pixel page: 12 / 256 = 0.046875, and a 6-pixel glyph
        // is 0.0234375 wide.
        font.glyphTextureHeight = 12.0f / 256.0f;
        font.pageNames.push_back(FontWriter::StoredName("Blocks_0.tga"));
        // Covers 0x20 to 0x7E, 95 glyphs, with the space narrower than the rest.
        for (uint16_t c = 0x20; c < 0x7F; ++c) {
            const float width = c == 0x20 ? 4.0f : 6.0f;
            font.glyphs.push_back({0, c, width, width / 256.0f, 0.0f, 0.0f});
        }
        FontSource set;
        set.letterSpacing = 0.0025f;
        set.lineSpacing = 0.01f;
        set.fonts.push_back(font);
        WriteBytes(folder / "DejaVuSans.kfr", FontWriter::Build(set));

        DisplayModeSettings settings;
        settings.resolutionIndex = kResolutionIndex;
        settings.colorDepth = 32;
        device = CreateGlRasterDevice();
        SetRasterDevice(device);
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            std::fprintf(stderr, "no OpenGL device: %s\n", GetGlRasterDeviceError(device));
            return;
        }
        // Joining an empty name leaves a separator at the end, so the engine gets "\tmp\name\", a
        // folder prefix. The font files are already written by then.
        if (!InitUi(EnginePath(folder / ""))) return;
        K_SetTextTableLanguage(u'E');
        // Set before LoadScreen so that the flat controls are in place when the screen is loaded;
        // the former set is kept for the destructor.
        previousTypes = SetScreenControlTypes(&types);
        handle = LoadScreen(EnginePath(folder / "DemoScreen.ksr"));
        if (!handle) return;
        screen = GetScreen(handle);
        // The numbers have to match the demo layout. The casts give null for a control that is
        // absent or of another type, and the test below then stops the set-up.
        list = dynamic_cast<ScreenListBox*>(screen->FindControl(104));
        button = dynamic_cast<ScreenButton*>(screen->FindControl(101));
        tip = dynamic_cast<ScreenTooltip*>(screen->FindElement(0));
        if (!list || !button || !tip) return;
        for (uint32_t i = 0; i < kItems; ++i) {
            K_String text;
            text.Format("Item %u: rice and water", i);
            list->AddItem(text);
        }
        screen->ShowAllControls();
        screen->EnableAllControls();
        ready = 1;
    }
    ~DemoScene() {
        // Taken down in the reverse of the set-up: the screen first, the device last, once the
        // rasterizer has let go of it. The tests cover a constructor that returned early.
        if (handle) ReleaseScreen(handle);
        if (previousTypes) SetScreenControlTypes(previousTypes);
        ClearFontSets();
        ShutdownUi();
        Rasterizer::Shutdown();
        SetRasterDevice(nullptr);
        if (device) DestroyGlRasterDevice(device);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // Both sides start with the same clear, so its cost is in both times.
    void Begin() {
        const K_Color clear(0xFF101018u);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.BeginScene();
    }
    void End() {
        RasterizerFuncTable.EndScene();
        uint32_t pixel = 0;
        // Without this wait, work still pending from the engine's frame could run on into the time
        // of the replay that follows.
        device->ReadBackBuffer({0, 0, 1, 1}, &pixel); // waits for the frame
        benchmark::DoNotOptimize(pixel);
    }
    // A row further down the list each frame (back to the top at the end); the pointer rests on
    // the button for 50 frames (the tooltip waits half a second, then fades in) and leaves it
    // for 20 (it fades out).
    void EngineFrame() {
        time += kFrameMs;
        ++frame;
        // The row height cancels out: one row over 1000 rows is a step of 0.001 of the bar. With a
        // zero row height the step is 0 and the division is skipped.
        const float range = float(kItems) * list->m_RowHeight;
        const float step = range > 0.0f ? list->m_RowHeight / range : 0.0f;
        float p = list->m_VerticalBar.GetPosition() + step;
        if (p > 1.0f) p = 0.0f;
        list->m_VerticalBar.SetPosition(p);
        // Compared after UpdateView to count the frames in which the list really moved; the report
        // prints it as proof that the scrolling took place.
        const uint32_t firstRow = list->m_FirstVisibleRow;
        list->UpdateView();
        if (list->m_FirstVisibleRow != firstRow) ++scrolled;
        // At 16 ms a frame, 50 frames are 800 ms: about 31 go by in the tooltip's half-second wait
        // and the rest show the fade in. The other 20 frames give 320 ms for the fade out.
        if (frame % 70 < 50)
            screen->TrackMouseAt(button->m_X + button->m_Width / 2.0f, button->m_Y + button->m_Height / 2.0f, 0);
        else
            screen->TrackMouseAt(0.99f, 0.99f, 0);
        Begin();
        screen->Update(time, 0);
        DrawSprites();
        DrawTextQuads();
        End();
        if (tip->IsVisible()) ++tipShown;
    }
    // Must run with the original slots back in the table. With the hooks still in, each draw would
    // be appended to the list this loop is walking.
    void Replay(const Capture& capture) {
        Begin();
        const RasterizerSlots& table = RasterizerFuncTable;
        for (const CapturedDraw& draw : capture.draws) {
            // Blending and material are sent for every draw, changed or not, so no draw depends on
            // the one before it.
            table.SetAlphaBlend(draw.blend, draw.source, draw.destination);
            if (draw.material == size_t(-1)) {
                if (table.ResetTextureStages) table.ResetTextureStages();
            } else
                table.ApplyMaterial(const_cast<K_Material*>(&capture.materials[draw.material]));
            table.DrawIndexedTriangleList(draw.vertices.data(), draw.vertexCount, draw.fvf, draw.indices.data(),
                                          uint32_t(draw.indices.size()));
        }
        End();
    }
    // One engine frame captured, then drawn again directly: the seconds of each.
    void Pair(Capture& capture, double& engine, double& direct) {
        capture.materials.clear();
        capture.draws.clear();
        capture.material = size_t(-1);
        // A copy of the whole table, taken before any slot is replaced; the hooks call through it,
        // and it is put back in one assignment after the frame.
        capture.original = RasterizerFuncTable;
        g_pCapture = &capture;
        RasterizerFuncTable.ApplyMaterial = CaptureApply;
        // This slot may be empty. It is hooked only when filled, since CaptureReset calls the
        // original without a test.
        if (capture.original.ResetTextureStages) RasterizerFuncTable.ResetTextureStages = CaptureReset;
        RasterizerFuncTable.SetAlphaBlend = CaptureBlend;
        RasterizerFuncTable.DrawIndexedTriangleList = CaptureDraw;
        auto start = std::chrono::steady_clock::now();
        EngineFrame();
        // The engine's time includes the copies made by the hooks, so the ratio leans slightly
        // against the engine.
        engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        RasterizerFuncTable = capture.original;
        g_pCapture = nullptr;
        start = std::chrono::steady_clock::now();
        Replay(capture);
        direct += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void Frames(benchmark::State& state) {
    // Built before the timed loop, so loading is not measured.
    DemoScene scene;
    if (!scene.ready) {
        state.SkipWithError("the demo screen did not load");
        return;
    }
    Capture capture;
    double engine = 0.0, direct = 0.0;
    for (auto _ : state) scene.Pair(capture, engine, direct);
    const double frames = double(state.iterations());
    // The sums are in seconds: 0.8 s over 200 frames gives 4 ms a frame.
    state.counters["engine_ms"] = 1000.0 * engine / frames;
    state.counters["direct_ms"] = 1000.0 * direct / frames;
    state.counters["draws"] = double(capture.draws.size());
    std::printf("demo screen, %u-item list scrolling, tooltip fading, %u frames at 1024 x 768: engine %.2f ms, "
                "same quads direct %.2f ms a frame, engine / direct %.2f (goal < 1.5); %zu draws in the last frame, "
                "the view moved in %u frames, the tooltip up in %u\n",
                kItems, uint32_t(frames), 1000.0 * engine / frames, 1000.0 * direct / frames,
                direct > 0.0 ? engine / direct : 0.0, capture.draws.size(), scene.scrolled, scene.tipShown);
}

} // namespace

int main(int argc, char** argv) {
    // The fixed count gives 200 frames, nearly three of the 70-frame tooltip rounds. Real time is
    // used so that waiting for the rasterizer counts, which the main thread's processor time could
    // miss.
    benchmark::RegisterBenchmark("DemoScreen/engine and direct", Frames)
        ->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
