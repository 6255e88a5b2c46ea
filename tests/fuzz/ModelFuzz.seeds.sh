#!/usr/bin/env bash
# Seeds for ModelFuzz: a model definition of versions 301 and 302, a mesh, a joint-animation file
# and a skin, built by the data tool of the ci build from the text below; each seed starts with
# the byte that picks its kind.
# Usage: ModelFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "ModelFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() { # NAME KIND-BYTE (text on standard input)
    cat >"$work/$1.txt"
    "$kdata" model build "$work/$1.txt" "$work/$1.bin"
    { printf "\\x$2"; cat "$work/$1.bin"; } >"$corpus/$1"
}
seed def 00 <<'TEXT'
definition 301
groupId 7
text "walker"
nameIndex 14 0100000006000000610062000000
nameValues 1 77
counts 13 1 1 1 1 1 9 2 9 8 2 1 1 4
jointAnims 1
jointAnim "walker.jnt"
meshSkins 1
mesh "walker.msh"
skin "walker.skn"
animations 1
animation
  version 100
  valueA -5
  valueB 6
  totalWeight 3
  flags 1
  variants 1
  variant
    version 100
    valueA 11
    jointClip 0
    valueC 12
    meshAnimation -1
    weight 3
    events 1 0
    markers 2 0 5
    childSet 1 1 0x1
    effectSet none
    setC none
    setD 3 40 0x80000001 0x1
children 1
child
  version 101
  name "sword.mdf"
  valueA 1
  parentMode 1
  parentJoint 4
  valueD 2
  childMode 0
  childJoint -1
  startAnimation 0
  valueH 8
  valueI 9
  lodMask 2 2 0x3
  groupMask none
  list 2 -3 4
attachPoints
  version 100
  kinds 3
  kind 2
  point
    version 100
    mode 0
    joint 0
    valueC -1
    followRotation 0
    box 0 0.5 1 1.5 2 2.5 3 3.5 4 4.5
  point
    version 100
    mode 0
    joint 1
    valueC -1
    followRotation 0
    box 5 5.5 6 6.5 7 7.5 8 8.5 9 9.5
  kind 0
  kind 1
  point
    version 100
    mode 1
    joint 2
    valueC -1
    followRotation 1
    box 10 10.5 11 11.5 12 12.5 13 13.5 14 14.5
lodMeshes 2 0 -1
markers 1
marker
  version 100
  valueA 1
  valueB 2
  valueC 3
  name "hit"
  type 4
  value 0.25
events 1
event
  version 100
  values 4 -1 -2 -3 -4
  time 0.5
  length 6
  offset 2
eventData 8 a0a1a2a3a4a5a6a7
materialSets 1
materialSet
  version 100
  lodNames 2 0 1
  names 2
  name "skin_a"
  name "skin_b"
TEXT
seed def302 00 <<'TEXT'
definition 302
groupId 7
text "walker"
nameIndex 14 0100000006000000610062000000
nameValues 1 77
counts 13 1 1 1 1 1 9 0 9 8 2 1 1 4
jointAnims 1
jointAnim "walker.jnt"
meshSkins 1
mesh "walker.msh"
skin "walker.skn"
animations 1
animation
  version 100
  valueA -5
  valueB 6
  totalWeight 3
  flags 1
  variants 1
  variant
    version 100
    valueA 11
    jointClip 0
    valueC 12
    meshAnimation -1
    weight 3
    events 1 0
    markers 2 0 5
    childSet 1 1 0x1
    effectSet none
    setC none
    setD 3 40 0x80000001 0x1
children 1
child
  version 103
  name "sword.mdf"
  valueA 1
  parentMode 1
  parentJoint 4
  valueD 2
  childMode 0
  childJoint -1
  startAnimation 0
  valueH 8
  valueI 9
  ownTime 1
  randomSource 2
  lodMask 2 2 0x3
  groupMask none
  list 2 -3 4
