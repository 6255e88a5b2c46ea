// The scripts part of a saved game read and written field by field. The walk is the game's
// loader's without its effects: nothing is loaded, no id is renewed, and the interface blocks
// run until the next marker as the loader reads the blocks of scripts whose library is missing.
#include "savegame/ScriptSavedPart.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"

#include <cstring>

// Turns the scripts part of a saved game into a ScriptSavedPart and back, byte for byte, without
// touching running scripts. PartReader and PartWriter go through the same field order, so a change
// to one side's layout needs the same change on the other. Numbered markers divide the sections,
// and their one-byte number rises by one each time. The plain entry points handle a part that is a
// whole file, while the InFile ones continue a saved game's shared marker counter and advance it
// only on success. Refused reads report a check and an offset and return 0, and the record may
// then be partly filled.
static_assert(ScriptSavedPart::kCampaignGlobalCount == RiziruScriptManager::kCampaignGlobalCount);
static_assert(ScriptSavedPart::kMaxScriptGlobals == RiziruScriptInterface::kScriptGlobalCount);
// Interface() moves the parameters with a literal 10 on both sides, so a changed parameter count
// has to be carried into those two calls as well.
static_assert(sizeof(ScriptSavedInterface::m_Parameters) / 4 == RiziruScriptInterface::kScriptParamCount);
// Queued calls are read and written as raw struct images, so padding or a new field in
// ScriptSavedCall would shift every byte after them.
static_assert(sizeof(ScriptSavedCall) == ScriptThreadPool::kSavedCallBytes);

namespace kscriptsavedpart_internal {

int Get(K_File& file, uint32_t& value) { return file.Read(&value, 4, 1); }
int Put(K_File& file, uint32_t value) { return file.Write(&value, 4, 1); }

// Returns 0 so that a failing check can report and leave in one return statement.
int Refuse(K_File& file, const char* check, int64_t at) {
    K_ReportRefusal(file, check, at);
    return 0;
}

// 1 when count records of at least minimum bytes each can still be in the file.
int Fits(K_File& file, uint32_t count, uint32_t minimum) {
    const int64_t left = file.GetSize() - file.Tell();
    // The product is taken in 64 bits, so a count such as 0xFFFFFFFF cannot wrap to a small size
    // and pass. Callers check this before they resize or loop on a count from the file.
    return left >= 0 && uint64_t(count) * minimum <= uint64_t(left);
}

// The next four bytes are a marker's letters (the position stays).
int NextIsMarker(K_File& file) {
    const int64_t at = file.Tell();
    uint8_t bytes[4];
    // With fewer than four bytes left the read fails and this gives 0. The script loop in Part()
    // then tries one more block, whose own read reports the cut.
    const int marker = file.Read(bytes, 4, 1) && std::memcmp(bytes, "GOOD", 4) == 0;
    file.Seek(at);
    return marker;
}

// The wide stored form: a zero byte, the length in units as four bytes, then each unit low byte
// first. "Hi" gives 00 02 00 00 00 48 00 69 00 on a little-endian machine, and a string without
// wide text gives five zero bytes.
std::vector<uint8_t> WideForm(const K_String& text) {
    std::vector<uint8_t> bytes(5, 0);
    const uint32_t size = text.GetWide() ? text.GetSize() : 0;
    std::memcpy(&bytes[1], &size, 4);
    const char16_t* units = text.GetWide();
    for (uint32_t i = 0; i < size; ++i) {
        bytes.push_back(uint8_t(units[i]));
        bytes.push_back(uint8_t(units[i] >> 8));
    }
    return bytes;
}

// The string as K_String reads it; its stored bytes are kept when writing the text would not
// give them back (the narrow form).
int ReadString(K_File& file, ScriptSavedString& out) {
    // The string is read twice: once by K_String to find its text and its end, then again as raw
    // bytes from the same start. The second read leaves the file at the end of the string, where
    // the next field begins.
    const int64_t at = file.Tell();
    if (!out.m_Text.Read(file)) return 0;
    const int64_t end = file.Tell();
    std::vector<uint8_t> stored(size_t(end - at));
    if (!file.Seek(at) || !file.Read(stored.data(), uint32_t(stored.size()), 1)) return 0;
    out.m_Stored.clear();
    // An empty m_Stored means that the text alone is enough to write the string. Otherwise the
    // stored bytes win when writing, so code that changes m_Text after a read must also clear
    // m_Stored.
    if (stored != WideForm(out.m_Text)) out.m_Stored = std::move(stored);
    return 1;
}

// Reads one part in one pass. The marker state runs through the whole part, so a reader serves for
// a single Part() call.
class PartReader {
public:
    PartReader(K_File& file, ScriptSavedPart& part) : m_File(file), m_Part(part) {}
    // Inside a whole saved game: the first marker must carry the file's counter, and the part
    // ends where the next one begins.
    PartReader(K_File& file, ScriptSavedPart& part, uint8_t firstMarker)
        : m_File(file), m_Part(part), m_Seen(1), m_Next(firstMarker), m_InFile(1) {
        m_Part.m_FirstMarker = firstMarker;
    }

