/*
 * Holds one player's skirmish settings, key map and clan playlists in memory and moves them to and
 * from a ".kmp" file. Load parses the bytes into a PlayerProfileFile, lays the defaults down, then
 * passes the stored values through the same range-checked setters the screens can use. Files of
 * format 5 or below, and names that are too long, are rewritten at once through MoveTo. Changes
 * set m_Modified, which Save requires and clears after a successful write. The playlists live in
 * one flat block of flags, play orders, counts and shuffle flags, whose counts are derived from
 * the flags.
 */
#include "frontend/PlayerProfile.h"

#include "database/Data_Audio.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_TextTable.h"
#include "platform/Profile.h"
#include "platform/UserData.h"

#include <cstring>
#include <string>
#include <vector>

namespace playerprofile_internal {

constexpr uint32_t kNewProfileText = 220;
// The index in this array is the section number used throughout the playlist block and in saved
// files, so reordering it would hand stored playlists to other clans.
constexpr int32_t kPlaylistClans[4] = {0, 2, 3, 5};
// The block holds four flag tables, then four order tables, of 24 entries each: flags at 0..95,
// orders at 96..191, counts at 192..195 and shuffle flags at 196..199.
constexpr int32_t kCountsAt = 2 * 4 * kPlaylistTracks; // 192
constexpr int32_t kShuffleAt = kCountsAt + 4;          // 196
// A profile file is under 3 KB; anything far larger is no profile.
constexpr uint32_t kMaxProfileFileSize = 1u << 20;

// A negative value means no limit. It is shared by all profiles, so a test that sets it has to set
// it back.
int64_t sWriteLimit = -1;

// The game type a new profile prefers: the start settings file beside the program may name one
// ("[NewProfile]", "GameType"), so that a game's first skirmish can be a town game; out of range
// or absent, 0.
int32_t NewProfileGameType() {
    K_String path;
    path.SetToProgramDirectory();
    path += "\\Kaidomar.ini";
    const char* narrow = path.GetNarrow();
    std::string native = narrow ? narrow : "";
    // The path is built with backslashes, but the settings reader is given forward slashes.
    for (char& c : native)
        if (c == '\\') c = '/';
    const int type = platform::GetProfileInt("NewProfile", "GameType", 0, native);
    // A setting of 2 is returned as 2, while 4 or -1 gives 0, so the result is within the range
    // SetGameType accepts.
    return type >= 0 && type <= 3 ? int32_t(type) : 0;
}

// The clan's section of the block (0..3), -1 for a clan without a playlist.
int Section(int32_t clan) {
    // Clan 3 gives section 2; clans 1 and 4 are not in the table and give -1, which callers must
    // check before indexing.
    for (int i = 0; i < 4; ++i)
        if (kPlaylistClans[i] == clan) return i;
    return -1;
}
int32_t FlagAt(int section, int32_t track) {
    // Section 1, track 5 is at 1 * 24 + 5 = 29.
    return section * kPlaylistTracks + track;
}
int32_t OrderAt(int section, int32_t position) {
    // The orders follow the four flag tables: section 2, position 3 is at 96 + 48 + 3 = 147.
    return 4 * kPlaylistTracks + section * kPlaylistTracks + position;
}

int InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// The profile's own version-7 record.
PlayerProfileFile ToFile(const PlayerProfile& p) {
    PlayerProfileFile file;
    file.m_Product = kProfileProduct;
    // The order here must match kCurrent in ApplyValues entry for entry, since the file stores
    // bare values without labels.
    file.m_Values = {p.m_Difficulty,  p.m_Clan,        p.m_RandomClan,   p.m_Colour,
                     p.m_Side,        p.m_TwoWayPreference, p.m_ChatSound, p.m_ArmySize,
                     p.m_OptionWordA, p.m_Resources,   p.m_Horses,       p.m_PeasantCap,
                     p.m_RiceRegrowth, p.m_YinYang,    p.m_GameType,     p.m_OptionWordB,
                     p.m_GameSpeed,   p.m_DifficultyChoice, p.m_FixedStarts};
    file.m_TableLength = uint32_t(kPlaylistTracks);
    // This copies the flag and order tables, 192 values, and stops before the counts. They are not
    // stored, because Load works them out again from the flags.
    file.m_Tables.assign(p.m_Playlists, p.m_Playlists + kCountsAt);
    for (int i = 0; i < 4; ++i) file.m_Shuffle[i] = p.m_Playlists[kShuffleAt + i];
    file.m_KeyCount = uint32_t(kHotKeyCount);
    // Every slot is written in slot order.
    for (int32_t i = 0; i < kHotKeyCount; ++i) {
        const KeyBinding* pBinding = p.m_KeyMap.GetSlotBinding(i);
        file.m_Keys.push_back({pBinding->m_Key, pBinding->m_Modifiers, pBinding->m_OnPress});
    }
    file.m_LevelFile = p.m_LevelFile;
    return file;
}

K_String DefaultProfileName() {
    K_String name;
    PlayerProfileList::GetDefaultName(name);
    return name;
}

} // namespace playerprofile_internal
using namespace playerprofile_internal;

