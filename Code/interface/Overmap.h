#pragma once
// The campaign map between missions: a screen of province models on the interface's overmap
// layer that the level script colours by owner, enables, highlights and labels, and on which
// the player picks the next province. One global object, main thread only; the script commands
// reach it through the frame's presentation answers.
#include "k_standard/K_Color.h"
#include "screens/ScreenManager.h"

#include <cstdint>

class K_Screen;
class ScreenControl;

class Overmap {
public:
    static constexpr int32_t kProvinceCount = 47; // one per Data_Provinces row, ids 0..46
    static constexpr int32_t kClanCount = 5;      // owners index the colour tables
    static constexpr int32_t kTypeCount = 5;
    static constexpr int32_t kTooltipLabel = 1;
    static constexpr uint32_t kDefaultTooltipText = 1000;
    static constexpr uint32_t kFirstProvinceControl = 666; // 666..683: provinces 0..17
    static constexpr uint32_t kLastProvinceControl = 683;

    struct Province {
        int32_t m_Owner = 0;
        int32_t m_ControlId = -1;
        int32_t m_bEnabled = 0;
        int32_t m_Tooltip = -1;
    };
    // The colours last put on a province's model: the whole model, then its first part.
    struct Look {
        K_Color m_Whole;
        K_Color m_FirstPart;
    };

    Overmap();
    ~Overmap();
    Overmap(const Overmap&) = delete;
    Overmap& operator=(const Overmap&) = delete;

    // Loads the layout of the type (Data_Screens 84, 85, 86, 140, 139) and shows it on the
    // overmap layer; 0 when the type is outside 0..4 or its layout does not load (then nothing
    // changes).
    int Enter(int32_t type);
    void Exit(); // nothing unless entered
    int IsEntered() const { return m_Screen != nullptr; }
    int32_t GetType() const { return m_Type; }
    K_Screen* GetScreen() const;

    void ResetProvinces();
    void UpdateProvinces();
    // Province calls take ids 0..46 and return 0 (changing nothing) for any other; owners
    // must index the colour tables (0..4).
    int UpdateProvince(int32_t province);
    int HighlightProvince(int32_t province);
    int UnhighlightProvince(int32_t province);
    int SetProvinceOwner(int32_t province, int32_t owner);
    int32_t GetProvinceOwner(int32_t province) const;  // -1 for a bad id
    int SetProvinceTooltip(int32_t province, int32_t text);
    int32_t GetProvinceTooltip(int32_t province) const; // -1 for a bad id
    int EnableProvince(int32_t province);
    int DisableProvince(int32_t province);
    int IsProvinceEnabled(int32_t province) const;      // 0 for a bad id
    void SetAllProvincesEnabled(int on);
    const Province* GetProvince(int32_t province) const;
    const Look* GetLook(int32_t province) const;

    // Colours: clans 0..4; 0 for any other clan (the out colour is left alone).
    int SetClanColor(int32_t clan, const K_Color& colour);
    int SetClanHighlightColor(int32_t clan, const K_Color& colour);
    int GetClanColor(int32_t clan, K_Color& out) const;
    int GetClanHighlightColor(int32_t clan, K_Color& out) const;
    void SetHighlightColorMain(const K_Color& colour) { m_HighlightMain = colour; }
    void SetHighlightColorBorder(const K_Color& colour) { m_HighlightBorder = colour; }
    void GetHighlightColorMain(K_Color& out) const { out = m_HighlightMain; }
    void GetHighlightColorBorder(K_Color& out) const { out = m_HighlightBorder; }

    // The script's selection: hover texts on and clicks counted until the overmap is left.
    void StartSelection();
    int IsSelectionStarted() const { return m_bSelectionStarted; }
    int IsSelectionMade() const { return m_bSelectionMade; }
    int32_t GetSelection() const { return m_Selection; }
    int AreTooltipsOn() const { return m_bTooltipsOn; }

    // The screen's callbacks (also called directly by tests).
    void OnControlClicked(ScreenControl* pControl);
    void OnFrame();
    // The province a layout id stands for on a map of the type; -1 for none.
    static int32_t ProvinceOfControl(int32_t type, uint32_t layoutId);

private:
    void SetColorsOfType(int32_t type);
    void Paint(int32_t province, const K_Color& whole, const K_Color& firstPart);
    ScreenControl* ControlOf(int32_t province) const;
    void ShowTooltipText(uint32_t textId);

    ScreenHandle m_Screen = nullptr;
    int32_t m_Type = 0;
    K_Color m_ClanColors[kClanCount];
    K_Color m_ClanHighlightColors[kClanCount];
    K_Color m_HighlightMain;
    K_Color m_HighlightBorder;
    int32_t m_bSelectionMade = 0;
    int32_t m_Selection = 0;
    int32_t m_bTooltipsOn = 0;
    int32_t m_bSelectionStarted = 0;
    Province m_Provinces[kProvinceCount];
    Look m_Looks[kProvinceCount];
};

extern Overmap& gOvermap;

namespace overmap_globals {
void BuildOvermap();
void DestroyOvermap();
} // namespace overmap_globals
