/*
 * Writes the running game to a file and starts a load from one. A save puts down a head, a marker,
 * the set-up header and a second marker, then runs the numbered steps of one table in order. A
 * load first walks the same layout without changing the game, then fills gGameSetup and asks for
 * the next game; the steps are run for real later, through RunSavedGameLoadStep. Save, walk and
 * load share gSavedGame, whose file, version and marker counter must be set before a step runs.
 * What touches screen, sound or session goes through a replaceable seam.
 */
#include "savegame/SavedGame.h"

#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Refusal.h"
#include "platform/UserData.h"
#include "savegame/LocalPlayerName.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "world/FOW.h"
#include "world/Path.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// One context serves the save, the walk and the load, so two of them cannot have their own file or
// counter at once. While m_pFile is null, the marker and step functions below return 0.
SavedGameContext gSavedGame;

namespace {

SavedGameSeam s_IdleSeam;
// Never null: it starts at the idle seam and SetSavedGameSeam puts that back for a null, so
// callers use it unchecked. An installed seam is not owned here and must outlive its use.
SavedGameSeam* s_pSeam = &s_IdleSeam;

constexpr uint32_t kSessionModeCount = 6;

void Refuse(K_File& file, const char* check, int64_t offset) {
    K_ReportRefusal(file, check, offset);
}

// A header text that must name a file in the game's own folders: no folders, no drive, no "..".
int IsBareName(const K_String& name) {
    // An empty name passes, so a caller that needs a name tests for that itself. Two dots are
    // refused wherever they stand: "a..b" fails as well as "..".
    if (name.FindChar(u'\\') >= 0 || name.FindChar(u'/') >= 0 || name.FindChar(u':') >= 0) return 0;
    return name.Find(K_String(u"..")) < 0;
}

} // namespace

// ---- the steps ----

extern SavedGameStep gSavedGameSteps[kSavedGameStepCount]; // SavedGameParts.cpp

const SavedGameStep& GetSavedGameStep(int step) {
    // The step must be 1 to 32, since it is turned straight into the index step - 1.
    return gSavedGameSteps[step - 1];
}

void SetSavedGamePart(int step, SavedPartFunction save, SavedPartFunction load, SavedPartFunction walk) {
    // A step outside the table is ignored. Otherwise all three functions are replaced together, so
    // a null given for one removes it; the part's name, version gate and frame markers stay as the
    // table has them.
    if (step < 1 || step > kSavedGameStepCount) return;
    gSavedGameSteps[step - 1].m_Save = save;
    gSavedGameSteps[step - 1].m_Load = load;
    gSavedGameSteps[step - 1].m_Walk = walk;
}

// ---- the seam ----

SavedGameSeam::~SavedGameSeam() = default;
uint32_t SavedGameSeam::GetSessionMode() {
    return 2;
}
void SavedGameSeam::SetSessionMode(uint32_t) {}
uint32_t SavedGameSeam::GetOptionsGameSpeed() {
    return 4;
}
void SavedGameSeam::RequestNextGame() {}
void SavedGameSeam::StopSoundEffects(float) {}
void SavedGameSeam::SetFullViewport() {}
// Without a camera the record is kept as loaded, so a headless save writes back what it read.
static float s_IdleCamera[5] = {0.0f, 0.0f, 50.0f, 0.0f, 50.0f};
void SavedGameSeam::SaveGameCamera(float record[5]) {
    // The size is taken from the array, 20 bytes for five floats; record is only a pointer here
    // and its sizeof would be the pointer's.
    std::memcpy(record, s_IdleCamera, sizeof s_IdleCamera);
}
int SavedGameSeam::CanOpenLevel(const GameSetup&, int32_t& staticObjects) {
    staticObjects = -1;
    return 1;
}
int SavedGameSeam::LoadGameCamera(const float record[5]) {
    // All five values are tested before the copy, so a bad last value cannot leave half a new
    // camera behind.
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(record[i])) return 0;
    std::memcpy(s_IdleCamera, record, sizeof s_IdleCamera);
    return 1;
}