effects 1
effect
  version 100
  name "spark.psd"
  valueA -1
  mode 1
  joint 2
  valueD 0
  lodMask 1 2 0x1
  groupMask 1 4 0x8
  list 1 7
attachPoints
  version 100
  kinds 3
  kind 2
  point
    version 100
    mode 0
    joint 0
    valueC -1
    followRotation 0
    box 0 0.5 1 1.5 2 2.5 3 3.5 4 4.5
  point
    version 100
    mode 0
    joint 1
    valueC -1
    followRotation 0
    box 5 5.5 6 6.5 7 7.5 8 8.5 9 9.5
  kind 0
  kind 1
  point
    version 100
    mode 1
    joint 2
    valueC -1
    followRotation 1
    box 10 10.5 11 11.5 12 12.5 13 13.5 14 14.5
lodMeshes 2 0 -1
markers 1
marker
  version 100
  valueA 1
  valueB 2
  valueC 3
  name "hit"
  type 4
  value 0.25
events 1
event
  version 101
  values 4 -1 -2 -3 -4
  time 0.5
  length 6
  offset 2
  hold 0
eventData 8 a0a1a2a3a4a5a6a7
materialSets 1
materialSet
  version 100
  lodNames 2 0 1
  names 2
  name "skin_a"
  name "skin_b"
TEXT
seed mesh 01 <<'TEXT'
mesh 1
name "tri"
material "tri.mat"
baseCounts 4 2 0 1 0
animatedCounts 4 2 0 0 0
position 0 0 0
position 1 2 3
colour 0.100000001 0.200000003 0.300000012 0.400000006
packed 2151686160
triangles 3 0 1 2
posIndex 3 0 1 1
normIndex 0
colIndex 3 0 0 0
uvIndex 0
shareCounts 2 1 2
shareVertices 3 0 1 2
shareCounts 0
shareVertices 0
shareCounts 1 3
shareVertices 3 0 1 2
shareCounts 0
shareVertices 0
animations 1
animation
  name "wave"
  frames 2
  flags 65793
  duration 2
  times 0 1
  position 0 0 9
  position 0 1 9
  position 1 0 9
  position 1 1 9
TEXT
seed joints 02 <<'TEXT'
joints 101
jointCount 3
root 0
values 2 5 6
defaultPosition 0 0 0
defaultPosition 1 0 0
defaultPosition 2 0 0
restPosition 0 0 0
restPosition 0 1 0
restPosition 0 2 0
restRotation 1 0 0 0
restRotation 1 0 0 0
restRotation 1 0 0 0
joint
  name "root"
  flags 0
  parent -1
  marker 0
  valueE 0
joint
  name "arm"
  flags 0
  parent 0
  marker 0
  valueE 1
joint
  name "hand"
  flags 8
  parent 1
  marker 0
  valueE 2
clips 1
clip
  name "walk"
  duration 1.5
  track
    keys 2
    hasPositions 1
    hasRotations 0
    times 0 1
    position 0 0 0
    position 2 0 0
  track
    keys 0
    hasPositions 0
    hasRotations 0
  track
    keys 0
    hasPositions 0
    hasRotations 0
TEXT
seed skin 03 <<'TEXT'
skin 1
vertices 2
first 0
count 0
first 1
count 2
influences 3
joint 0
weight 1
joint 0
weight 0.25
joint 1
weight 0.75
jointOffsets 2
offset 1 2 3
offset 4 5 6
TEXT

# The demo models as seeds too: the fuzzer sets their definitions up against the same files.
for source in "$(dirname "$0")/../../content/demo/models"/*.txt; do
    name="$(basename "${source%.txt}")"
    case "$name" in
    *.mdf) byte=00 ;; *.msh) byte=01 ;; *.jnt) byte=02 ;; *.skn) byte=03 ;; *) continue ;;
    esac
    "$kdata" model build "$source" "$work/demo.bin"
    { printf "\\x$byte"; cat "$work/demo.bin"; } >"$corpus/demo-$name"
done
