#include "frame/SceneryWiring.h"
#include "frame/Startup.h"

#include "ai/AIPlayerProfileManager.h"
#include "frame/FrontEndWiring.h"
#include "screens/K_Font.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "database/ResourceNameTables.h"
#include "frame/CommandLine.h"
#include "frame/FrameLog.h"
#include "k_standard/K_Refusal.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/IniFile.h"
#include "frame/InGameMenuWiring.h"
#include "frame/WorldRenderWiring.h"
#include "units/GameModelFiles.h"
#include "frame/VideoSettings.h"
#include "K_Input/K_Input.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "effects/ParticleModule.h"
#include "effects/TriangleBatcher.h"
#include "effects/UvAnimCache.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Registry.h"
#include "frontend/ControlsScreen.h"
#include "frontend/LogoScreens.h"
#include "frontend/OnlineLobby.h"
#include "frame/LogoWiring.h"
#include "frontend/PlayerProfileList.h"
#include "savegame/LocalPlayerName.h"
#include "k_standard/K_SineTable.h"
#include "k_standard/K_TextTable.h"
#include "net/SimulationManagers.h"
#include "models/ModelDefinition.h"
#include "models/ModelSystem.h"
#include "platform/Process.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectHooks.h"
#include "frame/ScriptEventWiring.h"
#include "frame/SoundWiring.h"
#include "render/EffectManager.h"
#include "render/MaterialManager.h"
#include "render/StatusMeters.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptManager.h"
#include "script/ToolScript.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "platform/MessageBox.h"
#include "screens/ScreenManager.h"
#include "buildings/PlayerManager.h"
#include "units/OrderManager.h"
#include "units/UnitManager.h"

#include "world/ObjectManager.h"
#include "audio/GameSound.h"
#include "interface/Cursors.h"
#include "interface/FontTable.h"
#include "interface/ImeInput.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/KeyMap.h"
#include "interface/MessageDialog.h"

#include <cstdio>
#include <string>

// Steps that wait for their subsystems (each is called here, in its place, when the subsystem
// arrives); until then start-up and shutdown go on as if each had succeeded:
//   start-up:  hide the mouse cursor;
//              the 6000-byte scratch buffer of
//              the text-entry widget (the particle module sizes its own); LoadingScreen::Show
//              and its progress steps; LevelTexts::Load; MessageDialog::Init; the
//              free-position search marked started; MultiplayerFrontEnd::Init; InterfaceMouse::Enable
//   presentation managers (code 14, after the particle module and the triangle batcher):
//              Cursors
//   game managers (code 15): VisualObjectManager
//   shutdown:  SyncLog::Close;
//              the game and presentation managers' shutdowns; the
//              free-position search marked
//              stopped; LoadingScreen::Release; ToolScript::FreeCommandTable