void SetSavedGameSeam(SavedGameSeam* pSeam) {
    s_pSeam = pSeam ? pSeam : &s_IdleSeam;
}

SavedGameSeam& GetSavedGameSeam() {
    return *s_pSeam;
}

// ---- the context ----

int IsSaveLoadAllowed() {
    return gSavedGame.m_SaveLoadAllowed;
}

void SetSaveLoadAllowed(int allowed) {
    gSavedGame.m_SaveLoadAllowed = allowed;
}

void GetSavedGamesFolder(K_String& out) {
    // Cleared first, so that with no user data folder the result is empty, which GetSavedGamePath
    // takes as a failure.
    out.Clear();
    const std::string folder = platform::GetUserDataFolder();
    if (folder.empty()) return;
    out.SetNarrow(folder.c_str());
    // Engine paths use backslashes: a folder "/data/game" comes out as "\data\game\Saved Games\".
    out.ReplaceChar(u'/', u'\\');
    out.AddTrailingBackslash();
    out += u"Saved Games\\";
}

int GetSavedGamePath(const K_String& name, K_String& out) {
    out.Clear();
    K_String bare(name);
    // The extension goes before the checks, so "Castle" and "Castle.km1" lead to the same file and
    // the ending is not doubled.
    bare.RemoveExtension();
    // A single dot holds nothing that IsBareName looks for, so it needs its own test.
    if (bare.IsEmpty() || !IsBareName(bare) || bare == K_String(u".")) return 0;
    K_String folder;
    GetSavedGamesFolder(folder);
    if (folder.IsEmpty()) return 0;
    out = folder;
    out += bare;
    out += u".km1";
    return 1;
}

int StoreValidate() {
    if (!gSavedGame.m_pFile) return 0;
    return WriteSavedGameMarker(*gSavedGame.m_pFile, gSavedGame.m_MarkerCounter);
}

int LoadValidate() {
    if (!gSavedGame.m_pFile) return 0;
    K_File& file = *gSavedGame.m_pFile;
    uint8_t marker[5];
    if (!file.Read(marker, 5, 1) || std::memcmp(marker, "GOOD", 4) != 0) return 0;
    // Only the low byte is in the file, so the number wraps: counter 255 expects 255 and counter
    // 256 expects 0 again.
    const uint8_t expected = uint8_t(gSavedGame.m_MarkerCounter & 0xFF);
    // The expected byte was taken before this step. Once the four letters match, the counter moves
    // on even if the number then turns out wrong.
    ++gSavedGame.m_MarkerCounter;
    return marker[4] == expected;
}

// ---- the steps with the frame's markers and gates ----

int RunSavedGameSaveStep(int step) {
    if (step < 1 || step > kSavedGameStepCount || !gSavedGame.m_pFile) return 0;
    const SavedGameStep& s = gSavedGameSteps[step - 1];
    // The gated parts go only into files new enough to hold them.
    if (gSavedGame.m_Version < s.m_FromVersion) return 1;
    K_File& file = *gSavedGame.m_pFile;
    // This comes after the version gate on purpose: a part without a save function stops only
    // those saves whose version would hold it.
    if (!s.m_Save) {
        K_ReportRefusalFormat(K_String(u"saved game"), file.Tell(),
                              "the %s part cannot be saved yet", s.m_Name);
        return 0;
    }
    if ((s.m_FrameMarkers & kFrameMarkerBefore) && !StoreValidate()) return 0;
    if (!s.m_Save(file)) return 0;
    if ((s.m_FrameMarkers & kFrameMarkerAfter) && !StoreValidate()) return 0;
    return 1;
}

