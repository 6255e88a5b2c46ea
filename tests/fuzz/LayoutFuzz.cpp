// Arbitrary bytes read as a screen layout and loaded into a screen on the null rasterizer, with
// the built control types and tooltip elements and plain controls standing in for the others,
// then driven by frames of pointer, key and character input taken from the same bytes. Anything
// may be refused, but nothing may read or write out of bounds, leak or hang; a refusal names its
// check and an offset inside the input, and a layout that is read writes back to exactly its
// bytes.
#include "formats/LayoutWriter.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Refusal.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControlSet.h"
#include "screens/LayoutFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace layout_fuzz {

class PlainControl : public ScreenControl {
public:
    explicit PlainControl(int32_t type) : m_Type(type) {}
    int32_t GetType() const override { return m_Type; }
    bool Is3D() const override { return m_Type == 11 || m_Type == 14; }
    int32_t m_Type;
};

// Every type is built (a plain control where the engine has none yet); the 3-D label and the
// effect control follow the model control their record names.
class PlainTypes : public ScreenControlSet {
public:
    ScreenControl* Create(int32_t type) override {
        ScreenControl* control = ScreenControlSet::Create(type);
        return control ? control : new PlainControl(type);
    }
    int ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                   const ScreenLoadContext& context) override {
        if (dynamic_cast<PlainControl*>(&control)) return 1;
        return ScreenControlSet::ReadRecord(control, record, at, context);
    }
    ScreenElement* CreateElement() override { return new ScreenElement(); }
    int ReadElement(ScreenElement& element, const LayoutRecord& record,
                    const ScreenLoadContext&) override {
        element.m_Id = int32_t(record.m_Values[1].m_Word);
        return 1;
    }
    const K_String* GetTargetName(ScreenControl& control) override { return &control.m_Name; }
};

void Start() {
    static bool s_Started = false;
    if (s_Started) return;
    s_Started = true;
    DisplayModeSettings settings{};
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    Rasterizer::Init(0, &settings, nullptr);
    static PlainTypes s_Types;
    SetScreenControlTypes(&s_Types);
}

} // namespace layout_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    layout_fuzz::Start();
    LayoutFile file;
    K_RefusalReason why;
    if (file.Read(data, size, &why)) {
        for (uint32_t list = 0; list < LayoutFile::kListCount; ++list)
            for (const LayoutRecord& record : file.m_Lists[list])
                if (record.m_Values.size() != LayoutFile::Schema(list).size()) std::abort();
        const std::vector<uint8_t> rebuilt = LayoutWriter::Build(file);
        if (rebuilt.size() != size || (size && std::memcmp(rebuilt.data(), data, size))) std::abort();
        K_Screen screen;
        K_String path;
        path.SetWide(u"Fuzz.ksr");
        // Every type is built and the reader checked each record's kinds.
        if (!screen.Load(data, size, path)) std::abort();
        screen.ShowAllControls();
        screen.EnableAllControls();
        screen.CheckResolution();
        screen.Update(100, 0);
        screen.OnTab(0);
        screen.OnLeftDown(0.5f, 0.5f, 0);
        screen.OnLeftUp(0.5f, 0.5f, 0);
        screen.TrackMouseAt(0.25f, 0.25f, 0);
        screen.Update(200, 1);
        // Frames of input: each byte picks an event, the next two a point.
        for (size_t i = 0; i + 2 < size && i < 96; i += 3) {
            const float x = float(data[i + 1]) / 200.0f - 0.1f, y = float(data[i + 2]) / 200.0f - 0.1f;
            const uint32_t mods = data[i + 1] & 0x0F;
            switch (data[i] % 20) {
            case 0: screen.OnLeftDown(x, y, 0); break;
            case 1: screen.OnLeftUp(x, y, 0); break;
            case 2: screen.OnMouseMove(x, y, 0); break;
            case 3: screen.OnWheel(int32_t(data[i + 1] % 5) - 2); break;
            case 4: screen.OnUp(0); break;
            case 5: screen.OnDown(0); break;
            case 6: screen.OnLeft(0); break;
            case 7: screen.OnRight(0); break;
            case 8: screen.OnLeftDoubleClick(x, y, 0); break;
            case 9: screen.OnEnterDown(0); screen.OnEnterUp(); break;
            case 10: screen.OnTab(data[i + 1] & 1); break;
            case 11: screen.OnCharacter(uint16_t(data[i + 1] | (data[i + 2] << 8))); break;
            case 12: screen.OnBackspace(mods); break;
            case 13: screen.OnDelete(mods); break;
            case 14: screen.OnHome(mods); break;
            case 15: screen.OnEnd(mods); break;
            case 16: screen.OnLeft(mods); break;
            case 17: screen.OnRight(mods); break;
            case 18: screen.OnSelectAll(); screen.OnCut(); screen.OnPaste(); break;
            default: screen.Update(300 + uint32_t(i) * 16, 0); break;
            }
        }
        screen.Update(5000, 0);
    } else if (!why.m_Check || why.m_Offset < 0 || uint64_t(why.m_Offset) > size) {
        std::abort();
    }
    return 0;
}