    // Takes the next marker and checks its letters and number. In a part read alone the first
    // marker may carry any number, which is kept in m_FirstMarker so that a rewrite starts from
    // the same one. Each later marker must be one higher.
    int Marker(const char* check) {
        const int64_t at = m_File.Tell();
        uint8_t marker[5];
        if (!m_File.Read(marker, 5, 1) || std::memcmp(marker, "GOOD", 4) != 0)
            return Refuse(m_File, check, at);
        if (!m_Seen) {
            m_Seen = 1;
            m_Part.m_FirstMarker = marker[4];
        } else if (marker[4] != m_Next) {
            return Refuse(m_File, check, at);
        }
        // The number is one byte and wraps, so 255 is followed by 0.
        m_Next = uint8_t(marker[4] + 1);
        ++m_MarkersRead;
        return 1;
    }
    uint32_t MarkersRead() const { return m_MarkersRead; }

    // Reads one script's block. It takes one marker per waypoint, one after the waypoint list and
    // one after the vectors, so a block with 3 waypoints uses 5. No marker follows the events: the
    // next block or the closing marker of the script list comes directly after them.
    int Interface(ScriptSavedInterface& s) {
        int64_t at = m_File.Tell();
        uint32_t n = 0;
        if (!Get(m_File, s.m_Paused) || !Get(m_File, n)) return Refuse(m_File, "script part cut short", at);
        // Both limits are checked before the resize, so a damaged count cannot ask for a huge
        // allocation. The count sits after the paused word, hence the offset at + 4.
        if (n > ScriptSavedPart::kMaxScriptGlobals || !Fits(m_File, n, 4))
            return Refuse(m_File, "script global count", at + 4);
        s.m_Globals.resize(n);
        if (n && !m_File.Read(s.m_Globals.data(), 4, n))
            return Refuse(m_File, "script globals cut short", at + 8);
        at = m_File.Tell();
        if (!Get(m_File, s.m_Status) || !m_File.Read(s.m_Parameters, 4, 10))
            return Refuse(m_File, "script status and parameters cut short", at);

        uint32_t count = 0;
        at = m_File.Tell();
        // 13 bytes is the least a waypoint takes: two floats (8) and its own marker (5).
        if (!Get(m_File, count) || !Fits(m_File, count, 13)) return Refuse(m_File, "script waypoint count", at);
        for (uint32_t i = 0; i < count; ++i) {
            float xy[2];
            at = m_File.Tell();
            if (!m_File.Read(xy, 4, 2)) return Refuse(m_File, "script waypoint cut short", at);
            s.m_Waypoints.push_back(ScriptSavedWaypoint{xy[0], xy[1]});
            if (!Marker("RiziruScriptInterface::Load() Error: Waypoints")) return 0;
        }
        if (!Marker("RiziruScriptInterface::Load() Error: Waypoints")) return 0;

        at = m_File.Tell();
        if (!Get(m_File, count) || !Fits(m_File, count, 12)) return Refuse(m_File, "script vector count", at);
        for (uint32_t i = 0; i < count; ++i) {
            float xyz[3];
            if (!m_File.Read(xyz, 4, 3)) return Refuse(m_File, "script vector count", at);
            s.m_Vectors.push_back(ScriptSavedVector{xyz[0], xyz[1], xyz[2]});
        }
        if (!Marker("RiziruScriptInterface::Load() Error: Script Vectors")) return 0;

        at = m_File.Tell();
        // 8 is an event's kind and size words, since an event may hold no further words.
        if (!Get(m_File, count) || !Fits(m_File, count, 8)) return Refuse(m_File, "script event count", at);
        for (uint32_t i = 0; i < count; ++i)
            if (!Event(s)) return 0;
        return 1;
    }