namespace {

// One part with the frame's markers, by its load or by its walk.
int ReadSavedGameStep(int step, int walk) {
    if (step < 1 || step > kSavedGameStepCount || !gSavedGame.m_pFile) return 0;
    const SavedGameStep& s = gSavedGameSteps[step - 1];
    // A part newer than the file takes no bytes and no markers, so the position must stay where it
    // is. The walk leaves the game speed alone because it may not change gGameSetup.
    if (gSavedGame.m_Version < s.m_FromVersion) {
        // A file before the game-speed part plays at the option's speed.
        if (!walk && step == kStepGameSpeed) gGameSetup.m_GameSpeed = s_pSeam->GetOptionsGameSpeed();
        return 1;
    }
    K_File& file = *gSavedGame.m_pFile;
    const SavedPartFunction read = walk ? s.m_Walk : s.m_Load;
    if (!read) {
        K_ReportRefusalFormat(K_String(u"saved game"), file.Tell(),
                              "the %s part cannot be loaded yet", s.m_Name);
        return 0;
    }
    // Kept before the marker is read, so the refusal names the offset where the marker begins and
    // not where reading stopped.
    const int64_t start = file.Tell();
    if ((s.m_FrameMarkers & kFrameMarkerBefore) && !LoadValidate()) {
        Refuse(file, "bad marker before the part", start);
        return 0;
    }
    if (!read(file)) return 0;
    const int64_t end = file.Tell();
    if ((s.m_FrameMarkers & kFrameMarkerAfter) && !LoadValidate()) {
        Refuse(file, "bad marker after the part", end);
        return 0;
    }
    return 1;
}

} // namespace

int RunSavedGameLoadStep(int step) {
    return ReadSavedGameStep(step, 0);
}

int IsSavedGameWalk() {
    return gSavedGame.m_Walking;
}

int WalkSavedGameParts(K_File& file, uint32_t version, int expansion, uint32_t& markerCounter,
                       std::vector<SavedPartSpan>* pSpans, int32_t levelStaticObjects) {
    // The context and the one set-up flag the parts' readers share are the walk's for its time
    // and given back after it: the running game sees none of it.
    K_File* const pFile = gSavedGame.m_pFile;
    // These values are put back at the end of the function. The loop stops through ok and not by a
    // return, so a refused file reaches the restoring lines too; an early return added between
    // would leave the context pointing at the walked file.
    const uint32_t savedVersion = gSavedGame.m_Version;
    const uint32_t savedCounter = gSavedGame.m_MarkerCounter;
    const uint32_t savedExpansion = gGameSetup.m_bExpansion;
    gSavedGame.m_pFile = &file;
    gSavedGame.m_Version = version;
    gSavedGame.m_MarkerCounter = markerCounter;
    gSavedGame.m_Walking = 1;
    gSavedGame.m_WalkStaticObjects = levelStaticObjects;
    gGameSetup.m_bExpansion = expansion ? 1 : 0;
    int ok = 1;
    for (int step = 1; ok && step <= kSavedGameStepCount; ++step) {
        SavedPartSpan span;
        span.m_Step = step;
        span.m_Start = file.Tell();
        span.m_FirstMarker = gSavedGame.m_MarkerCounter;
        ok = ReadSavedGameStep(step, 1);
        span.m_End = file.Tell();
        // Counts the frame's markers and the part's own alike: a counter of 2 at the start and 5
        // at the end gives a first marker of 2 and 3 markers.
        span.m_Markers = gSavedGame.m_MarkerCounter - span.m_FirstMarker;
        // A part that failed is recorded as well, ending where its reading stopped. Parts the
        // version leaves out get no span.
        if (pSpans && version >= gSavedGameSteps[step - 1].m_FromVersion) pSpans->push_back(span);
    }
    markerCounter = gSavedGame.m_MarkerCounter;
    gGameSetup.m_bExpansion = savedExpansion;
    gSavedGame.m_Walking = 0;
    // This and m_Walking go back to fixed values, not to saved ones, so a walk must not be started
    // inside another.
    gSavedGame.m_WalkStaticObjects = -1;
    gSavedGame.m_MarkerCounter = savedCounter;
    gSavedGame.m_Version = savedVersion;
    gSavedGame.m_pFile = pFile;
    return ok;
}

