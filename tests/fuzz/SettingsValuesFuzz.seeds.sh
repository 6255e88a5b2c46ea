#!/usr/bin/env bash
# Seeds for SettingsValuesFuzz: the demo's Kaidomar.ini with a video state, then the values a
# run of the game leaves in the settings key (its options as DWORDs and float bits, the
# volumes, the remembered names), and the same with values out of range, of the wrong type or
# size, and not numbers.
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
python3 - "$corpus" "$here/content/demo/Kaidomar.ini" <<'PY'
import os, struct, sys
corpus, ini_path = sys.argv[1], sys.argv[2]
names = ["ScrollSpeed", "GameSpeed", "Brightness", "Maturity", "Difficulty", "GlobalLOD",
         "EMFLStoryEffectCount", "EMFLStoryEffectTotal", "LastProfileName", "LastGameName",
         "MasterVolume", "MasterMute", "MusicVolume", "MusicMute", "SFXVolume", "SFXMute",
         "DialogVolume", "DialogMute"]
ini = open(ini_path, "rb").read() + b"\n[VideoState]\nWidth=1024\nHeight=768\nHardwareTL=1\n"
def dword(name, value): return bytes([names.index(name), 1, 4]) + struct.pack("<I", value)
def flt(name, value): return bytes([names.index(name), 1, 4]) + struct.pack("<f", value)
def text(name, value): return bytes([names.index(name), 2, len(value)]) + value
game = (flt("ScrollSpeed", 1.25) + dword("GameSpeed", 4) + flt("Brightness", 1.3) +
        dword("Maturity", 1) + dword("Difficulty", 2) + dword("GlobalLOD", 3) +
        dword("EMFLStoryEffectCount", 2) + dword("EMFLStoryEffectTotal", 5) +
        text("LastProfileName", b"Demo Player") + text("LastGameName", b"Skirmish") +
        flt("MusicVolume", 0.5) + dword("MusicMute", 0) + flt("SFXVolume", 1.0))
odd = (dword("ScrollSpeed", 0x7fc00000) + dword("GameSpeed", 0xffffffff) +
       flt("Brightness", float("inf")) + dword("Difficulty", 7) + dword("GlobalLOD", 0x80000000) +
       bytes([names.index("Maturity"), 1, 2]) + b"\x01\x02" +
       bytes([names.index("GlobalLOD"), 2, 4]) + b"\x02\0\0\0" +
       dword("EMFLStoryEffectCount", 0x7fffffff) + text("LastProfileName", b"../x" * 60))
odd_ini = ini.replace(b"Width=1024", b"Width=-2147483648").replace(b"NumSFXChannels=16", b"NumSFXChannels=99999999999")
for name, data in {"demo": ini + b"\0" + game, "odd": odd_ini + b"\0" + odd,
                   "no-video": open(ini_path, "rb").read() + b"\0" + game}.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