namespace startup_internal {
namespace {

// The archive table: set "2" (opened first, so searched first), then the base set.
enum ArchiveSlot {
    kModels2,
    kEffects2,
    kLevelsSingle2,
    kLevelsMulti2,
    kInterface2,
    kInterfaceText2,
    kTextures2,
    kInterface,
    kModels,
    kEffects,
    kLevelsSingle,
    kLevelsMulti,
    kTextures,
    kInterfaceText,
    kArchiveCount
};

const char16_t* const kArchivePaths[kArchiveCount] = {
    u"models\\Models2.V2E",        u"effects\\Effects2.V2E",
    u"levels\\Levels_Single2.V2E", u"levels\\Levels_Multi2.V2E",
    u"interface\\Interface2.V2E",  u"interface\\Interface_Text2.V2E",
    u"textures\\Textures2.V2E",    u"interface\\Interface.V2E",
    u"models\\Models.V2E",         u"effects\\Effects.V2E",
    u"levels\\Levels_Single.V2E",  u"levels\\Levels_Multi.V2E",
    u"textures\\Textures.V2E",     u"interface\\Interface_Text.V2E",
};

// The order in which missing archives are reported, and the code each records.
struct ArchiveCheck {
    int m_Slot;
    int m_Code;
};
const ArchiveCheck kArchiveChecks[] = {
    {kModels, 0},       {kEffects, 1},    {kLevelsSingle, 2},   {kLevelsMulti, 3},
    {kTextures, 5},     {kModels2, 0},    {kEffects2, 1},       {kLevelsSingle2, 2},
    {kLevelsMulti2, 3}, {kInterface2, 4}, {kInterfaceText2, 4}, {kTextures2, 5},
};

K_ArchiveNode* gArchives[kArchiveCount] = {};
K_List<K_ArchiveNode*> gModelArchiveSearchList;

int gArgumentCount = 0;
const char* const* gpArguments = nullptr;
CommandLine gCommandLine;
LaunchSettings gLaunchSettings;

int gExitErrors[kMaxExitErrors] = {};
uint32_t gExitErrorCount = 0;
// The refusal line of the data archive that ended start-up, shown under the exit errors.
std::string gExitErrorFile;

// Set by a shutdown, cleared by a start-up: a failed start-up is taken down (and logged) once,
// however many of the failure paths ask for it.
bool gShutDown = false;

const Data_WorldVariables* gpWorldVariables = nullptr;
K_TextTableHandle gFrontEndTextTable = nullptr;
K_String gQuickSaveName;
int gStoryEffectFlag = 0;

constexpr int kCaptionTextId = 16;

std::string Narrow(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? std::string(narrow) : std::string();
}

K_String ProgramFolderPath(const char16_t* relative) {
    K_String path;
    path.SetToProgramDirectory();
    path += relative;
    return path;
}

// Animation events of models run as tool-script commands of the object that owns the model.
int RunModelEvent(const uint8_t* record, uint32_t length, void* pOwner) {
    return ToolScript::Execute(record, length, static_cast<WorldObject*>(pOwner));
}

void MakeProgramFolderCurrent() {
    K_String folder;
    folder.SetToProgramDirectory();
    K_SetCurrentDirectory(folder.GetWide());
}

// Effects attached to models load as particle-system definitions, which the model side keeps
// as opaque pointers.
ParticleSystemDefinition* LoadModelEffect(const K_String& path) {
    return reinterpret_cast<ParticleSystemDefinition*>(
        ParticleModule::GetDefinition(LoadParticleSystem(path, 1)));
}

int StartPresentationManagers() {
    ParticleModule::Init();
    ModelDefinition::SetEffectLoader(LoadModelEffect);
    if (!TriangleBatcher::Init()) return 0;
    gMaterialManager.SetDatabase(&gDatLoader);
    gEffectManager.SetDatabase(&gDatLoader);
    if (!gEffectManager.Init()) return 0;
    // Missing console art leaves the meters without frames; the game goes on.
    gStatusMeters.SetDatabase(&gDatLoader);
    gStatusMeters.Load();
    gDecalManager.SetDatabase(&gDatLoader);
    if (!gDecalManager.Init()) return 0;
    gBeamManager.SetDatabase(&gDatLoader);
    if (!gBeamManager.Init()) return 0;
    InstallEffectHooks();
    return 1;
}

int StartGameManagers() {
    if (!gSelectionManager.Init()) return 0;
    // Level scripts: the manager first, then its workers; libraries come from the program's own
    // "Scripts" folder.
    gRiziruScriptManager.Init();
    std::string program = platform::GetProgramPath();
    gRiziruScriptManager.SetProgramFolder(program.substr(0, program.rfind('/') + 1));
    gScriptThreadPool.Init();
    gRiziruScriptManager.SetGameTimeSource([] { return gGameTimer.GetGameTime(); });
    ScriptFlowHooks flow;
    flow.m_SetAppState = [](int state) { gGameApp.SetState(state); };
    flow.m_SetNextGame = [](const std::string& path, const K_String&, int, int) {
        gGameSetup.m_LevelFile.SetNarrow(path.c_str());
    };
    SetScriptFlowHooks(flow);
    if (!StartSimulationManagers()) return 0;
    // The computer players' profiles: the default one is named by front-end text 276.
    K_String defaultName;
    if (K_TextTable* pTable = K_GetTextTable(gFrontEndTextTable)) pTable->GetText(defaultName, 276);
    gAIPlayerProfileManager.SetDefaultName(defaultName);
    if (!gAIPlayerProfileManager.Load()) return 0;
    PlayerProfileList::Init();
    return 1;
}

void StopGameManagers() {
    // Changed profiles are written and the name in use is remembered as "LastProfileName".
    PlayerProfileList::SaveAll();
    gProjectileManager.Shutdown();
    gRiziruScriptManager.Release();
    // Set by the start above: a later start in the same process (or a game without one) finds
    // neither this one's program folder nor its computer players' profiles.
    gRiziruScriptManager.SetProgramFolder(std::string());
    gAIPlayerProfileManager.Reset();
    gScriptThreadPool.Shutdown();
    if (AreGlobalObjectsConstructed()) {
        gSelectionManager.Shutdown();
        StopSimulationManagers();
    }
}

void StopPresentationManagers() {
    if (AreGlobalObjectsConstructed()) {
        RemoveEffectHooks();
        gBeamManager.Shutdown();
        gDecalManager.Shutdown();
        gStatusMeters.Release();
        gEffectManager.Shutdown();
        gMaterialManager.Clear();
    }
    TriangleBatcher::Shutdown();
    ModelDefinition::SetEffectLoader(nullptr);
    ParticleModule::Shutdown();
}

void LoadInGameMenuTexts() {
    K_TextTableHandle menu =
        K_LoadTextTable(ProgramFolderPath(u"\\Interface\\Text\\EMFL_Ingame_Menu"));
    if (K_TextTable* pTable = K_GetTextTable(menu)) pTable->GetText(gQuickSaveName, 1);
    K_ReleaseTextTable(menu);
}

// Unsigned comparison: a count or total stored as a negative DWORD is a large number.
void ReadStoryEffectCounters() {
    int count = 0;
    if (!K_RegistryReadDword(K_String("EMFLStoryEffectCount"), count)) count = 0;
    int total = 0;
    if (!K_RegistryReadDword(K_String("EMFLStoryEffectTotal"), total)) {
        total = 5;
        K_RegistryWriteDword(K_String("EMFLStoryEffectTotal"), 5);
    }
    gStoryEffectFlag = uint32_t(count) < uint32_t(total) ? 1 : 0;
}

} // namespace
} // namespace startup_internal

