#!/usr/bin/env bash
# Seeds for SaveGameFuzz: saved games of versions 5, 10, 12 and 14 as `kdata save build` writes
# them from one text (a two-player skirmish, the header in the version's layout), each followed
# by the frame's own parts in file order, so the fuzzer starts at the walk's checks and the
# parts behind it.
# Usage: SaveGameFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
[ -x "$kdata" ] || exit 0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import os, struct, sys
work = sys.argv[1]
def text(name, value):
    return '%s "%s"\n' % (name, value)
def name(value):
    wide = (value + "\0").encode("utf-16-le")
    return b"\0" + struct.pack("<I", len(wide) // 2) + wide
def bits(*learned):
    words = [0, 0, 0]
    for t in learned: words[t // 32] |= 1 << (t % 32)
    return struct.pack("<5I", len(learned), 82, *words)
def players(marker):
    # The players' part: local player 0, player 0's record, the ten statistics records.
    out = struct.pack("<i", 102) + marker() + struct.pack("<ii", 0, 1) + marker()
    out += struct.pack("<i", 1) + struct.pack("<i", 102) + marker() + struct.pack("<ii", 0, 0)
    out += name("Akemi") + marker() + bytes(108) + marker()
    out += struct.pack("<7i", 0, 1, 1, 1, 1, 0, 0) + name("Akemi") + struct.pack("<i", 0)
    out += struct.pack("<3f", 10.0, 20.0, 0.0) + struct.pack("<8i", 1, 0, 0, 0, 1, 0, 0, 0)
    out += marker() + struct.pack("<4I", 100, 50, 500, 400) + bytes(480)
    out += struct.pack("<8I", 0, 0, 0, 0, 0, 0, 0, 0)
    out += marker() + struct.pack("<3I2fi3f2I", 1, 0, 0, 0.0, 0.0, 0, 0.0, 0.0, 0.0, 0, 0)
    out += marker() + bits(5) + bits() + bytes(108)
    out += marker() + struct.pack("<i", 10)
    for i in range(10):
        out += struct.pack("<13i", *range(13)) + struct.pack("<6i", 5, 0, 1, 0, 0, 0)
        out += struct.pack("<i", 0) + bytes(80)
    return out + marker()
def source(version):
    lines = ["Version %d" % version, "SessionMode 2", "LocalPlayer 0", "Marker0 0"]
    out = "\n".join(lines) + "\n"
    out += text("LevelFile", "Demo.klv") + text("ScriptLibrary", "") + text("GameName", "Skirmish")
    out += "PasswordFlag 0\n" + text("Password", "") + text("SavedGameName", "")
    out += "LobbyReturn 0\n" + text("JoinAddress", "") + "Reserved0 0\nLevelScriptFlag 1\n"
    if version >= 12:
        out += "Expansion 1\n"
    out += "SetupWord 0\nCampaign 0\nStartTick 1234\nStartNetTurn 0\n"
    for name, v in (("GameType", 3), ("PlayerCount", 2), ("TimeLimit", 0), ("ArmySize", 1),
                    ("TownSize", 0), ("Resources", 2), ("Horses", 2), ("PeasantCap", 1),
                    ("RiceRegrowth", 2), ("Reserved16", 0)):
        out += "%s %d\n" % (name, v)
    for i in range(10):
        out += "PlayerValue%d 10\n" % i
    out += "Handicaps 0\nFixedStarts 1\n"
    for i in range(10):
        used = i < 2
        p = "Slot%d" % i
        out += "%sInUse %d\n" % (p, 1 if used else 0)
        out += text(p + "Name", ["Akemi", "Computer"][i] if used else "")
        out += "%sDifficulty 2\n%sSlotWord 2\n%sClan %d\n" % (p, p, p, [0, 5][i] if used else 0)
        out += "%sTeam %d\n%sReserved0 0\n%sKeepWord 0\n" % (p, i + 1 if used else 0, p, p)
        out += "%sColour %d\n%sReserved1 0\n" % (p, i if used else 0, p)
        out += "%sKind %d\n%sAIProfile 0\n" % (p, [3, 1][i] if used else 0, p)
    out += "Marker1 1\n"
    # The parts as this build's own steps write them: the frame's markers, the clock's 32
    # bytes, the players, the camera's five floats, the game speed and the yin-yang switch;
    # the others hold nothing in the fuzz target.
    parts = b""
    counter = [2]
    def marker():
        counter[0] += 1
        return b"GOOD" + bytes([(counter[0] - 1) & 0xFF])
    if version >= 10: parts += marker() + marker()          # music state: markers only
    if version >= 9: parts += marker() + struct.pack("<ii", 100, 0) + marker()  # fog, flag only
    parts += marker() + struct.pack("<8I", 1000, 1100, 100, 5000, 5000, 0, 0, 0)
    # The units' part without units: settings, no extra-draw entries, ten empty player lists.
    parts += marker() + struct.pack("<I", 100) + marker() + marker()
    parts += struct.pack("<5i", 0, 1, 0, 1000, 0) + marker() + struct.pack("<i", 0)
    parts += marker() + struct.pack("<i", 0) + marker() + struct.pack("<i", 0)
    parts += marker() + marker() + marker() + marker() + bytes(40)
    # The object images: none, and the manager's two empty bit arrays.
    parts += struct.pack("<ii", 100, 0) + struct.pack("<6I", 0, 0, 0, 0, 0, 0)
    # The peasant manager: ten players' schedules.
    parts += struct.pack("<ii", 100, 10)
    for p in range(10):
        parts += struct.pack("<5I", 20000 + p, 1, 30, 4, 10000)
    parts += players(marker)
    if version >= 8: parts += marker() + marker()           # interface state
    parts += marker() + struct.pack("<5f", 100.0, 120.0, 50.0, 0.5, 40.0)
    parts += marker() + struct.pack("<iii", 100, 1, 0)     # no computer-player profiles
    parts += marker() + struct.pack("<5i", 100, 0, 0, 0, 0) # no computer players
    parts += struct.pack("<iii", 101, 10, 3) + struct.pack("<40i", *([-1] * 40))
    parts += struct.pack("<i", 0)                           # the serpent manager: nobody
    parts += marker() + marker()                            # the cryp manager's frame markers
    if version >= 11: parts += struct.pack("<I", 4)
    if version >= 13: parts += marker() + marker()
    if version >= 14: parts += marker() + struct.pack("<i", 1) + marker()
    out += "PartBytes %d\n" % len(parts)
    for at in range(0, len(parts), 32):
        out += "Bytes " + parts[at:at + 32].hex() + "\n"
    return out
for version in (5, 10, 12, 14):
    with open(os.path.join(work, "v%d.txt" % version), "w") as f:
        f.write(source(version))
PY
for version in 5 10 12 14; do
    "$kdata" save build "$work/v$version.txt" "$corpus/v$version"
done