// Everything starts at zero with no name and unmodified, so Save does nothing on a fresh object.
// These zeros are not the defaults of a new profile; those come from SetDefaults.
PlayerProfile::PlayerProfile()
    : m_Id(0), m_Modified(0), m_Difficulty(0), m_Clan(0), m_RandomClan(0), m_Colour(0), m_Side(0),
      m_TwoWayPreference(0), m_ChatSound(0), m_ArmySize(0), m_OptionWordA(0), m_Resources(0),
      m_Horses(0), m_PeasantCap(0), m_RiceRegrowth(0), m_YinYang(0), m_GameType(0),
      m_OptionWordB(0), m_GameSpeed(0), m_DifficultyChoice(0), m_FixedStarts(0), m_Playlists() {}

PlayerProfile::~PlayerProfile() = default;

void PlayerProfile::SetDefaults() {
    m_Id = 0;
    // The name is left empty, and Save refuses an empty name, so a new profile still needs SetName
    // or MakeUniqueName.
    m_Name.Clear();
    m_Difficulty = 2;
    m_Clan = 0;
    m_RandomClan = 0;
    m_Colour = 0;
    m_Side = 1;
    m_TwoWayPreference = 0;
    m_ChatSound = 0;
    m_ArmySize = 1;
    m_OptionWordA = 0;
    m_Resources = 2;
    m_Horses = 2;
    m_PeasantCap = 1;
    m_RiceRegrowth = 2;
    m_YinYang = 1;
    m_GameType = NewProfileGameType();
    m_OptionWordB = 0;
    m_GameSpeed = 4;
    m_DifficultyChoice = 0;
    m_FixedStarts = 1;
    std::memset(m_Playlists, 0, sizeof m_Playlists);
    // The four clans' lists are built from the music data on a zeroed block, so no old flags or
    // counts can leak in.
    for (int32_t clan : kPlaylistClans) SetDefaultPlaylist(clan);
    K_String keyFile;
    K_File file;
    // The player's key file is preferred; if it is not found, does not open or cannot be read, the
    // built-in bindings are used.
    if (!KeyMap::FindKeyFile(keyFile, 0) || !file.Open(keyFile.GetWide()) || !m_KeyMap.Read(file))
        m_KeyMap.SetDefaults();
    m_LevelFile = u"Center Ring (8).rnw";
    // A defaulted profile counts as changed, so Save will write it once it has a name. Load clears
    // the mark again at its end.
    m_Modified = 1;
}

int PlayerProfile::SetName(const K_String& name) {
    PlayerProfile other;
    // A match with the same m_Id is this profile itself, so setting its own name again is
    // accepted. Only the name in memory changes: the file under the old name stays, and DeleteFile
    // afterwards works on the new name.
    if (PlayerProfileList::FindByName(&other, name) && other.m_Id != m_Id) return 0;
    m_Name = name;
    m_Modified = 1;
    return 1;
}

void PlayerProfile::MakeUniqueName() {
    K_String base;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(base, kNewProfileText);
    K_String name(base);
    // The plain text is tried first, then the text with 1, 2 and so on appended, until no listed
    // profile has that name.
    for (int n = 1; PlayerProfileList::Exists(name); ++n) name = base + n;
    m_Name = name;
    m_Modified = 1;
}

// Both bounds are inclusive. A refused value returns 0 and leaves the member and m_Modified
// untouched: SetColour(7) is stored, SetColour(8) is not. The common signature lets ApplyValues
// call these setters through a table.
#define KAIDOMAR_PROFILE_SETTER(Name, member, low, high)                                          \
    int PlayerProfile::Set##Name(int32_t value) {                                                 \
        if (!InRange(value, low, high)) return 0;                                                 \
        member = value;                                                                           \
        m_Modified = 1;                                                                           \
        return 1;                                                                                 \
    }