    // As the game's event record reads it: whole words, at most the kind's count.
    int Event(ScriptSavedInterface& s) {
        const int64_t at = m_File.Tell();
        uint32_t head[2];
        if (!m_File.Read(head, 4, 2)) return Refuse(m_File, "script event record cut short", at);
        const uint32_t kind = head[0], size = head[1];
        // BSE_NONE is settled here without asking GetWordCount, so such an event passes only with
        // size 0. For other kinds a negative count means an unknown kind.
        const int32_t words = kind == BSE_NONE ? 0 : ScriptEvent::GetWordCount(kind);
        if (words < 0) return Refuse(m_File, "script event record of no known kind", at);
        if (size % 4 != 0) return Refuse(m_File, "script event record size is not whole words", at + 4);
        // The size is in bytes and may be short of the kind's full count. For a kind of 3 words,
        // sizes 0, 4, 8 and 12 pass, 16 is refused here and 6 by the check above.
        if (size / 4 > uint32_t(words)) return Refuse(m_File, "script event record holds more words than its kind", at + 4);
        ScriptSavedEvent record{kind, std::vector<uint32_t>(size / 4)};
        if (size && !m_File.Read(record.m_Words.data(), 4, size / 4))
            return Refuse(m_File, "script event record cut short", at + 8);
        s.m_Events.push_back(std::move(record));
        return 1;
    }

    // Reads the sections in file order: name, campaign globals, queued calls, script blocks, named
    // objects, map waypoints, camera waypoints and, for an expansion part, the countdown. Outside
    // the script blocks this takes four markers, or five with the countdown.
    int Part() {
        int64_t at = m_File.Tell();
        if (!ReadString(m_File, m_Part.m_Name)) return Refuse(m_File, "script name", at);
        at = m_File.Tell();
        uint32_t v = 0;
        if (!Get(m_File, v)) return Refuse(m_File, "campaign global count cut short", at);
        // The count word also carries the expansion flag. When it is set, a layout version word
        // follows, and the flag has to be masked off before the count is compared.
        m_Part.m_Expansion = (v & ScriptSavedPart::kExpansionFlag) != 0;
        if (m_Part.m_Expansion) {
            uint32_t version = 0;
            if (!Get(m_File, version) || version != ScriptSavedPart::kLayoutVersion)
                return Refuse(m_File, "scripts part layout version", at + 4);
        }
        if ((v & ~ScriptSavedPart::kExpansionFlag) != ScriptSavedPart::kCampaignGlobalCount)
            return Refuse(m_File, "campaign global count", at);
        at = m_File.Tell();
        if (!m_File.Read(m_Part.m_CampaignGlobals, 4, ScriptSavedPart::kCampaignGlobalCount) ||
            !m_File.Read(m_Part.m_CampaignSnapshot, 4, ScriptSavedPart::kCampaignGlobalCount))
            return Refuse(m_File, "campaign globals cut short", at);

        at = m_File.Tell();
        uint32_t n = 0;
        if (!Get(m_File, n)) return Refuse(m_File, "queued call count past the end", at);
        if (!Fits(m_File, n, sizeof(ScriptSavedCall))) return Refuse(m_File, "queued calls past the end", at);
        m_Part.m_Calls.resize(n);
        if (n && !m_File.Read(m_Part.m_Calls.data(), sizeof(ScriptSavedCall), n))
            return Refuse(m_File, "queued call past the end", at + 4);

        // No count of scripts is stored, so blocks are read until a marker's letters come up. A
        // block opens with its paused word, which is what these four bytes are otherwise.
        while (!NextIsMarker(m_File)) {
            m_Part.m_Scripts.emplace_back();
            if (!Interface(m_Part.m_Scripts.back())) return 0;
        }
        if (!Marker("BAD SAVE!")) return 0;

        at = m_File.Tell();
        if (!Get(m_File, n) || !Fits(m_File, n, 8)) return Refuse(m_File, "named object count", at);
        for (uint32_t i = 0; i < n; ++i) {
            ScriptSavedObject entry;
            at = m_File.Tell();
            if (!Get(m_File, entry.m_Handle) || !ReadString(m_File, entry.m_Name))
                return Refuse(m_File, "named object", at);
            m_Part.m_Objects.push_back(std::move(entry));
        }
        if (!Marker("BAD SAVE!")) return 0;

        at = m_File.Tell();
        // 16 is the 12 bytes of the position plus 4 allowed for the name. The camera waypoints
        // below count two positions and a name the same way, 28 in all.
        if (!Get(m_File, n) || !Fits(m_File, n, 16)) return Refuse(m_File, "map waypoint count", at);
        for (uint32_t i = 0; i < n; ++i) {
            ScriptSavedMapWaypoint entry;
            at = m_File.Tell();
            if (!m_File.Read(entry.m_Position, 4, 3) || !ReadString(m_File, entry.m_Name))
                return Refuse(m_File, "map waypoint", at);
            m_Part.m_MapWaypoints.push_back(std::move(entry));
        }
        if (!Marker("BAD SAVE!")) return 0;

        at = m_File.Tell();
        if (!Get(m_File, n) || !Fits(m_File, n, 28)) return Refuse(m_File, "camera waypoint count", at);
        for (uint32_t i = 0; i < n; ++i) {
            ScriptSavedCameraWaypoint entry;
            at = m_File.Tell();
            if (!m_File.Read(entry.m_Position, 4, 3) || !m_File.Read(entry.m_Target, 4, 3) ||
                !ReadString(m_File, entry.m_Name))
                return Refuse(m_File, "camera waypoint", at);
            m_Part.m_CameraWaypoints.push_back(std::move(entry));
        }
        if (!Marker("BAD SAVE!")) return 0;

        if (m_Part.m_Expansion) {
            at = m_File.Tell();
            if (!Get(m_File, m_Part.m_CountdownStart) || !Get(m_File, m_Part.m_CountdownLength) ||
                !Get(m_File, m_Part.m_CountdownState) || !ReadString(m_File, m_Part.m_CountdownText))
                return Refuse(m_File, "countdown", at);
            if (!Marker("BAD SAVE!")) return 0;
        }
        // A part read alone must use up its file. Inside a saved game more bytes may follow, so
        // the check is left out there.
        if (!m_InFile && m_File.Tell() != m_File.GetSize()) return Refuse(m_File, "bytes after the scripts part", m_File.Tell());
        return 1;
    }

private:
    K_File& m_File;
    ScriptSavedPart& m_Part;
    int m_Seen = 0;
    uint8_t m_Next = 0;
    int m_InFile = 0;
    uint32_t m_MarkersRead = 0;
};

// Writes what PartReader reads, numbering its markers from the part's m_FirstMarker. It does not
// check the record's counts against the reader's limits.
class PartWriter {
public:
    PartWriter(K_File& file, const ScriptSavedPart& part) : m_File(file), m_Next(part.m_FirstMarker) {}

