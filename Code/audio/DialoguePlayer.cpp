/*
 * Plays the spoken lines of dialogue actors and shows their subtitles, all on one shared state.
 * Loading an actor opens its sound archive and text table under a reference count; playing a line
 * builds the file name from the actor's name, sends the text to the subtitle seam and hands the
 * sound to the device with a callback that frees the line's record. Init comes first and leaves
 * speech and subtitles off until they are enabled, and an actor must be loaded before its lines
 * can be found.
 */
#include "audio/DialoguePlayer.h"

#include "audio/AudioSeams.h"
#include "audio/SoundRows.h"
#include "audio/SpeechEventTable.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_TextTable.h"
#include "k_standard/K_Thread.h"
#include "k_standard/K_Time.h"
#include "sound/SoundSystem.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace dialogue_internal {

struct LineRecord {
    int m_InUse = 0;
    int m_Actor = -1;
    // Stays 0 until the device has given a voice; StopLines passes over such a record.
    uint32_t m_Voice = 0;
    uint64_t m_Start = 0; // performance-counter time the line started
    float m_Length = 0.0f;
};

// m_Lock is taken around m_Lines and m_Playing while lines can play, as the device's callback
// changes both. The other fields are used without it.
struct DialogueState {
    int m_Initialised = 0;
    int m_SpeechOn = 0;
    int m_SubtitlesOn = 0;
    int m_References[DialoguePlayer::kActorCount] = {};
    K_ArchiveNode* m_pArchives[DialoguePlayer::kActorCount] = {};
    K_TextTableHandle m_Tables[DialoguePlayer::kActorCount] = {};
    K_String m_Names[DialoguePlayer::kActorCount];
    float m_Volume = 1.0f;
    // The volume that comes back on unmuting; m_Volume itself is 0 while muted.
    float m_Remembered = 1.0f;
    int m_Muted = 0;
    K_CriticalSection m_Lock;
    int m_Playing[DialoguePlayer::kActorCount] = {};
    LineRecord m_Lines[DialoguePlayer::kLineRecords];
    const SoundRows* m_pRows = nullptr;
    K_String m_Folder;
};

DialogueState& Dialogue() {
    static DialogueState state;
    return state;
}

// The value is the record's index, as PlayLine passed it. A record already cleared by an unload is
// left alone, so the actor's count isn't lowered twice for one line.
void OnLineFinished(uintptr_t value) {
    DialogueState& g = Dialogue();
    g.m_Lock.Enter();
    if (value < uintptr_t(DialoguePlayer::kLineRecords) && g.m_Lines[value].m_InUse) {
        LineRecord& line = g.m_Lines[value];
        if (line.m_Actor >= 0 && g.m_Playing[line.m_Actor] > 0) --g.m_Playing[line.m_Actor];
        line = LineRecord();
    }
    g.m_Lock.Leave();
}

// Stops the playing lines (of one actor, or all for -1), the lock left around each device call
// since the device runs the callback inside Stop.
void StopLines(int actor, float fade) {
    DialogueState& g = Dialogue();
    for (int i = 0; i < DialoguePlayer::kLineRecords; ++i) {
        g.m_Lock.Enter();
        const LineRecord line = g.m_Lines[i];
        g.m_Lock.Leave();
        if (line.m_InUse && (actor < 0 || line.m_Actor == actor) && line.m_Voice)
            SoundSystem::Stop(line.m_Voice, fade);
    }
}

// LoadActor takes an actor for loaded if its count, archive, table or name is set, so all four are
// reset together.
void ReleaseActor(int actor) {
    DialogueState& g = Dialogue();
    K_ArchiveRegistry::Release(g.m_pArchives[actor]);
    K_ReleaseTextTable(g.m_Tables[actor]);
    g.m_pArchives[actor] = nullptr;
    g.m_Tables[actor] = nullptr;
    g.m_Names[actor].Clear();
    g.m_References[actor] = 0;
}