// ---- saving ----

int WriteSavedGame(const K_String& name) {
    if (!gSavedGame.m_SaveLoadAllowed) return 0;
    K_String path;
    if (!GetSavedGamePath(name, path)) {
        K_ReportRefusal(name, "not a saved game's name", -1);
        return 0;
    }
    // Parked script calls are run to their end; one that stays parked cannot be written.
    gRiziruScriptManager.PrepareForSave();
    // Tested before the writer is opened, so a refusal here has not begun a file.
    if (gScriptThreadPool.IsEventScriptWaiting()) {
        K_ReportRefusal(path, "a script call is still waiting", -1);
        return 0;
    }
    K_SafeFileWriter writer;
    if (!writer.Open(path.GetWide())) return 0;
    K_File& file = writer.GetFile();
    // The version decides which parts go in: with 10, each step whose m_FromVersion is above 10 is
    // passed over by RunSavedGameSaveStep.
    const uint32_t version = gGameSetup.m_bExpansion ? kSavedGameVersion : kSavedGameBaseVersion;
    gSavedGame.m_pFile = &file;
    gSavedGame.m_Version = version;
    // The two markers round the header take 0 and 1, so the first marker among the parts carries
    // 2. A load has to arrive at the same count.
    gSavedGame.m_MarkerCounter = 0;

    int ok = file.CanWrite();
    const uint32_t head[3] = {version, s_pSeam->GetSessionMode(),
                              uint32_t(gPlayerManager.GetLocalPlayerId())};
    ok = ok && file.Write(head, 4, 3);
    GameSetupHeader header;
    MakeGameSetupHeader(gGameSetup, header);
    ok = ok && StoreValidate() && WriteGameSetupHeader(file, header, version) && StoreValidate();
    for (int step = 1; ok && step <= kSavedGameStepCount; ++step) ok = RunSavedGameSaveStep(step);
    // The file belongs to the local writer, so the pointer must be dropped before the function
    // ends, on success and on failure.
    gSavedGame.m_pFile = nullptr;
    if (!ok) {
        writer.Discard();
        return 0;
    }
    return writer.Commit();
}

int DeleteSavedGame(const K_String& name) {
    K_String path;
    if (!GetSavedGamePath(name, path)) return 0;
    return K_DeleteFile(path.GetWide());
}

// ---- loading ----

int WalkSavedGameHead(K_File& file, SavedGameHead& head, GameSetupHeader& header,
                      uint32_t& markerCounter) {
    // The count is kept in the caller's variable and not in gSavedGame, so this walk leaves the
    // context alone. It is 2 after a head that passes.
    markerCounter = 0;
    uint32_t words[3];
    const int64_t start = file.Tell();
    if (!file.Read(words, 4, 3)) {
        Refuse(file, "head truncated", start);
        return 0;
    }
    if (words[0] < kSavedGameOldestVersion || words[0] > kSavedGameVersion) {
        Refuse(file, "unknown file version", start);
        return 0;
    }
    if (words[1] >= kSessionModeCount) {
        Refuse(file, "session mode out of range", start + 4);
        return 0;
    }
    // The signed cast makes a word such as 0xFFFFFFFF read as -1, which is refused. LoadSavedGame
    // later uses the number as an index into m_Slots, so it must be checked here.
    if (int32_t(words[2]) < 0 || int32_t(words[2]) > kSavedGameMaxPlayer) {
        Refuse(file, "local player out of range", start + 8);
        return 0;
    }
    head.m_Version = words[0];
    head.m_SessionMode = words[1];
    head.m_LocalPlayer = int32_t(words[2]);
    if (!CheckSavedGameMarker(file, markerCounter)) {
        Refuse(file, "bad marker before the header", start + 12);
        return 0;
    }
    const int64_t headerStart = file.Tell();
    if (!ReadGameSetupHeader(file, head.m_Version, header)) return 0;
    // A saved game names its level and script by bare file names; a path would send the load
    // to files outside the game's folders.
    if (!IsBareName(header.m_LevelFile) || header.m_LevelFile.IsEmpty()) {
        Refuse(file, "level file is not a bare name", headerStart);
        return 0;
    }
    // Unlike the level file, the script library may be empty.
    if (!IsBareName(header.m_ScriptLibrary)) {
        Refuse(file, "script library is not a bare name", headerStart + 512);
        return 0;
    }
    const int64_t after = file.Tell();
    if (!CheckSavedGameMarker(file, markerCounter)) {
        Refuse(file, "bad marker after the header", after);
        return 0;
    }
    return 1;
}

