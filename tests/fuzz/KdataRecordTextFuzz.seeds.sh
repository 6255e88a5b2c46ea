#!/usr/bin/env bash
# Seeds for KdataRecordTextFuzz: the text `kdata record dump KIND` prints for the binary seeds of
# the fuzz targets that read that kind's bytes (as they are, or without their first byte, which
# picks a reader in some targets), each behind the byte that picks the kind (its place in the
# target's list). A kind whose seeds the dump refuses gets its usual first lines only.
# Usage: KdataRecordTextFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
cibuild="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
kdata="$cibuild/tools/kdata/kdata"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The kinds in the target's order, each with the fuzz target whose seeds hold its bytes.
kinds=(static:WorldRecordFuzz fog:WorldRecordFuzz orders:OrderQueueFuzz
       building:BuildingRecordFuzz turns:TurnsFuzz object:ObjectRecordFuzz state:ObjectRecordFuzz
       gamesetup:GameSetupFuzz docking:DockingFuzz weather:WeatherFuzz peasants:PeasantRecordFuzz
       projectile:ProjectileRecordFuzz aiprofiles:AIProfilesPartFuzz aisync:AISyncRecordFuzz
       keep:ManagerPartsFuzz player:PlayerRecordFuzz statistics:PlayerRecordFuzz
       unit:UnitRecordFuzz ai:AIRecordFuzz ability:AbilityRecordFuzz
       magicobject:MagicObjectRecordFuzz gear:GearRecordFuzz cryp:CrypRecordFuzz
       serpent:SerpentRecordFuzz interface:InterfaceRecordFuzz music:MusicRecordFuzz)
pick=0
for entry in "${kinds[@]}"; do
    kind="${entry%%:*}"
    target="${entry#*:}"
    printf -v selector '\\x%02x' "$pick"
    pick=$((pick + 1))
    printf "${selector}Version 100\n" >"$corpus/$kind-version"
    [ -x "$kdata" ] && [ -x "$here/$target.seeds.sh" ] || continue
    mkdir -p "$work/$target"
    [ -n "$(ls -A "$work/$target")" ] || "$here/$target.seeds.sh" "$work/$target" "$cibuild" "$work/$target-game" >/dev/null 2>&1 || true
    # Three tried a kind (each run of the sanitized tool takes a while).
    tried=0
    for seed in "$work/$target"/*; do
        [ -f "$seed" ] && [ "$tried" -lt 3 ] || continue
        tried=$((tried + 1))
        tail -c +2 "$seed" >"$work/stripped"
        for bytes in "$seed" "$work/stripped"; do
            if "$kdata" record dump "$kind" "$bytes" >"$work/text" 2>/dev/null && [ -s "$work/text" ]; then
                { printf "$selector"; cat "$work/text"; } >"$corpus/$kind-$(basename "$seed")"
                break
            fi
        done
    done
done