using namespace startup_internal;

void ShowPlainError(const char* text) {
    FrameLogStep(text);
    platform::ShowMessageBox(text, "Error", 0);
}

void SetProgramArguments(int argc, const char* const* argv) {
    gArgumentCount = argc;
    gpArguments = argv;
}

const CommandLine& GetCommandLine() {
    return gCommandLine;
}

const LaunchSettings& GetLaunchSettings() {
    return gLaunchSettings;
}

int AppStartUp(void* hInstance, PlatformWindow* hWnd) {
    FrameLogStep("start-up");
    gShutDown = false;
    K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
    // The hand-off file is refreshed before anything else reads it; a failure is logged by the
    // writer and start-up goes on.
    PlayerManager::WriteDefaultSetupFile();

    IniStartSettings settings;
    if (!ReadIniFile(settings)) {
        ShowPlainError(DescribeIniReadFailure().c_str());
        AppShutdown();
        return 0;
    }
    gGameApp.SetLanguageChar(settings.m_LanguageChar);
    gGameApp.SetLanguageString(settings.m_LanguageString);
    K_SetTextTableLanguage(gGameApp.GetLanguageChar());
    ParseCommandLine(gCommandLine, gArgumentCount, gpArguments, gLaunchSettings);
    gGameSetup.Reset();
    ApplyLaunchSettings(gLaunchSettings, gGameSetup);
    if (gLaunchSettings.m_ConnectFailed) {
        // The launch was dropped: the game comes to the front end instead of joining.
        FrameLogStep("launch dropped: the connect address is no numeric IPv4 address");
        std::fprintf(stderr, "kaidomar: -connect needs a numeric IPv4 address; starting at the "
                             "front end\n");
    }

    if (!OpenDataArchives(hWnd)) return 0;
    FrameLogStep("data archives open");
    gGameApp.Init(hInstance, hWnd);
    if (!gVideoSettings.Init()) return 0;
    FrameLogStep("rasterizer started");
    MakeProgramFolderCurrent();

    if (!gDatLoader.Load(K_String("Kaidomar.Dat"))) {
        RecordExitError(11);
        return 0;
    }
    FrameLogStep("game database loaded");
    // The clans' storage, starting stocks and point rules, which every game's players take.
    LoadPlayerRules(gDatLoader, gPlayerManager);
    ResourceNameSeam seam = {};
    seam.m_pfnInstallTextureHooks = K_TextureMgr::InstallNameHooks<ResourceNameHooks>;
    seam.m_pfnReleaseTextureGroup = K_TextureMgr::ReleaseGroup;
    seam.m_pfnSetTextureGroup = K_TextureMgr::SetGroup;
    seam.m_pfnInstallUvaHooks = UvAnimCache::InstallNameHooks<ResourceNameHooks>;
    SetResourceNameSeam(seam);
    InitResourceNameTables(gDatLoader);
    if (!InitUi(ProgramFolderPath(u"\\Interface\\Models\\"))) return 0;

    gpWorldVariables = gDatLoader.FindWorldVariablesRecord(0);
    if (!gpWorldVariables) {
        ShowPlainError("Kaidomar.Dat has no WorldVariables record");
        return 0;
    }

    gFrontEndTextTable = K_LoadTextTable(ProgramFolderPath(u"\\Interface\\Text\\EMFL_Front_End"));
    if (!gFrontEndTextTable) {
        // Missing, empty or broken, or not there in the language the INI file chose.
        K_String text("Could not load the text table EMFL_Front_End.kt");
        if (gGameApp.GetLanguageChar()) text += K_String(gGameApp.GetLanguageChar());
        ShowPlainError(Narrow(text).c_str());
        return 0;
    }
    LoadInGameMenuTexts();
    K_String lastProfile;
    if (K_RegistryReadString(K_String("LastProfileName"), lastProfile)) SetLocalPlayerName(lastProfile);

    gGameOptions.Load();
    // A sound device that cannot start is an exit error; the game goes on silent.
    if (StartGameSound(gDatLoader, settings.m_SoundEnabled, settings.m_NumSFXChannels,
                       settings.m_SoundTimerPeriod, settings.m_SoundTimerResolution) != 0)
        RecordExitError(13);
    MakeProgramFolderCurrent();

    if (!InitInput(hInstance, hWnd, 50)) {
        RecordExitError(12);
        return 0;
    }
    // Korean composition into the edit boxes, ahead of the input library's characters.
    ImeInput::Install();
    // The default key bindings and the input contexts, the front end's live; the interface's
    // cursor in place of the system's.
    gKeyMap.ApplyDefaults();
    InputCommandMaps::SetKeyCaptureCallback(ControlsScreen::OnCaptureKey);
    gInputCommandMaps.Build();
    gInputCommandMaps.SetContext(kContextFrontEnd);
    // The interface's font: without it start-up ends, with no code.
    if (!gFontTable.Load()) return 0;
    gCursors.Start();
    K_String modelFolder;
    modelFolder.SetToProgramDirectory();
    modelFolder.AddTrailingBackslash();
    modelFolder += "Models";
    if (!gModelSystem.Init(&gModelRand, &gModelDisplayRand, modelFolder, 0)) return 0;
    ModelSystem::SetEventDispatch(RunModelEvent);
    // The models the game data names for units and buildings, before the building manager
    // takes its shared ones and before any unit is made; a name that does not load is refused
    // and its type stands without a model.
    RegisterGameModels(gDatLoader, gModelSystem.GetModelDirectory(), &gModelArchiveSearchList);
    if (!InstallUnitDrawing(gModelSystem, &gModelArchiveSearchList)) return 0;
    if (!InstallSceneryDrawing(gModelSystem, &gModelArchiveSearchList)) return 0;

    if (!StartPresentationManagers()) {
        RecordExitError(14);
        return 0;
    }
    // The sound hooks go over the drawing hooks, passing on what they do not take.
    InstallSoundWiring();
    InstallScriptEventWiring();
    ReadStoryEffectCounters();
    // The message dialog's screen (a game folder without it shows no dialogs).
    InstallInGameMenuWiring();
    MessageDialog::Init();
    FrontEndStart(gFrontEndTextTable, K_ArchiveRegistry::GetArchive(gArchives[kLevelsMulti]),
                  K_ArchiveRegistry::GetArchive(gArchives[kLevelsMulti2]));
    // The logo screens (through the front end's layouts, so after its start), unless
    // "skipsplash" or an online launch.
    K_String skipSplash;
    InstallLogoWiring();
    LogoScreens::Run(gCommandLine.GetValue("skipsplash", skipSplash), gLaunchSettings.m_MatchmakingLaunch,
                     gGameApp.GetLanguageChar());
    RemoveLogoWiring();
    if (!StartGameManagers()) {
        RecordExitError(15);
        return 0;
    }
    InitSineTable();
    // Keys pressed and clicks made while the game was starting are not commands.
    FlushInput();
    FrameLogStep("start-up done");
    return 1;
}