// These ranges also decide which files load, since ApplyValues uses the same setters; narrowing
// one makes profiles holding the dropped values unreadable. Side spans the whole int32_t range and
// so refuses nothing.
KAIDOMAR_PROFILE_SETTER(Difficulty, m_Difficulty, 0, 4)
KAIDOMAR_PROFILE_SETTER(RandomClan, m_RandomClan, 0, 1)
KAIDOMAR_PROFILE_SETTER(Colour, m_Colour, 0, 7)
KAIDOMAR_PROFILE_SETTER(Side, m_Side, INT32_MIN, INT32_MAX)
KAIDOMAR_PROFILE_SETTER(TwoWayPreference, m_TwoWayPreference, 0, 2)
KAIDOMAR_PROFILE_SETTER(ChatSound, m_ChatSound, 0, 1)
KAIDOMAR_PROFILE_SETTER(ArmySize, m_ArmySize, 0, 3)
KAIDOMAR_PROFILE_SETTER(OptionWordA, m_OptionWordA, 0, 3)
KAIDOMAR_PROFILE_SETTER(Resources, m_Resources, 0, 3)
KAIDOMAR_PROFILE_SETTER(Horses, m_Horses, 0, 3)
KAIDOMAR_PROFILE_SETTER(PeasantCap, m_PeasantCap, 0, 2)
KAIDOMAR_PROFILE_SETTER(RiceRegrowth, m_RiceRegrowth, 0, 3)
KAIDOMAR_PROFILE_SETTER(YinYang, m_YinYang, 0, 2)
KAIDOMAR_PROFILE_SETTER(GameType, m_GameType, 0, 3)
KAIDOMAR_PROFILE_SETTER(OptionWordB, m_OptionWordB, 0, 3)
KAIDOMAR_PROFILE_SETTER(GameSpeed, m_GameSpeed, 0, 8)
KAIDOMAR_PROFILE_SETTER(DifficultyChoice, m_DifficultyChoice, 0, 1)
KAIDOMAR_PROFILE_SETTER(FixedStarts, m_FixedStarts, 0, 1)
#undef KAIDOMAR_PROFILE_SETTER

int PlayerProfile::SetClan(int32_t value) {
    if (!InRange(value, 0, 5)) return 0;
    m_Clan = value;
    // Choosing a clan cancels the random choice. Code that wants both must therefore call
    // SetRandomClan after SetClan, as the value order in ApplyValues does.
    m_RandomClan = 0;
    m_Modified = 1;
    return 1;
}

void PlayerProfile::SetKeyMap(const KeyMap& keyMap) {
    m_KeyMap = keyMap;
    m_Modified = 1;
}

void PlayerProfile::SetPlaylists(const int32_t (&block)[kPlaylistBlockSize]) {
    // The block is taken as it is, counts included, and nothing is recounted, so the caller must
    // pass counts that agree with the flags.
    std::memcpy(m_Playlists, block, sizeof m_Playlists);
    m_Modified = 1;
}

void PlayerProfile::SetLevelFile(const K_String& name) {
    m_LevelFile = name;
    m_Modified = 1;
}

int PlayerProfile::IsTrackInPlaylist(int32_t clan, int32_t track) const {
    const int section = Section(clan);
    if (section < 0 || track < 0 || track >= kPlaylistTracks) return 0;
    // The stored flag is returned unchanged. SetTrackInPlaylist stores 0 or 1, but Load copies the
    // file's value, so test it for nonzero.
    return m_Playlists[FlagAt(section, track)];
}

int32_t PlayerProfile::GetPlaylistEntry(int32_t clan, int32_t position) const {
    const int section = Section(clan);
    // 0 is also a valid track number, so a caller has to keep position below GetPlaylistCount to
    // tell an entry from an unused place.
    if (section < 0 || position < 0 || position >= kPlaylistTracks) return 0;
    return m_Playlists[OrderAt(section, position)];
}

int32_t PlayerProfile::GetPlaylistCount(int32_t clan) const {
    const int section = Section(clan);
    return section < 0 ? 0 : m_Playlists[kCountsAt + section];
}

int PlayerProfile::GetShuffle(int32_t clan) const {
    const int section = Section(clan);
    return section < 0 ? 0 : m_Playlists[kShuffleAt + section];
}

