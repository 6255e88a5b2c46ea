#pragma once
// The scripts part of a saved game as plain fields, read and written without any script library:
// the level script's name, the campaign globals (with the expansion flag and layout version),
// the queued Event calls, one block per script interface, the named objects, the map and camera
// waypoints and, in an expansion game, the countdown. The reader walks the layout the game's
// loader reads, with the same checks and refusal texts, so a part the tool takes is one the game
// takes. The markers ("GOOD" and a number) count up from the part's first one.
//
// The reader takes the event records' word counts from the script library (ScriptEvent), which a
// program using it links.
//
// Strings keep their stored bytes (the size-and-text form K_String reads and writes): a string
// from text is stored as K_String writes it, one read from a file as the file held it.
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

class K_File;

struct ScriptSavedString {
    K_String m_Text;
    std::vector<uint8_t> m_Stored; // empty: as K_String::Write writes m_Text
};

struct ScriptSavedCall {
    uint32_t m_Script, m_Code, m_A, m_B; // the script's load position, the event code, its values
};

struct ScriptSavedWaypoint {
    float m_X, m_Y;
};

struct ScriptSavedVector {
    float m_X, m_Y, m_Z;
};

struct ScriptSavedEvent {
    uint32_t m_Kind;
    std::vector<uint32_t> m_Words; // the record's stored values, whole words
};

struct ScriptSavedInterface {
    uint32_t m_Paused = 0;
    std::vector<uint32_t> m_Globals;
    uint32_t m_Status = 0;
    uint32_t m_Parameters[10] = {};
    std::vector<ScriptSavedWaypoint> m_Waypoints;
    std::vector<ScriptSavedVector> m_Vectors;
    std::vector<ScriptSavedEvent> m_Events;
};

struct ScriptSavedObject {
    uint32_t m_Handle;
    ScriptSavedString m_Name;
};

struct ScriptSavedMapWaypoint {
    float m_Position[3];
    ScriptSavedString m_Name;
};

struct ScriptSavedCameraWaypoint {
    float m_Position[3];
    float m_Target[3];
    ScriptSavedString m_Name;
};

struct ScriptSavedPart {
    static constexpr uint32_t kCampaignGlobalCount = 20;
    static constexpr uint32_t kExpansionFlag = 0x80000000u;
    static constexpr uint32_t kLayoutVersion = 100;
    static constexpr uint32_t kMaxScriptGlobals = 256;

    ScriptSavedString m_Name;
    int m_Expansion = 0;
    uint32_t m_CampaignGlobals[kCampaignGlobalCount] = {};
    uint32_t m_CampaignSnapshot[kCampaignGlobalCount] = {};
    std::vector<ScriptSavedCall> m_Calls;
    std::vector<ScriptSavedInterface> m_Scripts;
    uint8_t m_FirstMarker = 0; // the number of the part's first marker
    std::vector<ScriptSavedObject> m_Objects;
    std::vector<ScriptSavedMapWaypoint> m_MapWaypoints;
    std::vector<ScriptSavedCameraWaypoint> m_CameraWaypoints;
    uint32_t m_CountdownStart = 0, m_CountdownLength = 0, m_CountdownState = 0;
    ScriptSavedString m_CountdownText;
};

// From the file's position to its end: 1, or 0 with a refusal line (the file, the check, the
// offset) and the part left half filled. Bytes after the part are refused.
int ReadScriptSavedPart(K_File& file, ScriptSavedPart& part);
// The part inside a whole saved game, from the file's position: its first marker carries the
// file's counter, which goes up by the markers read; the bytes after it are the next part's.
int ReadScriptSavedPartInFile(K_File& file, ScriptSavedPart& part, uint32_t& markerCounter);
// 0 when a write fails.
int WriteScriptSavedPart(K_File& file, const ScriptSavedPart& part);
// The part inside a whole saved game: its first marker must be the file's counter, which goes up
// by the markers written; 0 when it is not or a write fails.
int WriteScriptSavedPartInFile(K_File& file, const ScriptSavedPart& part, uint32_t& markerCounter);
// The stored bytes of one string as WriteScriptSavedPart writes them.
std::vector<uint8_t> ScriptSavedStringBytes(const ScriptSavedString& text);