int AppShutdown() {
    if (gShutDown) return 0;
    gShutDown = true;
    FrameLogStep("shutdown");
    CloseDataArchives();
    // The lobby's level list reads the multiplayer archives just closed: it forgets them, so no
    // later front end (a program that starts again in the same process) scans freed archives.
    OnlineLobby::SetLevelArchives(nullptr, nullptr);
    ImeInput::Uninstall();
    ShutdownInput();
    RemoveSoundWiring();
    RemoveScriptEventWiring();
    StopGameSound();
    StopGameManagers();
    RemoveSceneryDrawing();
    RemoveUnitDrawing();
    gModelSystem.Shutdown();
    ModelSystem::SetEventDispatch(nullptr);
    StopPresentationManagers();
    MessageDialog::Shutdown();
    RemoveInGameMenuWiring();
    FrontEndLobbyStop();
    // The set-up pages hold screens that ShutdownUi frees: a later front end builds its own.
    OnlineLobby::Release();
    if (AreGlobalObjectsConstructed()) gInterface2D.ReleaseMapThumbnail();
    ShutdownUi();
    gFontTable.Release();
    ClearFontSets(); // the font sets the screens' layouts loaded
    gpWorldVariables = nullptr;
    gFrontEndTextTable = nullptr; // the table itself goes with every other at process exit
    gQuickSaveName.Release();
    // The texture and UV-animation name hooks search the data file's name tables: they go
    // before the tables do.
    K_TextureMgr::InstallNameHooks<ResourceNameHooks>(nullptr);
    UvAnimCache::InstallNameHooks<ResourceNameHooks>(nullptr);
    if (AreGlobalObjectsConstructed()) gDatLoader.Clear();
    gVideoSettings.Release();
    gGameApp.Release();
    K_CloseRegistryKey();
    FrameLogStep("shutdown done");
    return 0;
}