// The play order's valid entries are its first count: a track set joins at the old count's
// position, so that the first track is at position 0 and the 24th still fits; a track cleared
// leaves the order, the later ones moving up. Setting a track already set changes nothing.
void PlayerProfile::SetTrackInPlaylist(int32_t clan, int32_t track, int flag) {
    const int section = Section(clan);
    if (section < 0 || track < 0 || track >= kPlaylistTracks) return;
    const int32_t was = m_Playlists[FlagAt(section, track)];
    // The old flag and count are read before RecountPlaylists overwrites the count; the old count
    // is where a new track goes.
    const int32_t oldCount = m_Playlists[kCountsAt + section];
    m_Playlists[FlagAt(section, track)] = flag ? 1 : 0;
    RecountPlaylists();
    if (flag && !was && oldCount < kPlaylistTracks) m_Playlists[OrderAt(section, oldCount)] = track;
    if (!flag && was) {
        int32_t kept = 0;
        // The list is compacted in place, which works because kept never runs ahead of p. Clearing
        // track 7 from 4, 7, 9 gives 4, 9, and the loop below zeroes the third place.
        for (int32_t p = 0; p < oldCount && p < kPlaylistTracks; ++p) {
            const int32_t entry = m_Playlists[OrderAt(section, p)];
            if (entry != track) m_Playlists[OrderAt(section, kept++)] = entry;
        }
        for (; kept < oldCount && kept < kPlaylistTracks; ++kept) m_Playlists[OrderAt(section, kept)] = 0;
    }
    m_Modified = 1;
}

void PlayerProfile::SetDefaultPlaylist(int32_t clan) {
    const int section = Section(clan);
    if (section < 0) return;
    // Clearing goes through SetTrackInPlaylist so that flags and counts fall together; the loop
    // after it wipes places beyond the count as well.
    for (int32_t track = 0; track < kPlaylistTracks; ++track) SetTrackInPlaylist(clan, track, 0);
    for (int32_t p = 0; p < kPlaylistTracks; ++p) m_Playlists[OrderAt(section, p)] = 0;
    for (int32_t track = 0; track < kPlaylistTracks; ++track) {
        const Data_Music* pRow = GetFrontEndSeams().FindMusicTrack(track);
        // Track numbers without a music row are passed over and stay out of the list. The others
        // join in ascending order, which becomes the default play order.
        if (!pRow) continue;
        for (int32_t key : pRow->m_PlaylistKey)
            if (key == clan) {
                SetTrackInPlaylist(clan, track, 1);
                // One matching key is enough, so a row that lists the clan twice does not add the
                // track again.
                break;
            }
    }
    m_Playlists[kShuffleAt + section] = 0;
}

void PlayerProfile::RecountPlaylists() {
    for (int section = 0; section < 4; ++section) {
        int32_t count = 0;
        // Any nonzero flag counts as one track. The order tables are not touched, so callers that
        // change flags must keep the order in step themselves.
        for (int32_t track = 0; track < kPlaylistTracks; ++track) count += m_Playlists[FlagAt(section, track)] ? 1 : 0;
        m_Playlists[kCountsAt + section] = count;
    }
}

// The values of each stored layout, in file order, and the setter each passes through; a
// refused value fails the load at its offset.
int PlayerProfile::ApplyValues(const PlayerProfileFile& file) {
    using Setter = int (PlayerProfile::*)(int32_t);
    // SetClan has to stand before SetRandomClan, because it resets the random flag and would
    // otherwise wipe the value just loaded.
    static const Setter kCurrent[kProfileValueCount] = {
        &PlayerProfile::SetDifficulty,  &PlayerProfile::SetClan,        &PlayerProfile::SetRandomClan,
        &PlayerProfile::SetColour,      &PlayerProfile::SetSide,        &PlayerProfile::SetTwoWayPreference,
        &PlayerProfile::SetChatSound,   &PlayerProfile::SetArmySize,    &PlayerProfile::SetOptionWordA,
        &PlayerProfile::SetResources,   &PlayerProfile::SetHorses,      &PlayerProfile::SetPeasantCap,
        &PlayerProfile::SetRiceRegrowth, &PlayerProfile::SetYinYang,    &PlayerProfile::SetGameType,
        &PlayerProfile::SetOptionWordB, &PlayerProfile::SetGameSpeed,   &PlayerProfile::SetDifficultyChoice,
        &PlayerProfile::SetFixedStarts};
    static const Setter kOld[12] = {
        &PlayerProfile::SetDifficulty, &PlayerProfile::SetClan,        &PlayerProfile::SetColour,
        &PlayerProfile::SetSide,       &PlayerProfile::SetArmySize,    &PlayerProfile::SetOptionWordA,
        &PlayerProfile::SetResources,  &PlayerProfile::SetHorses,      &PlayerProfile::SetPeasantCap,
        &PlayerProfile::SetRiceRegrowth, &PlayerProfile::SetGameType,  &PlayerProfile::SetOptionWordB};
    // Formats 6 and up use the full list and 2 to 5 the twelve older values. Format 1 has no
    // difficulty, so its table starts one entry later and its first value goes to SetClan.
    const Setter* setters = file.m_Version >= 6 ? kCurrent : file.m_Version == 1 ? kOld + 1 : kOld;
    for (size_t i = 0; i < file.m_Values.size(); ++i) {
        if (!(this->*setters[i])(file.m_Values[i])) {
            // Values are four bytes each, so a refusal of the third one, i = 2, is reported 8
            // bytes past the start of the values.
            K_ReportRefusalFormat(m_Name, file.m_ValuesOffset + int64_t(4 * i),
                                  "profile value %zu out of range", i);
            return 0;
        }
    }
    return 1;
}

