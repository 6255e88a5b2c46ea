// The 32 steps of a saved game in file order, and the parts the frame owns itself: the game clock,
// the game camera, the (empty) particles, the game speed and the yin-yang switch, with the
// managers whose parts are written by their own code; the running level's paths and roadblocks;
// and the parts of what is shown (the music player, the visual buildings, the interface), which
// a program that shows the game installs over this library's: without them a save writes each
// as the state a new game starts with, and a load reads it through and keeps nothing.
#include "ai/AIPlayerProfileManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Refusal.h"
#include "net/NetGlobals.h"
#include "net/SimulationGame.h"
#include "net/Turns.h"
#include "savegame/FrameSavedParts.h"
#include "savegame/InterfaceSavedRecord.h"
#include "savegame/MusicSavedRecord.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "savegame/ScriptSavedPart.h"
#include "savegame/VisualBuildingSavedPart.h"
#include "script/RiziruScriptManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameLevel.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/Weather.h"

#include <cstdint>
#include <vector>

namespace {

int SaveGameTimerPart(K_File& file) {
    return gGameTimer.SaveState(file);
}

int LoadGameTimerPart(K_File& file) {
    const int64_t start = file.Tell();
    if (!gGameTimer.LoadState(file)) {
        K_ReportRefusal(file, "game clock truncated", start);
        return 0;
    }
    return 1;
}

int SaveGameCameraPart(K_File& file) {
    frame_parts::GameCameraSavedPart part;
    GetSavedGameSeam().SaveGameCamera(part.m_Values);
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadGameCameraPart(K_File& file) {
    const int64_t start = file.Tell();
    frame_parts::GameCameraSavedPart part;
    if (!part.Read(file, gSavedGame.m_MarkerCounter)) return 0;
    if (!GetSavedGameSeam().LoadGameCamera(part.m_Values)) {
        K_ReportRefusal(file, "game camera value not finite", start);
        return 0;
    }
    return 1;
}

int SaveNothing(K_File&) {
    return 1;
}

int SaveGameSpeedPart(K_File& file) {
    frame_parts::GameSpeedSavedPart part;
    part.m_Speed = GetSavedGameSeam().GetOptionsGameSpeed();
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadGameSpeedPart(K_File& file) {
    frame_parts::GameSpeedSavedPart part;
    if (!part.Read(file, gSavedGame.m_MarkerCounter)) return 0;
    gGameSetup.m_GameSpeed = part.m_Speed;
    return 1;
}

int SaveGlobalsPart(K_File& file) {
    frame_parts::GlobalsSavedPart part;
    part.m_YinYang = gPlayerManager.m_Settings.m_YinYangEnabled;
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadGlobalsPart(K_File& file) {
    frame_parts::GlobalsSavedPart part;
    if (!part.Read(file, gSavedGame.m_MarkerCounter)) return 0;
    gPlayerManager.m_Settings.m_YinYangEnabled = part.m_YinYang ? 1 : 0;
    return 1;
}

int SaveFOWPart(K_File& file) {
    return gFOW.Save(file);
}
int LoadFOWPart(K_File& file) {
    return gFOW.Load(file);
}

int SaveWeatherPart(K_File& file) {
    return gWeather.Save(file, int(gGameSetup.m_bExpansion));
}
int LoadWeatherPart(K_File& file) {
    int expansion = 0;
    if (!gWeather.Load(file, &expansion)) return 0;
    // A record written by an expansion game makes this one.
    if (expansion) gGameSetup.m_bExpansion = 1;
    return 1;
}

int SaveTurnsPart(K_File& file) {
    return gTurns.Save(file);
}
int LoadTurnsPart(K_File& file) {
    return gTurns.Load(file);
}

int SavePathingGroupsPart(K_File& file) {
    return gPathingGroupManager.Save(file, gSavedGame.m_MarkerCounter);
}
int LoadPathingGroupsPart(K_File& file) {
    return gPathingGroupManager.Load(file, gSavedGame.m_MarkerCounter);
}

int SaveDockingPart(K_File& file) {
    return gDockingManager.Save(file, gSavedGame.m_MarkerCounter);
}
int LoadDockingPart(K_File& file) {
    return gDockingManager.Load(file, int32_t(gSavedGame.m_Version), gSavedGame.m_MarkerCounter);
}

int SaveAIProfilesPart(K_File& file) {
    return gAIPlayerProfileManager.Save(file);
}
int LoadAIProfilesPart(K_File& file) {
    return gAIPlayerProfileManager.Load(file);
}


// ---- the walks of the parts other managers read: the same bytes and checks, nothing applied ----

int WalkGameTimerPart(K_File& file) {
    frame_parts::GameTimerSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkGameCameraPart(K_File& file) {
    frame_parts::GameCameraSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkGameSpeedPart(K_File& file) {
    frame_parts::GameSpeedSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkGlobalsPart(K_File& file) {
    frame_parts::GlobalsSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkFOWPart(K_File& file) {
    frame_parts::FOWSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkWeatherPart(K_File& file) {
    SavedPartReader in(file, gSavedGame.m_MarkerCounter, "Weather load failed: short part");
    uint32_t version = 0, enabled = 0;
    int expansion = 0;
    if (!in.Version(version, expansion)) return 0;
    if (version != kWeatherPartVersion) return in.Refuse("Weather load failed: version is not 100");
    if (expansion && !in.Word(enabled)) return 0;
    float values[3];
    int32_t words[2];
    if (!in.Words(values, 3) || !in.Words(words, 2)) return 0;
    if (!(values[0] >= 0.0f && values[0] <= 100.0f)) return in.Refuse("Weather load failed: humidity outside 0..100");
    if (!std::isfinite(values[1])) return in.Refuse("Weather load failed: rain amount not finite");
    if (!(values[2] >= 0.0f && values[2] <= 100.0f)) return in.Refuse("Weather load failed: target outside 0..100");
    if (expansion) gGameSetup.m_bExpansion = 1;
    return 1;
}

int WalkTurnsPart(K_File& file) {
    TurnsSavedPart part;
    return ReadTurnsSavedPart(file, part);
}

int WalkPathingGroupsPart(K_File& file) {
    frame_parts::PathingGroupsSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkDockingPart(K_File& file) {
    const int32_t version = int32_t(gSavedGame.m_Version);
    K_List<DockingEntry> entries(20, 20);
    uint8_t marker = 0;
    const int ok = ReadDockingPart(file, version, entries, marker);
    entries.Release();
    if (!ok) return 0;
    if (version < kDockingFirstSavedVersion) return 1;
    if (marker != uint8_t(gSavedGame.m_MarkerCounter)) {
        K_ReportRefusal(file, "docking part's validation marker out of order", file.Tell() - 1);
        return 0;
    }
    ++gSavedGame.m_MarkerCounter;
    return 1;
}

int WalkAIProfilesPart(K_File& file) {
    AIPlayerProfileManager scratch;
    return scratch.Load(file);
}

int WalkScriptsPart(K_File& file) {
    ScriptSavedPart part;
    return ReadScriptSavedPartInFile(file, part, gSavedGame.m_MarkerCounter);
}

int WalkNothing(K_File&) {
    return 1;
}

// The running level's paths (loaded paths walk with the walkers' finder until their units' part
// gives each its own) and its closed roadblocks.
int SavePathsPart(K_File& file) {
    return SavePathList(file, gSavedGame.m_MarkerCounter);
}
int LoadPathsPart(K_File& file) {
    return LoadPathList(file, gSavedGame.m_MarkerCounter, GetGamePathFinders().Get(3));
}
int SaveRoadblocksPart(K_File& file) {
    return GetGameLevelMap().WriteRoadblockRegions(file);
}
int LoadRoadblocksPart(K_File& file) {
    return GetGameLevelMap().ReadRoadblockRegions(file);
}

// ---- what is shown, when nothing shows it ----

// The music player as a new game finds it: on, theme 2, nothing pending, the default theme
// volumes, an empty playlist.
int SaveNeutralMusicPart(K_File& file) {
    music_io::MusicSavedRecord r;
    r.m_Enabled = 1;
    r.m_CurrentTheme = 2;
    r.m_ThemeFactors[0] = 1.0f;
    r.m_ThemeFactors[1] = 1.0f;
    r.m_ThemeFactors[2] = 0.75f;
    uint32_t noMarkers = 0;
    return r.Write(file, noMarkers);
}
int ReadMusicPart(K_File& file) {
    music_io::MusicSavedRecord r;
    uint32_t noMarkers = 0;
    return r.Read(file, noMarkers);
}

// No remembered images: the buildings' own are made as they are seen.
int SaveNeutralVisualBuildingsPart(K_File& file) {
    return visual_buildings_io::VisualBuildingsSavedPart().Write(file, gSavedGame.m_MarkerCounter);
}
int ReadVisualBuildingsPart(K_File& file) {
    visual_buildings_io::VisualBuildingsSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

// The in-game layer shown over the reduced view, no goal, every technique allowed, demolishing on.
int SaveNeutralInterfacePart(K_File& file) {
    interface_io::InterfaceSavedRecord r;
    r.m_Mode = 2;
    r.m_Techniques.Resize(interface_io::kInterfaceTechniqueBits);
    r.m_Techniques.SetAll();
    uint32_t noMarkers = 0;
    return r.Write(file, noMarkers);
}
int ReadInterfacePart(K_File& file) {
    interface_io::InterfaceSavedRecord r;
    uint32_t noMarkers = 0;
    return r.Read(file, noMarkers);
}

} // namespace

int WalkPathsPart(K_File& file) {
    frame_parts::PathsSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

int WalkRoadblocksPart(K_File& file) {
    frame_parts::RoadblocksSavedPart part;
    return part.Read(file, gSavedGame.m_MarkerCounter);
}

namespace {

constexpr uint32_t kBoth = kFrameMarkerBefore | kFrameMarkerAfter;

// A part without functions cannot be saved or loaded: a save refuses to write a file that would
// lack it, and a load refuses a file that holds it. The parts this library reads itself walk
// through their own load, which honours IsSavedGameWalk(); the others have a walk of their own.
const SavedGameStep kSteps[kSavedGameStepCount] = {
    {"MusicState", 10, kBoth, SaveNeutralMusicPart, ReadMusicPart, ReadMusicPart},
    {"FOW", 9, kBoth, SaveFOWPart, LoadFOWPart, WalkFOWPart},
    {"GameTimer", 5, kFrameMarkerBefore, SaveGameTimerPart, LoadGameTimerPart, WalkGameTimerPart},
    {"Paths", 0, 0, SavePathsPart, LoadPathsPart, WalkPathsPart},
    {"PathingGroupManager", 0, 0, SavePathingGroupsPart, LoadPathingGroupsPart, WalkPathingGroupsPart},
    {"Units", 0, 0, SaveUnitsPart, LoadUnitsPart, LoadUnitsPart},
    {"Buildings", 0, 0, SaveBuildingsPart, LoadBuildingsPart, LoadBuildingsPart},
    {"VisualBuildings", 0, 0, SaveNeutralVisualBuildingsPart, ReadVisualBuildingsPart, ReadVisualBuildingsPart},
    {"Objects", 0, 0, SaveObjectsPart, LoadObjectsPart, LoadObjectsPart},
    {"StaticObjects", 0, 0, SaveStaticObjectsPart, LoadStaticObjectsPart, LoadStaticObjectsPart},
    {"VisualObjects", 0, 0, SaveVisualObjectsPart, LoadVisualObjectsPart, LoadVisualObjectsPart},
    {"PeasantManager", 0, 0, SavePeasantManagerPart, LoadPeasantManagerPart, LoadPeasantManagerPart},
    {"Players", 0, 0, SavePlayersPart, LoadPlayersPart, LoadPlayersPart},
    {"InterfaceState", 8, kBoth, SaveNeutralInterfacePart, ReadInterfacePart, ReadInterfacePart},
    {"GameCamera", 5, kFrameMarkerBefore, SaveGameCameraPart, LoadGameCameraPart, WalkGameCameraPart},
    {"RiziruScript", 0, 0, SaveScriptsPart, LoadScriptsPart, WalkScriptsPart},
    {"Weather", 0, 0, SaveWeatherPart, LoadWeatherPart, WalkWeatherPart},
    {"Projectiles", 0, 0, SaveProjectilesPart, LoadProjectilesPart, LoadProjectilesPart},
    {"Turns", 0, 0, SaveTurnsPart, LoadTurnsPart, WalkTurnsPart},
    {"AIPlayerProfileManager", 0, 0, SaveAIProfilesPart, LoadAIProfilesPart, WalkAIProfilesPart},
    {"AI", 0, 0, SaveAIPart, LoadAIPart, LoadAIPart},
    {"Particles", 0, 0, SaveNothing, SaveNothing, WalkNothing},
    {"RiziruGear", 0, 0, SaveRiziruGearPart, LoadRiziruGearPart, LoadRiziruGearPart},
    {"MagicAbilities", 0, 0, SaveMagicAbilitiesPart, LoadMagicAbilitiesPart, LoadMagicAbilitiesPart},
    {"MagicObjects", 0, 0, SaveMagicObjectsPart, LoadMagicObjectsPart, LoadMagicObjectsPart},
    {"SerpentManager", 0, 0, SaveSerpentManagerPart, LoadSerpentManagerPart, LoadSerpentManagerPart},
    {"CrypManager", 0, kBoth, SaveCrypManagerPart, LoadCrypManagerPart, LoadCrypManagerPart},
    {"KeepManager", 0, 0, SaveKeepManagerPart, LoadKeepManagerPart, LoadKeepManagerPart},
    {"DockingManager", 0, 0, SaveDockingPart, LoadDockingPart, WalkDockingPart},
    {"GameSpeed", 11, 0, SaveGameSpeedPart, LoadGameSpeedPart, WalkGameSpeedPart},
    {"RoadblockRegions", 13, kBoth, SaveRoadblocksPart, LoadRoadblocksPart, WalkRoadblocksPart},
    {"Globals", 14, kBoth, SaveGlobalsPart, LoadGlobalsPart, WalkGlobalsPart},
};

} // namespace

SavedGameStep gSavedGameSteps[kSavedGameStepCount] = {
    kSteps[0],  kSteps[1],  kSteps[2],  kSteps[3],  kSteps[4],  kSteps[5],  kSteps[6],  kSteps[7],
    kSteps[8],  kSteps[9],  kSteps[10], kSteps[11], kSteps[12], kSteps[13], kSteps[14], kSteps[15],
    kSteps[16], kSteps[17], kSteps[18], kSteps[19], kSteps[20], kSteps[21], kSteps[22], kSteps[23],
    kSteps[24], kSteps[25], kSteps[26], kSteps[27], kSteps[28], kSteps[29], kSteps[30], kSteps[31],
};

void ResetSavedGameParts() {
    for (int i = 0; i < kSavedGameStepCount; ++i) gSavedGameSteps[i] = kSteps[i];
}
