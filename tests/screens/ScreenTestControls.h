/*
 * Stands in for real control types so that a test can check what a screen does by reading text
 * lines and plain fields. A test fills a layout file with records from Record and TooltipRecord,
 * and TestTypes then supplies the control or element for each type asked for. Calls that matter
 * for order append a line to the one vector behind Log, while simple state changes only set
 * fields. The casts in TestTypes rely on its own Create having made the controls it is given.
 */
#pragma once
// Controls that record what the screen asks of them, control types made of them (types 1 and 2
// and a type-12 effect stand-in; 1 is button-like), a tooltip element that records too, and
// layouts built from them. Everything the controls and the screen's callbacks see goes to one
// call log, in order.
#include "formats/LayoutWriter.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenSprite.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace screen_test {

// Being a static of an inline function, the vector is one object for the whole test program.
// Nothing here empties it, so lines carry over to the next test until a test clears them.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> s_Log;
    return s_Log;
}

// A control whose narrow name is null gives an empty string, so its log line starts with a space.
inline std::string NameOf(const ScreenControl* control) {
    if (!control) return "null";
    const char* narrow = control->m_Name.GetNarrow();
    return narrow ? narrow : "";
}

class RecordingControl : public ScreenControl {
public:
    explicit RecordingControl(int32_t type) : m_Type(type) {}
    int32_t GetType() const override { return m_Type; }
    // Create builds type 11 but not 14, so a control of type 14 has to be constructed directly.
    bool Is3D() const override { return m_Type == 11 || m_Type == 14; }
    void UpdateLayout() override { Note("layout"); }
    void Update(uint32_t) override {
        Note("update");
        if (m_Sprite) QueueSprite(&m_Sprite->sprite);
    }
    // Position, highlight and alpha changes are not logged; a test reads them back from the
    // fields.
    void SetPosition(float x, float y) override {
        m_X = x;
        m_Y = y;
    }
    void HighlightOn() override { m_Flags |= kHighlighted; }
    void HighlightOff() override { m_Flags &= ~kHighlighted; }
    void SetAlpha(float alpha) override { m_Alpha = alpha; }
    void OnFocusGained() override { Note("gained"); }
    void OnFocusLost() override { Note("lost"); }
    bool IsClickable() const override { return m_Type == 1; }
    bool IsToggle() const override { return m_Toggle; }
    // Only logs: neither m_Toggle nor m_Pressed changes, so IsToggle and IsPressed answer as
    // before.
    void Toggle() override { Note("toggle"); }
    void Press() override {
        Note("press");
        m_Pressed = true;
    }
    void Release() override {
        Note("release");
        m_Pressed = false;
    }
    bool IsPressed() const override { return m_Pressed; }
    void ShowHoverLook() override { Note("hover on"); }
    void HideHoverLook() override { Note("hover off"); }
    void DrawFocus() override { Note("focus mark"); }
    void SetTextById(K_TextTable*) override { Note("texts"); }

    // A control named "Low" noting "update" logs "Low update". The name is read at the time of the
    // call.
    void Note(const char* what) const { Log().push_back(NameOf(this) + " " + what); }

    // A sprite the control queues when it is drawn, so that flushes show in the draw calls.
    struct OwnSprite {
        ScreenSprite sprite;
        UvAnimDesc desc;
    };
    // Not owned: whoever sets it must keep the sprite alive and at the same address while the
    // control may still queue it. While null, Update logs but queues nothing.
    OwnSprite* m_Sprite = nullptr;
    int32_t m_Type;
    K_String m_Target; // types 12 and 13: the model control followed
    float m_Alpha = 1.0f;
    bool m_Pressed = false;
    bool m_Toggle = false;
};

// Runs a shortened life without timing: Start sets state 1, the next Step moves it to 4, FadeOut
// sets 3, and the Step after that returns it to 0.
class RecordingElement : public ScreenElement {
public:
    void Start(ScreenControl* owner) override {
        Log().push_back("tooltip " + std::to_string(m_Id) + " start " + NameOf(owner));
        m_State = 1;
    }
    int Step(uint32_t) override {
        // Taken before the state moves on, so just the first step after Start answers 1; steps in
        // state 4, and the one that ends a fade, answer 0.
        const int shown = m_State == 1;
        if (m_State == 1) m_State = 4;
        if (m_State == 3) m_State = 0;
        return shown;
    }
    uint32_t GetState() const override { return m_State; }
    void FadeOut() override {
        Log().push_back("tooltip " + std::to_string(m_Id) + " fade out");
        m_State = 3;
    }
    uint32_t m_State = 0;
};