int PlayerProfile::Load(const K_String& path) {
    std::vector<uint8_t> bytes;
    K_File in;
    uint32_t size = 0;
    // The size is checked before the buffer is allocated, so a huge file is turned away without
    // its size being requested from memory.
    if (!in.Open(path.GetWide()) || !in.GetSize32(size) || size > kMaxProfileFileSize) {
        K_ReportRefusal(path, "profile file cannot be read", -1);
        return 0;
    }
    bytes.resize(size);
    if (!in.Read(bytes.data(), 1, size)) {
        K_ReportRefusal(path, "profile file cannot be read", 0);
        return 0;
    }
    PlayerProfileFile file;
    K_RefusalReason why;
    // Until this parse succeeds the profile itself is untouched; from SetDefaults on, a failed
    // load has already replaced its former contents.
    if (!file.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path, why);
        return 0;
    }
    // The defaults go in first so that whatever the file does not carry, such as a key block,
    // still has a usable value.
    SetDefaults();
    // Formats up to 5 carry the name inside the file; later ones are named by the file itself, so
    // renaming such a file renames the profile.
    const int old = file.m_Version <= 5;
    if (old) {
        m_Name = file.m_Name;
    } else {
        path.GetFileName(m_Name, 0);
    }
    // A file named ".kmp" has no name to play under; nothing is loaded (and nothing deleted).
    if (m_Name.IsEmpty()) {
        K_ReportRefusal(path, "profile has no name", -1);
        return 0;
    }
    // The name is set by now because ApplyValues uses it in its refusal report.
    if (!ApplyValues(file)) return 0;
    if (old) {
        // These are the fields the twelve older values do not cover. The game speed comes from the
        // current option, not from the default of 4, and the playlists are zeroed so that an old
        // file without tables ends with empty lists, not the default ones.
        m_RandomClan = 0;
        m_ChatSound = 0;
        m_YinYang = 1;
        m_GameSpeed = GetFrontEndSeams().GetGameSpeedOption();
        m_DifficultyChoice = 0;
        m_FixedStarts = 1;
        m_LevelFile.Clear();
        if (file.m_Version == 1) m_Difficulty = 2;
        std::memset(m_Playlists, 0, sizeof m_Playlists);
    }
    // Tables shorter than 24 leave the rest of each table as it was (the defaults).
    const uint32_t length = file.m_TableLength;
    // The file's tables are packed at their own length but spread out to 24 per table here: with
    // length 20, entry 3 of table 1 moves from index 23 to index 27.
    for (int32_t t = 0; t < kPlaylistTableCount && !file.m_Tables.empty(); ++t)
        for (uint32_t i = 0; i < length; ++i)
            m_Playlists[t * kPlaylistTracks + int32_t(i)] = file.m_Tables[size_t(t) * length + i];
    for (int i = 0; i < 4; ++i) m_Playlists[kShuffleAt + i] = file.m_Version >= 4 ? file.m_Shuffle[i] : 0;
    // A negative offset means the file has no key block, and the map from SetDefaults stays.
    if (file.m_KeyBlockOffset >= 0) {
        // The map's own reader, so that a bad binding is left unbound as in a key file.
        if (!in.Seek(file.m_KeyBlockOffset) || !m_KeyMap.Read(in)) return 0;
    }
    // The file is closed before MoveTo, which may replace or delete this very path.
    in.Close();
    if (!old) m_LevelFile = file.m_LevelFile;
    // The tables were copied without counts, so they must be rebuilt before anyone asks for a
    // playlist's length.
    RecountPlaylists();

    const int cut = m_Name.GetLength() > kProfileNameLength;
    if (cut) m_Name.Remove(int(kProfileNameLength), int(m_Name.GetLength() - kProfileNameLength));
    if ((old || cut) && !MoveTo(path)) return 0;
    // The setters above marked the profile as changed; after loading it counts as unchanged, so
    // Save does nothing until a real edit.
    m_Modified = 0;
    return 1;
}