int OpenDataArchives(PlatformWindow* /*hWnd*/) {
    // Every archive is opened, present or not, so that the first missing one of the checks
    // below is reported whatever else is missing too.
    for (int i = 0; i < kArchiveCount; ++i)
        if (!gArchives[i]) gArchives[i] = K_ArchiveRegistry::Open(kArchivePaths[i], 1, 0);

    if (!gArchives[kInterfaceText]) {
        ShowPlainError("Could not load Interface_Text.V2E");
        AppShutdown();
        return 0;
    }
    if (!gArchives[kInterface]) {
        ShowPlainError("Could not load Interface.V2E");
        AppShutdown();
        return 0;
    }
    for (const ArchiveCheck& check : kArchiveChecks) {
        if (!gArchives[check.m_Slot]) {
            FrameLogStep("data archive missing");
            K_String path = ProgramFolderPath(u"\\");
            path += kArchivePaths[check.m_Slot];
            K_ReportRefusal(path, "data archive missing or unreadable", -1);
            gExitErrorFile = K_GetLastRefusal();
            RecordExitError(check.m_Code);
            return 0;
        }
    }

    gModelArchiveSearchList.Release();
    gModelArchiveSearchList.Init(2, 2);
    gModelArchiveSearchList.AddTail(gArchives[kModels2]);
    gModelArchiveSearchList.AddTail(gArchives[kModels]);
    return 1;
}