    int Marker() {
        // m_Next is a uint8_t, so it wraps from 255 to 0 just as the reader expects.
        const uint8_t marker[5] = {'G', 'O', 'O', 'D', m_Next++};
        ++m_MarkersWritten;
        return m_File.Write(marker, 5, 1);
    }
    uint32_t MarkersWritten() const { return m_MarkersWritten; }
    int String(const ScriptSavedString& text) {
        // Stored bytes go out untouched, so a string read in another form than the wide one keeps
        // that form when the part is saved again.
        if (text.m_Stored.empty()) return text.m_Text.Write(m_File);
        return m_File.Write(text.m_Stored.data(), uint32_t(text.m_Stored.size()), 1);
    }
    int Floats(const float* values, uint32_t count) { return m_File.Write(values, 4, count); }

    int Interface(const ScriptSavedInterface& s) {
        if (!Put(m_File, s.m_Paused) || !Put(m_File, uint32_t(s.m_Globals.size()))) return 0;
        if (!s.m_Globals.empty() && !m_File.Write(s.m_Globals.data(), 4, uint32_t(s.m_Globals.size()))) return 0;
        if (!Put(m_File, s.m_Status) || !m_File.Write(s.m_Parameters, 4, 10)) return 0;
        if (!Put(m_File, uint32_t(s.m_Waypoints.size()))) return 0;
        for (const ScriptSavedWaypoint& w : s.m_Waypoints) {
            const float xy[2] = {w.m_X, w.m_Y};
            if (!Floats(xy, 2) || !Marker()) return 0;
        }
        if (!Marker() || !Put(m_File, uint32_t(s.m_Vectors.size()))) return 0;
        for (const ScriptSavedVector& v : s.m_Vectors) {
            const float xyz[3] = {v.m_X, v.m_Y, v.m_Z};
            if (!Floats(xyz, 3)) return 0;
        }
        if (!Marker() || !Put(m_File, uint32_t(s.m_Events.size()))) return 0;
        for (const ScriptSavedEvent& e : s.m_Events) {
            // The size goes out in bytes, not words: an event of 3 words writes 12. Event()
            // divides it by 4 when reading.
            if (!Put(m_File, e.m_Kind) || !Put(m_File, uint32_t(e.m_Words.size() * 4))) return 0;
            if (!e.m_Words.empty() && !m_File.Write(e.m_Words.data(), 4, uint32_t(e.m_Words.size()))) return 0;
        }
        return 1;
    }