// A folder set by SetFolder replaces only the program's folder; the Sound\Dialogue part is added
// to either. A program at C:\Game\a.exe gives C:\Game\Sound\Dialogue\.
K_String DialogueFolder() {
    const DialogueState& g = Dialogue();
    K_String folder;
    if (g.m_Folder.GetLength()) {
        folder = g.m_Folder;
    } else {
        // The program's folder: its path without the file name.
        char16_t path[K_MaxPathUnits];
        std::memcpy(path, GetProgramPaths().m_ProgramPath, sizeof path);
        path[K_MaxPathUnits - 1] = 0;
        char16_t* pCut = nullptr;
        for (char16_t* p = path; *p; ++p)
            if (*p == u'\\') pCut = p;
        if (pCut) *pCut = 0;
        folder.SetWide(path);
    }
    folder += u"\\Sound\\Dialogue\\";
    return folder;
}

float StoredVolume(float volume) {
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(volume >= 0.0f)) return 0.0f;
    return volume > 1.0f ? 1.0f : volume;
}

} // namespace dialogue_internal

using dialogue_internal::Dialogue;
using dialogue_internal::DialogueState;

// Only the pointer is kept, so the rows must outlive their use by LoadActor and PlayLine. Init
// leaves both rows and folder as they are.
void DialoguePlayer::SetRows(const SoundRows* pRows) {
    Dialogue().m_pRows = pRows;
}

void DialoguePlayer::SetFolder(const K_String& folder) {
    Dialogue().m_Folder = folder;
}

// Handles are set to null without being released, so actors loaded earlier must be unloaded before
// another Init.
void DialoguePlayer::Init() {
    DialogueState& g = Dialogue();
    g.m_Initialised = 1;
    g.m_SpeechOn = 0;
    g.m_SubtitlesOn = 0;
    for (int a = 0; a < kActorCount; ++a) {
        g.m_References[a] = 0;
        g.m_pArchives[a] = nullptr;
        g.m_Tables[a] = nullptr;
        g.m_Names[a].Clear();
        g.m_Playing[a] = 0;
    }
    g.m_Remembered = 1.0f;
    g.m_Muted = 0;
    g.m_Volume = 1.0f;
    SpeechEventTable::SetDialogueCheck(&DialoguePlayer::IsPlaying);
    float volume = 1.0f;
    if (K_RegistryReadFloat(K_String("DialogVolume"), volume))
        SetVolume(dialogue_internal::StoredVolume(volume));
    int mute = 0;
    if (K_RegistryReadDword(K_String("DialogMute"), mute)) SetMute(mute);
}

void DialoguePlayer::Shutdown() {
    DialogueState& g = Dialogue();
    if (!g.m_Initialised) return;
    UnloadAll();
    SpeechEventTable::SetDialogueCheck(nullptr);
    g.m_Initialised = 0;
}

int DialoguePlayer::IsInitialised() {
    return Dialogue().m_Initialised;
}

int DialoguePlayer::LoadActor(int actor) {
    DialogueState& g = Dialogue();
    if (actor < 0 || actor >= kActorCount) return 0;
    // A further load only raises the count; each successful load needs its own UnloadActor.
    if (g.m_References[actor] || g.m_pArchives[actor] || g.m_Tables[actor] ||
        g.m_Names[actor].GetLength()) {
        ++g.m_References[actor];
        return 1;
    }
    const Data_DialogueResources* pRow = g.m_pRows ? g.m_pRows->FindDialogueActor(actor) : nullptr;
    if (!pRow || !pRow->m_Name.GetLength()) return 0;
    K_String path = dialogue_internal::DialogueFolder();
    path += pRow->m_Archive;
    K_ArchiveNode* pArchive = K_ArchiveRegistry::Open(path, 1, 0);
    if (!pArchive) return 0;
    K_TextTableHandle table = K_LoadTextTable(pRow->m_Name);
    if (!table) {
        // Gives the archive back so that a failed load leaves nothing held and can be tried again.
        K_ArchiveRegistry::Release(pArchive);
        return 0;
    }
    g.m_References[actor] = 1;
    g.m_pArchives[actor] = pArchive;
    g.m_Tables[actor] = table;
    g.m_Names[actor] = pRow->m_Name;
    g.m_Playing[actor] = 0;
    return 1;
}

