#pragma once
// Row layouts of the interface and input tables of "Kaidomar.Dat": screen layouts, the command
// console's controls and tool-tips, cursors, hot keys and their groups, and script command
// names. Fields stand in stored order, which level scripts rely on; "Open" fields are carried
// exactly as read. Id fields hold -1 for none.
#include "database/DataTable.h"

#include <cstdint>

// Data_Screens: ids 0 to 140.
struct Data_Screens {
    int32_t m_Id;        // screen id
    K_String m_FileName; // screen layout, relative to the game folder

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("FileName", m_FileName);
    }
};

// Data_Controls: one row per command-console control, ids 0 to 895.
struct Data_Controls {
    int32_t m_Id; // console control id
    K_String m_Open2;
    int32_t m_Building; // Data_Buildings id the control places (build controls)
    // shown in the control's tool-tip
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Technique; // Data_Techniques id the control researches (research controls)
    int32_t m_Open7;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Building", m_Building);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Technique", m_Technique);
        v.Int32("Open7", m_Open7);
    }
};

// Data_ConsoleToolTips: ids 0 to 739.
struct Data_ConsoleToolTips {
    int32_t m_Id;   // tool-tip id
    int32_t m_Text; // id of the text in the interface text table

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Text", m_Text);
    }
};

// Data_Cursors: ids 0 to 59, every one present.
struct Data_Cursors {
    int32_t m_Id;        // cursor id
    K_String m_Image[4]; // image file in "\Interface\Cursors\" for cursor sets 1 to 4

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Strings("Image", m_Image);
    }
};

// Data_HotKeys: the 158 bindable commands of the key map, ids 0 to 157.
struct Data_HotKeys {
    int32_t m_Id;    // hot key id
    int32_t m_Open2; // compared by the key configuration screen
    // Data_HotKeyGroups id; equal bindings conflict unless both groups are non-zero and differ
    int32_t m_Group;
    int32_t m_Open4;      // shown by the key configuration screen
    int32_t m_KeyMapSlot; // slot of this hot key's binding in the key map (0 to 157)

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Group", m_Group);
        v.Int32("Open4", m_Open4);
        v.Int32("KeyMapSlot", m_KeyMapSlot);
    }
};

// Data_HotKeyGroups: ids 0 to 4.
struct Data_HotKeyGroups {
    int32_t m_Id;       // hot key group id
    int32_t m_NameText; // id of the group's name in the interface text table

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("NameText", m_NameText);
    }
};

// Data_ScriptCommands: ids 0 to 53; the tool-script command registry reads the names through the
// typed reader.
struct Data_ScriptCommands {
    int32_t m_Id;    // command id
    K_String m_Name; // command name
    K_String m_Open3;
    K_String m_Open4;
    K_String m_Open5;
    K_String m_Open6;
    K_String m_Open7;
    K_String m_Open8;
    K_String m_Open9;
    K_String m_Open10;
    K_String m_Open11;
    K_String m_Open12;
    K_String m_Open13;
    K_String m_Open14;
    K_String m_Open15;
    K_String m_Open16;
    K_String m_Open17;
    K_String m_Open18;
    K_String m_Open19;
    K_String m_Open20;
    K_String m_Open21;
    K_String m_Open22;
    K_String m_Open23;
    K_String m_Open24;
    K_String m_Open25;
    K_String m_Open26;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
        v.String("Open3", m_Open3);
        v.String("Open4", m_Open4);
        v.String("Open5", m_Open5);
        v.String("Open6", m_Open6);
        v.String("Open7", m_Open7);
        v.String("Open8", m_Open8);
        v.String("Open9", m_Open9);
        v.String("Open10", m_Open10);
        v.String("Open11", m_Open11);
        v.String("Open12", m_Open12);
        v.String("Open13", m_Open13);
        v.String("Open14", m_Open14);
        v.String("Open15", m_Open15);
        v.String("Open16", m_Open16);
        v.String("Open17", m_Open17);
        v.String("Open18", m_Open18);
        v.String("Open19", m_Open19);
        v.String("Open20", m_Open20);
        v.String("Open21", m_Open21);
        v.String("Open22", m_Open22);
        v.String("Open23", m_Open23);
        v.String("Open24", m_Open24);
        v.String("Open25", m_Open25);
        v.String("Open26", m_Open26);
    }
};

// Data_Buttons: ids 0 to 184; no game code reads its rows.
struct Data_Buttons {
    int32_t m_Id;
    int32_t m_Open2;
    int32_t m_Open3;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
    }
};

// Data_ControlScripts: ids 0 and 1; no game code reads its rows.
struct Data_ControlScripts {
    int32_t m_Id;
    K_String m_Open2;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
    }
};

// Data_GameTriggers: ids 0 to 4; no game code reads its rows.
struct Data_GameTriggers {
    int32_t m_Id;
    K_String m_Open2;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
    }
};
