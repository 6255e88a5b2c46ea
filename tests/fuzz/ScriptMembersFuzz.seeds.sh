#!/usr/bin/env bash
# Seeds for ScriptMembersFuzz (and its game folder): every member of the script interface called
# once, in chunks of 30, with arguments that fit (live ids, small values, level names), and a few
# scenes that wait for the turns: a unit killed under a registered event, a tower manned and
# charged, gear granted, objects made and removed, a script loaded and unloaded, the game ended.
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
"$here/tests/fuzz/fuzz-game.sh" "$3" "$2"
python3 - "$corpus" "$here" <<'PY'
import importlib.util, os, struct, sys
corpus, here = sys.argv[1], sys.argv[2]
found = importlib.util.spec_from_file_location("calls", os.path.join(here, "scripts/script-member-calls.py"))
calls = importlib.util.module_from_spec(found)
found.loader.exec_module(calls)
with open(os.path.join(here, "Code/script/RiziruScriptInterface.h"), encoding="utf-8") as f:
    members = [m for m in (calls.parse(d) for d in calls.declarations(f.read()))
               if m[0] not in calls.SKIPPED]
index = {}
for i, m in enumerate(members):
    index.setdefault(m[0], i)

# One argument in its "fitting" form (the id of the n-th live object, a small value, a name).
def arg(draw, n):
    if draw in ("Uint", "Int"):
        return bytes([3, n & 0xFF])
    if draw == "Float":
        return bytes([2, n & 0xFF])
    if draw == "String":
        return bytes([1, n & 0xFF])
    if draw == "Params":
        return bytes([0])
    if draw == "Operator":
        return bytes([(n + 1) % 9])
    if draw == "Color":
        return b"".join(arg("Float", n) for _ in range(4))
    raise SystemExit("no seed form for " + draw)

def call(i, values=()):
    out = struct.pack("<H", i)
    for k, (_local, draw, _hint) in enumerate(members[i][3]):
        out += arg(draw, values[k] if k < len(values) else 1)
    return out

def named(name, values=()):
    return call(index[name], values)

def wait(tenths):
    return struct.pack("<H", 0xFF00 + tenths - 1)

seeds = {}
for start in range(0, len(members), 30):
    seeds["members-%03d" % start] = b"".join(call(i) + (wait(2) if i % 10 == 9 else b"")
                                             for i in range(start, min(start + 30, len(members))))
seeds["killed-event"] = (named("RegisterUnitKilled", [0]) + named("UnitKill", [0]) + wait(5)
                         + named("UnitSetHealth", [2, 0]) + wait(5))
seeds["tower"] = (named("UnitEnterWatchtower", [3, 0, 1]) + named("BuildingSetTowerPowerPct", [0, 100])
                  + named("UnitAttackUnit", [4, 9, 0]) + wait(20) + named("BuildingGetTowerPowerPct", [1]))
seeds["gear"] = (named("UnitGrantRiziruGear", [2, 1]) + named("UnitGrantRiziruGear", [5, 3]) + wait(10)
                 + named("RegisterRiziruGearUsed", [0, 1]) + wait(10))
seeds["objects"] = (named("MagicObjectCreateMagicObject", [1, 1, 40, 40, 0])
                    + named("BuildingCreateBuilding", [13, 0, 50, 50, 0])
                    + named("ObjectCreateObject", [1, 0, 60, 60, 0]) + wait(5)
                    + named("MagicObjectKillMagicObject", [0]) + named("BuildingDeleteBuilding", [3]))
seeds["scripts"] = (named("LoadScript", [7]) + named("UnloadScript", [2]) + named("UnloadScript", [1])
                    + wait(3) + named("CreateScriptGlobals", [9]) + named("SetScriptGlobal", [3, 4]))
seeds["end"] = named("EndGame") + wait(10) + named("UnitKillAll", [0, 1])
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