void DialoguePlayer::UnloadActor(int actor) {
    DialogueState& g = Dialogue();
    if (actor < 0 || actor >= kActorCount || g.m_References[actor] <= 0) return;
    if (--g.m_References[actor] > 0) return;
    // Waits for the actor's lines in steps of 500 ms; a device that stopped ticking would never
    // end them, so past the end of the longest line and a second more they are stopped at once.
    for (;;) {
        g.m_Lock.Enter();
        const int playing = g.m_Playing[actor];
        // Overdue holds unless a line of the actor is still within its time: a 3 s line keeps the
        // wait going until 4 s after its start.
        int overdue = 1;
        for (const auto& line : g.m_Lines)
            if (line.m_InUse && line.m_Actor == actor &&
                K_SecondsSince(line.m_Start) <= line.m_Length + 1.0f)
                overdue = 0;
        g.m_Lock.Leave();
        if (!playing) break;
        if (overdue) {
            dialogue_internal::StopLines(actor, 0.0f);
            g.m_Lock.Enter();
            // Clears what the callbacks of the stopped lines have not already freed.
            for (auto& line : g.m_Lines)
                if (line.m_InUse && line.m_Actor == actor) line = dialogue_internal::LineRecord();
            g.m_Playing[actor] = 0;
            g.m_Lock.Leave();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Released only after the lines have ended, since the device was given this archive to play
    // them from.
    dialogue_internal::ReleaseActor(actor);
}

// Ignores the reference counts and doesn't wait for lines to end. Speech and subtitles must be
// enabled again afterwards.
void DialoguePlayer::UnloadAll() {
    DialogueState& g = Dialogue();
    dialogue_internal::StopLines(-1, 0.0f);
    g.m_Lock.Enter();
    for (auto& line : g.m_Lines) line = dialogue_internal::LineRecord();
    for (int& playing : g.m_Playing) playing = 0;
    g.m_Lock.Leave();
    for (int a = 0; a < kActorCount; ++a) dialogue_internal::ReleaseActor(a);
    g.m_SpeechOn = 0;
    g.m_SubtitlesOn = 0;
}

void DialoguePlayer::EnableSpeech() {
    Dialogue().m_SpeechOn = 1;
}

void DialoguePlayer::DisableSpeech() {
    // Cleared before the stop, so that a later PlayLine starts no new voice.
    Dialogue().m_SpeechOn = 0;
    dialogue_internal::StopLines(-1, 0.5f);
}

void DialoguePlayer::EnableSubtitles() {
    Dialogue().m_SubtitlesOn = 1;
}

void DialoguePlayer::DisableSubtitles() {
    Dialogue().m_SubtitlesOn = 0;
}

int DialoguePlayer::PlayLine(int actor, int line, uint32_t delay, uint32_t& duration) {
    DialogueState& g = Dialogue();
    duration = 0;
    if (actor < 0 || actor >= kActorCount || line < 0) return 0;
    K_String file;
    const char* pName = g.m_Names[actor].GetNarrow();
    file.Format("%s_%04d.wav", pName ? pName : "", line);
    float length = 0.0f;
    // The upper limit keeps the milliseconds within 32 bits: 4.0e6 s is 4.0e9 ms, below about
    // 4.29e9. A length that can't be had counts as 0, so the duration is then the delay alone.
    if (SoundSystem::GetFileLength(file, g.m_pArchives[actor], length) != 0 ||
        !std::isfinite(length) || length < 0.0f || length > 4.0e6f)
        length = 0.0f;
    duration = delay + uint32_t(length * 1000.0f);

    // Tells whether the line has text, even if subtitles are off and nothing is shown.
    int subtitle = 0;
    K_TextTable* pTable = g.m_Tables[actor] ? K_GetTextTable(g.m_Tables[actor]) : nullptr;
    K_String text;
    if (pTable && pTable->GetText(text, uint32_t(line))) {
        subtitle = 1;
        const Data_DialogueResources* pRow =
            g.m_pRows ? g.m_pRows->FindDialogueActor(actor) : nullptr;
        if (g.m_SubtitlesOn && gAudioSeams.m_pAddSubtitle)
            gAudioSeams.m_pAddSubtitle(text, duration, pRow ? pRow->m_SubtitleRed : 1.0f,
                                       pRow ? pRow->m_SubtitleGreen : 1.0f,
                                       pRow ? pRow->m_SubtitleBlue : 1.0f, 1.0f);
    }

    // Without speech, or without a device, the line counts as spoken.
    if (!g.m_SpeechOn || !SoundSystem::IsStarted()) return subtitle;
    if (!(length > 0.0f)) return 0;
    g.m_Lock.Enter();
    int record = -1;
    for (int i = 0; i < kLineRecords && record < 0; ++i)
        if (!g.m_Lines[i].m_InUse) record = i;
    // The record is claimed and counted before Play, because the callback needs its index and may
    // come before Play returns.
    if (record >= 0) {
        g.m_Lines[record].m_InUse = 1;
        g.m_Lines[record].m_Actor = actor;
        g.m_Lines[record].m_Voice = 0;
        g.m_Lines[record].m_Start = K_GetPerformanceCounter();
        g.m_Lines[record].m_Length = length;
        ++g.m_Playing[actor];
    }
    g.m_Lock.Leave();
    // With all records in use the line isn't spoken, though its subtitle may already have been
    // sent.
    if (record < 0) return 0;
    uint32_t voice = 0;
    const int result = SoundSystem::Play(file, g.m_pArchives[actor], nullptr, 0,
                                         &dialogue_internal::OnLineFinished, uintptr_t(record), 0,
                                         &voice, 0, 0, g.m_Volume, 0.0f, 0.0f, 0.0f);
    g.m_Lock.Enter();
    // The line may already have ended and freed its record; a voice written then would stay in a
    // free record.
    if (g.m_Lines[record].m_InUse && g.m_Lines[record].m_Actor == actor)
        g.m_Lines[record].m_Voice = voice;
    g.m_Lock.Leave();
    return result == 0 && subtitle;
}

// A line counts from the moment PlayLine claims its record, before the device has started it.
int DialoguePlayer::IsPlaying() {
    DialogueState& g = Dialogue();
    g.m_Lock.Enter();
    int playing = 0;
    for (int count : g.m_Playing) playing |= count > 0;
    g.m_Lock.Leave();
    return playing;
}

float DialoguePlayer::GetVolume() {
    return Dialogue().m_Volume;
}

// Follows the volume only on muting or when set while muted: after Init at 1.0, an unmuted
// SetVolume(0.4) leaves this at 1.0.
float DialoguePlayer::GetRememberedVolume() {
    return Dialogue().m_Remembered;
}

// While muted the new value waits in m_Remembered, so moving the volume doesn't end the mute.
// PlayLine reads m_Volume at the start of a line, so lines already playing keep theirs.
void DialoguePlayer::SetVolume(float volume) {
    DialogueState& g = Dialogue();
    volume = dialogue_internal::StoredVolume(volume);
    if (g.m_Muted)
        g.m_Remembered = volume;
    else
        g.m_Volume = volume;
}

void DialoguePlayer::SetMute(int mute) {
    DialogueState& g = Dialogue();
    mute = mute ? 1 : 0;
    // Muting twice would otherwise store the muted 0 as the remembered volume and lose the real
    // one.
    if (mute == g.m_Muted) return;
    if (mute) {
        g.m_Remembered = g.m_Volume;
        g.m_Volume = 0.0f;
    } else {
        g.m_Volume = g.m_Remembered;
    }
    g.m_Muted = mute;
}

int DialoguePlayer::IsMuted() {
    return Dialogue().m_Muted;
}

void DialoguePlayer::SaveSettings() {
    const DialogueState& g = Dialogue();
    // Muted at 0.6, m_Volume is 0, so 0.6 is what gets saved; Init then sets 0.6 and mutes again,
    // and unmuting brings 0.6 back.
    const float volume = g.m_Muted ? g.m_Remembered : g.m_Volume;
    uint32_t bits = 0;
    // The float is stored as its raw bits in a DWORD, not converted to a whole number, which would
    // turn 0.6 into 0.
    std::memcpy(&bits, &volume, sizeof bits);
    K_RegistryWriteDword(K_String("DialogMute"), uint32_t(g.m_Muted));
    K_RegistryWriteDword(K_String("DialogVolume"), bits);
}

int DialoguePlayer::GetReferenceCount(int actor) {
    return actor >= 0 && actor < kActorCount ? Dialogue().m_References[actor] : 0;
}

// Takes the lock because the device's callback may be lowering the count; an actor out of range
// answers 0.
int DialoguePlayer::GetPlayingCount(int actor) {
    if (actor < 0 || actor >= kActorCount) return 0;
    DialogueState& g = Dialogue();
    g.m_Lock.Enter();
    const int count = g.m_Playing[actor];
    g.m_Lock.Leave();
    return count;
}