std::string FindSavedGameDifference(const K_String& pathA, const K_String& pathB) {
    K_File a, b;
    if (!a.OpenInMemory(pathA.GetWide(), nullptr, 0)) return "the first file cannot be read";
    if (!b.OpenInMemory(pathB.GetWide(), nullptr, 0)) return "the second file cannot be read";
    const int64_t size = a.GetSize() < b.GetSize() ? a.GetSize() : b.GetSize();
    // The extra byte gives both buffers storage even when the shorter size is 0.
    std::vector<uint8_t> x(size_t(size) + 1), y(size_t(size) + 1);
    if (size && (!a.Read(x.data(), uint32_t(size), 1) || !b.Read(y.data(), uint32_t(size), 1)))
        return "the files cannot be read";
    int64_t at = 0;
    while (at < size && x[size_t(at)] == y[size_t(at)]) ++at;
    // If one file is the start of the other, the difference lies where the shorter ends: sizes
    // 1000 and 1010 with equal bytes so far give byte 1000.
    if (at == size && a.GetSize() == b.GetSize()) return std::string();
    char text[160];
    // Head and first marker take 12 + 5 = 17 bytes, so bytes 0 to 16 are reported here and file
    // byte 20 is byte 3 of the header.
    if (at < int64_t(kSavedGameHeadSize + kSavedGameMarkerSize)) {
        std::snprintf(text, sizeof text, "the head, byte %lld", static_cast<long long>(at));
        return text;
    }
    SavedGameHead head;
    GameSetupHeader header;
    uint32_t counter = 0;
    if (!a.Seek(0) || !WalkSavedGameHead(a, head, header, counter)) {
        std::snprintf(text, sizeof text, "byte %lld (the first file's head is refused)", static_cast<long long>(at));
        return text;
    }
    if (at < a.Tell()) {
        std::snprintf(text, sizeof text, "the game set-up's header, byte %lld of it (file offset %lld)",
                      static_cast<long long>(at - int64_t(kSavedGameHeadSize + kSavedGameMarkerSize)),
                      static_cast<long long>(at));
        return text;
    }
    GameSetup trial;
    trial.Reset();
    ApplyGameSetupHeader(header, head.m_Version, pathA, trial);
    std::vector<SavedPartSpan> spans;
    WalkSavedGameParts(a, head.m_Version, int(trial.m_bExpansion), counter, &spans);
    // Spans lie end to end in file order, so the first one ending past the byte holds it: with
    // parts at 300 to 450 and 450 to 700, byte 500 is byte 50 of the second. A byte right at the
    // end of the last span counts as that part's, which covers a second file that merely runs on
    // longer.
    for (const SavedPartSpan& span : spans)
        if (at < span.m_End || (at == span.m_End && &span == &spans.back())) {
            std::snprintf(text, sizeof text, "the %s part (step %d), byte %lld of it (file offset %lld)",
                          gSavedGameSteps[span.m_Step - 1].m_Name, span.m_Step,
                          static_cast<long long>(at - span.m_Start), static_cast<long long>(at));
            return text;
        }
    std::snprintf(text, sizeof text, "byte %lld, after the parts the first file's walk reached",
                  static_cast<long long>(at));
    return text;
}