    int Part(const ScriptSavedPart& p) {
        if (!String(p.m_Name)) return 0;
        const uint32_t count = ScriptSavedPart::kCampaignGlobalCount;
        if (p.m_Expansion) {
            // The flag and the version word go together: the reader expects the version right
            // after a count that has the flag.
            if (!Put(m_File, count | ScriptSavedPart::kExpansionFlag) || !Put(m_File, ScriptSavedPart::kLayoutVersion))
                return 0;
        } else if (!Put(m_File, count)) {
            return 0;
        }
        if (!m_File.Write(p.m_CampaignGlobals, 4, count) || !m_File.Write(p.m_CampaignSnapshot, 4, count)) return 0;
        if (!Put(m_File, uint32_t(p.m_Calls.size()))) return 0;
        if (!p.m_Calls.empty() && !m_File.Write(p.m_Calls.data(), sizeof(ScriptSavedCall), uint32_t(p.m_Calls.size())))
            return 0;
        for (const ScriptSavedInterface& s : p.m_Scripts)
            if (!Interface(s)) return 0;
        if (!Marker() || !Put(m_File, uint32_t(p.m_Objects.size()))) return 0;
        for (const ScriptSavedObject& o : p.m_Objects)
            if (!Put(m_File, o.m_Handle) || !String(o.m_Name)) return 0;
        if (!Marker() || !Put(m_File, uint32_t(p.m_MapWaypoints.size()))) return 0;
        for (const ScriptSavedMapWaypoint& w : p.m_MapWaypoints)
            if (!Floats(w.m_Position, 3) || !String(w.m_Name)) return 0;
        if (!Marker() || !Put(m_File, uint32_t(p.m_CameraWaypoints.size()))) return 0;
        for (const ScriptSavedCameraWaypoint& w : p.m_CameraWaypoints)
            if (!Floats(w.m_Position, 3) || !Floats(w.m_Target, 3) || !String(w.m_Name)) return 0;
        if (!Marker()) return 0;
        if (p.m_Expansion) {
            if (!Put(m_File, p.m_CountdownStart) || !Put(m_File, p.m_CountdownLength) ||
                !Put(m_File, p.m_CountdownState) || !String(p.m_CountdownText) || !Marker())
                return 0;
        }
        return 1;
    }

private:
    K_File& m_File;
    uint8_t m_Next;
    uint32_t m_MarkersWritten = 0;
};

} // namespace kscriptsavedpart_internal

using namespace kscriptsavedpart_internal;

int ReadScriptSavedPart(K_File& file, ScriptSavedPart& part) { return PartReader(file, part).Part(); }

// Reads the part at the file's position and requires its first marker to carry the low byte of
// markerCounter. On a refusal the counter keeps its value.
int ReadScriptSavedPartInFile(K_File& file, ScriptSavedPart& part, uint32_t& markerCounter) {
    PartReader reader(file, part, uint8_t(markerCounter));
    if (!reader.Part()) return 0;
    // The full counter moves on by the markers read, while the file holds only its low byte. From
    // 254, a part with 5 markers uses 254, 255, 0, 1 and 2 and leaves 259, so the next marker is
    // 3.
    markerCounter += reader.MarkersRead();
    return 1;
}

int WriteScriptSavedPart(K_File& file, const ScriptSavedPart& part) { return PartWriter(file, part).Part(part); }

int WriteScriptSavedPartInFile(K_File& file, const ScriptSavedPart& part, uint32_t& markerCounter) {
    // The caller must set m_FirstMarker to the counter's low byte beforehand. A mismatch returns 0
    // before anything is written, whereas a later failure can leave part of the data in the file.
    if (part.m_FirstMarker != uint8_t(markerCounter)) return 0;
    PartWriter writer(file, part);
    if (!writer.Part(part)) return 0;
    markerCounter += writer.MarkersWritten();
    return 1;
}

// Gives a string's saved bytes in memory, by the same choice PartWriter::String makes: the stored
// bytes if there are any, else the wide form of the text.
std::vector<uint8_t> ScriptSavedStringBytes(const ScriptSavedString& text) {
    return text.m_Stored.empty() ? WideForm(text.m_Text) : text.m_Stored;
}
