#!/usr/bin/env bash
# Seeds for ParticleFuzz: a particle-system file of every version (7 to 15) with starting and
# triggered emitters, path points, events and their data, and types linked to each other, built
# by kdata from the text its dump prints; and the demo's particle systems when they are there.
# Usage: ParticleFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ ! -x "$kdata" ]; then
    echo "ParticleFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for version in 7 8 9 10 11 12 13 14 15; do
    source="$work/v$version.txt"
    cat > "$source" <<SOURCE
version $version
capacity 64
cullRadius 4
emitter starting
name Jet
type Spark
kind $((version % 5))
spawnShape $((version % 7))
pathMode $((version % 4))
rate 40
point 0 0 0
point 0 1 0
event 0.25 0 2 Flash
startDelay 0.1
directionMode 1
emitter triggered
name Burst
type Ash
kind 3
particleType
name Spark
uva spark.uva
endAction $((version % 2 * 2 + 1))
collisionMode $((version % 5))
orientationMode $((version % 13))
transform 0 Ash
trigger 2 Burst
particleType
name Ash
endAction 1
transform 0 Spark
eventData 0102
SOURCE
    "$kdata" particle build "$source" "$corpus/v$version.psy"
done
find "$here/content/demo" -name '*.particle.src' -print0 | while IFS= read -r -d '' source; do
    "$kdata" particle build "$source" "$corpus/demo-$(basename "$source" .src)"
done