void CloseSavedGame() {
    // m_pFile may point at this file, so both go together; a load step called afterwards returns
    // 0.
    gSavedGame.m_File.Close();
    gSavedGame.m_pFile = nullptr;
}

int LoadSavedGame(const K_String& name) {
    if (!gSavedGame.m_SaveLoadAllowed) return 0;
    K_String path;
    if (!GetSavedGamePath(name, path)) {
        K_ReportRefusal(name, "not a saved game's name", -1);
        return 0;
    }
    // m_File is reused, so a file still open from an earlier load is closed first.
    CloseSavedGame();
    K_File& file = gSavedGame.m_File;
    // Read whole into memory: the parts read field by field, and from memory a read is a copy,
    // not a system call. An empty file holds no head.
    if (!file.OpenInMemory(path.GetWide(), nullptr, 0)) {
        // Opened a second time just to tell an empty file from one that cannot be opened, for the
        // refusal line.
        K_File probe;
        const int empty = probe.Open(path.GetWide()) && probe.GetSize() == 0;
        K_ReportRefusal(path, empty ? "head truncated" : "cannot be opened", empty ? 0 : -1);
        return 0;
    }
    // The walk and a trial set-up first: a refused file changes nothing of the running game.
    SavedGameHead head;
    GameSetupHeader header;
    uint32_t counter = 0;
    GameSetup trial;
    trial.Reset();
    if (!WalkSavedGameHead(file, head, header, counter) ||
        !ApplyGameSetupHeader(header, head.m_Version, path, trial)) {
        CloseSavedGame();
        return 0;
    }
    // The level first: the walk checks the saved static objects against what it places.
    const int64_t partsStart = file.Tell();
    // The walk moves its counter on, so it gets a copy; the real load has to start again from the
    // count after the header.
    uint32_t walked = counter;
    int32_t levelStaticObjects = -1;
    // The order matters: CanOpenLevel fills in the static object count that the walk takes, and
    // the seek then returns to the first part for the real load.
    if (!s_pSeam->CanOpenLevel(trial, levelStaticObjects) ||
        !WalkSavedGameParts(file, head.m_Version, int(trial.m_bExpansion), walked, nullptr,
                            levelStaticObjects) ||
        !file.Seek(partsStart)) {
        CloseSavedGame();
        return 0;
    }

    // The running game is changed from here on, and no path below returns 0, so any new check that
    // can refuse the file belongs above.
    gGameSetup.Reset();
    gRiziruScriptManager.ClearCampaignGlobals();
    ApplyGameSetupHeader(header, head.m_Version, path, gGameSetup);
    // The file stays open and the context stays set on return, because the load steps read on from
    // the first part.
    gSavedGame.m_pFile = &file;
    gSavedGame.m_Version = head.m_Version;
    gSavedGame.m_MarkerCounter = counter;
    s_pSeam->SetSessionMode(head.m_SessionMode);
    gPlayerManager.SetLocalPlayerId(head.m_LocalPlayer);
    s_pSeam->StopSoundEffects(1.0f);

    gGameSetup.m_SavedGameName = name;
    gGameSetup.m_LevelScriptFlag = 0;
    // This only asks for the next game, so the 1 returned below does not mean that the parts have
    // been loaded.
    s_pSeam->RequestNextGame();
    // The name of the player this machine plays, whichever slot that is.
    SetLocalPlayerName(gGameSetup.m_Slots[head.m_LocalPlayer].m_Name);
    gFOW.InvalidateAllBuildingSight();
    gFOW.InvalidateAllUnitSight();
    s_pSeam->SetFullViewport();
    return 1;
}