// An upgraded or shortened profile goes to the file of its name. The new file is written whole
// before the old one goes; a name whose file already exists leaves the old file alone, unlisted.
int PlayerProfile::MoveTo(const K_String& oldPath) {
    if (m_Name == DefaultProfileName()) return 1; // never written; the list skips it
    K_String newPath;
    if (!GetProfilePath(m_Name, newPath)) return 0;
    K_String oldName, oldFolder, newFolder;
    oldPath.GetFileName(oldName, 1);
    oldPath.GetDirectory(oldFolder, 0);
    newPath.GetDirectory(newFolder, 0);
    K_String newName;
    newPath.GetFileName(newName, 1);
    // When name and folder are unchanged, the upgrade rewrites the file in place. This test must
    // come before the existence check, which would otherwise take the profile's own file for a
    // clash.
    if (oldName == newName && oldFolder == newFolder) return WriteFile(newPath);
    if (K_FileExists(newPath.GetWide())) {
        K_ReportRefusal(oldPath, "a profile of the shortened name exists", -1);
        return 0;
    }
    if (!WriteFile(newPath)) return 0;
    K_DeleteFile(oldPath.GetWide());
    return 1;
}

int PlayerProfile::Save() {
    // A return of 0 also means there was nothing to save, so it is not by itself a sign of
    // failure. The default profile is never written.
    if (!m_Modified || m_Name.IsEmpty() || m_Name == DefaultProfileName()) return 0;
    K_String path;
    if (!GetProfilePath(m_Name, path) || !WriteFile(path)) return 0;
    // The mark is cleared only after the write succeeded, so a failed save can simply be tried
    // again.
    m_Modified = 0;
    return 1;
}

int PlayerProfile::WriteFile(const K_String& path) {
    // The whole file is built in memory first, so the writer gets it in a single call.
    const std::vector<uint8_t> bytes = ToFile(*this).Write();
    K_SafeFileWriter writer;
    if (!writer.Open(path.GetWide())) return 0;
    uint32_t count = uint32_t(bytes.size());
    // With a limit of 100, a 900-byte profile writes 100 bytes and then a failing write. A profile
    // that fits the limit is written normally.
    if (sWriteLimit >= 0 && int64_t(count) > sWriteLimit) {
        count = uint32_t(sWriteLimit);
        writer.GetFile().Write(bytes.data(), 1, count);
        writer.GetFile().Write(nullptr, 1, 1); // the failure the test asked for
    } else {
        writer.GetFile().Write(bytes.data(), 1, count);
    }
    return writer.Commit();
}

int PlayerProfile::DeleteFile() const {
    K_String path;
    // The path comes from the current name, not from where the profile was loaded, so a profile to
    // be renamed has to be deleted before SetName.
    if (!GetProfilePath(m_Name, path)) return 0;
    return K_DeleteFile(path.GetWide());
}

void PlayerProfile::GetProfilesFolder(K_String& out) {
    out.Clear();
    const std::string folder = platform::GetUserDataFolder();
    // Without a user data folder the result stays empty, which GetProfilePath turns into a
    // refusal.
    if (folder.empty()) return;
    out.SetNarrow(folder.c_str());
    // A folder of "C:/Data" becomes "C:\Data\PlayerProfiles\". The folder is only named here, not
    // created.
    out.ReplaceChar(u'/', u'\\');
    out.AddTrailingBackslash();
    out += u"PlayerProfiles\\";
}

int PlayerProfile::GetProfilePath(const K_String& name, K_String& out) {
    // The result is cleared before the name is read, so name and out must not be the same string.
    // On refusal out stays empty.
    out.Clear();
    if (!IsBareProfileName(name)) return 0;
    K_String folder;
    GetProfilesFolder(folder);
    if (folder.IsEmpty()) return 0;
    out = folder;
    // Always the extension, even after a dot in the name: the list reads only ".kmp" files.
    out += name;
    out += u".kmp";
    return 1;
}

void PlayerProfile::SetWriteLimitForTests(int64_t bytes) {
    // A negative value switches the limit off again.
    sWriteLimit = bytes;
}