void CloseDataArchives() {
    gModelArchiveSearchList.Release();
    // The "2" set, then the base set, each in table order.
    const int order[kArchiveCount] = {
        kModels2,        kEffects2,  kLevelsSingle2, kLevelsMulti2, kInterface2,
        kInterfaceText2, kTextures2, kModels,        kEffects,      kLevelsSingle,
        kLevelsMulti,    kInterface, kInterfaceText, kTextures};
    for (int slot : order) {
        K_ArchiveRegistry::Release(gArchives[slot]);
        gArchives[slot] = nullptr;
    }
}

K_ArchiveNode* GetMultiplayerLevelsArchive() {
    return gArchives[kLevelsMulti];
}

const K_List<K_ArchiveNode*>& GetModelArchiveSearchList() {
    return gModelArchiveSearchList;
}

void RecordExitError(int code) {
    if (gExitErrorCount < kMaxExitErrors) gExitErrors[gExitErrorCount++] = code;
}

uint32_t GetExitErrorCount() {
    return gExitErrorCount;
}

int GetExitError(uint32_t index) {
    return index < gExitErrorCount ? gExitErrors[index] : -1;
}

void ClearExitErrors() {
    gExitErrorCount = 0;
    gExitErrorFile.clear();
}

void ShowExitErrors() {
    K_TextTableHandle handle = K_LoadTextTable(u"ErrorMessages");
    K_TextTable* pTable = K_GetTextTable(handle);

    K_String text;
    K_String lines[kMaxExitErrors];
    for (uint32_t i = 0; i < gExitErrorCount; ++i) {
        lines[i].Format("Error %d", gExitErrors[i]);
        if (pTable) pTable->GetText(lines[i], uint32_t(gExitErrors[i]));
        text += u"\n";
        text += lines[i];
    }
    if (gExitErrorCount && !gExitErrorFile.empty()) {
        text += u"\n";
        text += gExitErrorFile.c_str();
    }
    if (gExitErrorCount) {
        K_String caption("Error");
        if (pTable) pTable->GetText(caption, kCaptionTextId);
        FrameLogStep("exit errors shown");
        // Without a display the box is a line on stderr: the log keeps what it said too.
        for (uint32_t i = 0; i < gExitErrorCount; ++i) FrameLogStep(Narrow(lines[i]).c_str());
        platform::ShowMessageBox(Narrow(text), Narrow(caption), 0);
    }
    K_ReleaseTextTable(handle);
    if (gExitErrorCount) AppShutdown();
}

const K_String& GetQuickSaveName() {
    return gQuickSaveName;
}

int GetStoryEffectFlag() {
    return gStoryEffectFlag;
}