// Types 1, 2, 3, 5, 11, 12 and 13 are built; a step of the input handling is logged with its arguments and
// answers with the control's m_StepResult.
class TestTypes : public ScreenControlTypes {
public:
    // Each built type gets the same class and differs only by the stored number, as in IsClickable
    // and Is3D. Other types give null.
    ScreenControl* Create(int32_t type) override {
        for (int32_t built : {1, 2, 3, 5, 11, 12, 13})
            if (type == built) return new RecordingControl(type);
        return nullptr;
    }
    // Accepts the record without taking any value from it, so a test sets fields such as m_Target
    // itself.
    int ReadRecord(ScreenControl&, const LayoutRecord&, size_t, const ScreenLoadContext&) override {
        return 1;
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        static_cast<RecordingControl&>(control).Note(context.m_pTextTable ? "finish with table"
                                                                          : "finish");
    }
    // The step is logged as its enum number, followed by the value; the two floats and the
    // unsigned argument are left out. m_StepResult belongs to this object, so all controls give
    // the same answer until a test changes it.
    uint32_t Input(ScreenControl& control, ScreenInputStep step, float, float, uint32_t,
                   int32_t value) override {
        Log().push_back(NameOf(&control) + " step " + std::to_string(int(step)) + " " +
                        std::to_string(value));
        return m_StepResult;
    }
    // Points into the control itself, so the result is valid only as long as the control lives. It
    // is never null, even for types that follow nothing.
    const K_String* GetTargetName(ScreenControl& control) override {
        return &static_cast<RecordingControl&>(control).m_Target;
    }
    void Attach(ScreenControl& control, ScreenControl* target) override {
        Log().push_back(NameOf(&control) + " attach " + NameOf(target));
    }
    void StartEffect(ScreenControl& control, ParticleSystemPool& pool) override {
        // The pool shows up only as its capacity, so pools must differ in capacity to be told
        // apart in the log.
        Log().push_back(NameOf(&control) + " effect " + std::to_string(pool.GetCapacity()));
    }
    void StopEffect(ScreenControl& control) override { Log().push_back(NameOf(&control) + " stop"); }
    ScreenElement* CreateElement() override { return new RecordingElement(); }
    int ReadElement(ScreenElement& element, const LayoutRecord& record,
                    const ScreenLoadContext&) override {
        // Value 1 is where TooltipRecord puts the id. The cast makes a stored 0xFFFFFFFF an id of
        // -1.
        element.m_Id = int32_t(record.m_Values[1].m_Word);
        return 1;
    }
    uint32_t m_StepResult = 0;
};

// The list of a control type in the file's list order.
inline uint32_t ListOf(int32_t type) {
    for (uint32_t i = 0; i < LayoutFile::kListCount; ++i)
        if (LayoutFile::kListTypes[i] == type) return i;
    // An unlisted type also gives 0, which cannot be told from the type of list 0.
    return 0;
}

// Filled by position, so the field order matters: {"High", 0, 0, 1, 1, 2, 1} is layout id 2 on
// layer 1, with no tab or tooltip.
struct Place {
    const char* name;
    float x, y, w, h;
    uint32_t layoutId = 0;
    uint32_t layer = 0;
    int32_t tab = -1;
    int32_t tooltip = -1;
};

// A record of the list with every value zero or empty but the base record's place.
inline LayoutRecord Record(uint32_t list, const Place& place) {
    LayoutRecord record;
    // One value for each kind letter of the schema, so the fixed indexes used below exist and have
    // the right kind.
    for (char kind : LayoutFile::Schema(list)) {
        LayoutValue value;
        value.m_Kind = kind;
        record.m_Values.push_back(value);
    }
    // Tooltip records have another value order, so they must leave before the control values are
    // written.
    if (LayoutFile::kListTypes[list] == LayoutFile::kTooltipList) return record;
    auto f = [](float v) {
        LayoutValue value;
        value.m_Kind = 'f';
        // The word holds the float's bits, not its rounded value: 1.0f becomes 0x3F800000.
        std::memcpy(&value.m_Word, &v, 4);
        return value;
    };
    record.m_Values[0].m_Text = LayoutWriter::Wide(place.name);
    record.m_Values[1] = f(place.x);
    record.m_Values[2] = f(place.y);
    record.m_Values[4] = f(1.0f);
    record.m_Values[8] = f(place.w);
    record.m_Values[9] = f(place.h);
    record.m_Values[10].m_Word = place.layoutId;
    record.m_Values[11].m_Word = place.layer;
    // The default of -1 is stored as 0xFFFFFFFF.
    record.m_Values[15].m_Word = uint32_t(place.tooltip);
    record.m_Values[16].m_Word = uint32_t(place.tab);
    record.m_Values[17].m_Word = 1;
    return record;
}

inline LayoutRecord TooltipRecord(uint32_t storedId) {
    // The place is only a filler, since Record returns before using it for this list.
    LayoutRecord record = Record(ListOf(LayoutFile::kTooltipList), Place{"", 0, 0, 0, 0});
    record.m_Values[1].m_Word = storedId;
    return record;
}

} // namespace screen_test
