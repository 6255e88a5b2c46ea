#!/usr/bin/env bash
# Compiles the readable sources in content/demo into a game folder with the tools of a build.
# Usage: build-demo.sh BUILD_DIR GAME_DIR [levels]
#        build-demo.sh --stamp BUILD_DIR
#        build-demo.sh --shared BUILD_DIR GAME_DIR
# With "levels" only the levels and what the terrain draws with are built.
# --stamp prints a digest of what a folder built now comes from: the sources, this script and
# the times of the build's data tool and level scripts. --shared makes GAME_DIR the folder the
# tests of a run copy from: a symbolic link to GAME_DIR.d/DIGEST, which is built (under another
# name, renamed once whole) only when missing. The link is swapped, never written through, so a
# rebuild of the tools never changes a folder a running suite reads; older folders are removed
# once no copy is reading them (a reader holds a shared lock on the folder's .stamp).
set -euo pipefail
cd "$(dirname "$0")/.."

stamp() {
    {
        (cd content/demo && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
        sha256sum scripts/build-demo.sh
        stat -c '%y %s' "$1/tools/kdata/kdata"
        for module in "$1"/scripts/*.so; do
            [ ! -f "$module" ] || echo "${module##*/} $(stat -c '%y %s' "$module")"
        done
    } | sha256sum | cut -d' ' -f1
}
case "${1:-}" in
--stamp)
    stamp "$2"
    exit 0
    ;;
--shared)
    current="$(stamp "$2")"
    store="$3.d"
    target="$(basename "$store")/$current"
    mkdir -p "$store"
    if [ -d "$store/$current" ]; then
        echo "$3 is current"
    else
        part="$store/$current.part.$$"
        rm -rf "$part"
        bash scripts/build-demo.sh "$2" "$part"
        echo "$current" > "$part/.stamp"
        # A run beside this one may have finished the same folder first: that one stays.
        mv -T "$part" "$store/$current" 2>/dev/null || rm -rf "$part"
        echo "$3 built"
    fi
    if [ "$(readlink "$3" 2>/dev/null)" != "$target" ]; then
        [ -L "$3" ] || rm -rf "$3" # a folder built in place by an older script
        ln -sfn "$target" "$3.new.$$"
        mv -T "$3.new.$$" "$3"
    fi
    for old in "$store"/*; do
        case "$old" in
        "$store/$current") ;;
        *.part.*) kill -0 "${old##*.part.}" 2>/dev/null || rm -rf "$old" ;;
        *) if [ -f "$old/.stamp" ]; then
               { flock -n -x 9 && rm -rf "$old"; } 9<"$old/.stamp" || true
           else
               rm -rf "$old"
           fi ;;
        esac
    done
    exit 0
    ;;
esac

build="$1"
game="$2"
kdata="$build/tools/kdata/kdata"
mkdir -p "$game"

# The INI file holds the player's video and sound choices once the game has run: an existing
# one is kept, and gets the new-profile section (the file's last) when it lacks it.
if [ ! -f "$game/Kaidomar.ini" ]; then
    cp content/demo/Kaidomar.ini "$game/Kaidomar.ini"
elif ! grep -qi '^\[NewProfile\]' "$game/Kaidomar.ini"; then
    { echo; sed -n '/^; What a new player profile prefers/,$p' content/demo/Kaidomar.ini; } >> "$game/Kaidomar.ini"
fi

# The game data file "Kaidomar.Dat": one source file per table.
"$kdata" dat build content/demo/data "$game/Kaidomar.Dat" >/dev/null

# The computer players' profiles: each "NAME.txt" of content/demo/AIProfiles (the form
# `kdata aiprofile dump` prints) becomes the INI file "NAME.ini" of the game's AIProfiles folder.
mkdir -p "$game/AIProfiles"
for profile in content/demo/AIProfiles/*.txt; do
    "$kdata" aiprofile build "$profile" "$game/AIProfiles/$(basename "$profile" .txt).ini"
done

# Player profiles: each "NAME.kmp.txt" of content/demo/profiles (the form `kdata profile dump`
# prints) becomes "NAME.kmp" in the game's PlayerProfiles folder, sample profiles a player copies
# into the PlayerProfiles folder of the data folder (~/.local/share/kaidomar) to use them.
mkdir -p "$game/PlayerProfiles"
for profile in content/demo/profiles/*.kmp.txt; do
    "$kdata" profile build "$profile" "$game/PlayerProfiles/$(basename "$profile" .txt)"
done

# Levels: each folder in content/demo/levels is a level source (`kdata level dump` shows the
# form), built into the game's Levels folder; texture sets come from content/demo/terrain.
mkdir -p "$game/Levels" "$game/Terrain"
for level in content/demo/levels/*/; do
    level="${level%/}"
    "$kdata" level build "$level" "$game/Levels/$(basename "$level").rnw"
done
# Two more levels, kept out of the Levels folder so that the demo's own two stay the ones a list
# offers: a three-player level (ExtraLevels/Delta.rnw) and an expansion-rules level
# (ExtraLevels/Terraces.kme). A folder named NAME.kme builds NAME.kme; any other NAME.rnw.
mkdir -p "$game/ExtraLevels"
for level in content/demo/extra-levels/*/; do
    level="${level%/}"
    name="$(basename "$level")"
    case "$name" in *.kme) ;; *) name="$name.rnw" ;; esac
    "$kdata" level build "$level" "$game/ExtraLevels/$name"
done
for set in content/demo/terrain/*.tts.txt; do
    "$kdata" tts build "$set" "$game/Terrain/$(basename "$set" .txt)"
done
# The ground's tile images and the water pattern the levels name are loose files in the
# program's Textures folder; the ground and water materials are read from the Models folder, where
# the material cache looks once models are loaded. (Lower case: the engine looks names up without
# case, and the archive folders below are lower case too.)
mkdir -p "$game/textures" "$game/models"
for image in content/demo/terrain/textures/*.tga.src; do
    "$kdata" tga build "$image" "$game/textures/$(basename "$image" .src)"
done
# The rice fields' flip-books ("\Textures\Rice.uva" and its snowy twin) beside their pictures.
for book in content/demo/terrain/textures/*.uva.src; do
    "$kdata" uva build "$book" "$game/textures/$(basename "$book" .src)"
done
for material in content/demo/terrain/*.mat.txt; do
    "$kdata" mat build "$material" "$game/models/$(basename "$material" .txt)"
done
# The level scripts the build made from content/demo/scripts (see Code/script/CMakeLists.txt):
# each module goes into the game's "Scripts" folder under the name the level looks for.
if compgen -G "$build/scripts/*.so" >/dev/null; then
    mkdir -p "$game/Scripts"
    cp "$build"/scripts/*.so "$game/Scripts/"
fi
[ "${3:-}" != levels ] || exit 0

# The fourteen data archives start-up opens. Each is packed from content/demo/archives/<path>
# (the archive's path without ".V2E"); text tables there are sources ("NAME.txt" in the form
# `kdata text dump` prints) compiled to NAME. An archive without a source folder is empty.
archives=(
    models/Models2 effects/Effects2 levels/Levels_Single2 levels/Levels_Multi2
    interface/Interface2 interface/Interface_Text2 textures/Textures2
    interface/Interface models/Models effects/Effects levels/Levels_Single levels/Levels_Multi
    textures/Textures interface/Interface_Text
)
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
for archive in "${archives[@]}"; do
    source="content/demo/archives/$archive"
    rm -rf "$stage/members"
    mkdir -p "$stage/members"
    if [ -d "$source" ]; then
        (cd "$source" && find . -type f ! -name '.*' -print0) | while IFS= read -r -d '' file; do
            file="${file#./}"
            mkdir -p "$stage/members/$(dirname "$file")"
            case "$file" in
            *.txt) "$kdata" text build "$source/$file" "$stage/members/${file%.txt}" >/dev/null ;;
            # Effects: UV animations, particle systems and their textures, each named without
            # ".src".
            *.uva.src) "$kdata" uva build "$source/$file" "$stage/members/${file%.src}" ;;
            *.particle.src) "$kdata" particle build "$source/$file" "$stage/members/${file%.src}" ;;
            *.tga.src) "$kdata" tga build "$source/$file" "$stage/members/${file%.src}" ;;
            # Interface: screen layouts and UI images. (The console's portraits and the meters'
            # art under uvas/Console, from scripts/portrait-art.py and scripts/meter-art.py, are
            # flip-books and pictures, built by the lines above.)
            *.ksr.src) "$kdata" layout build "$source/$file" "$stage/members/${file%.src}" ;;
            *.kui.src) "$kdata" uiimage build "$source/$file" "$stage/members/${file%.src}" ;;
            *) cp "$source/$file" "$stage/members/$file" ;;
            esac
        done
    fi
    # The interface font set: DejaVu Sans at 12, 16 and 24 pixels, with every character of the
    # demo language's text tables.
    if [ "$archive" = interface/Interface ]; then
        cat content/demo/archives/interface/Interface_Text/*.ktE.txt > "$stage/chars.txt"
        # The layouts' own captions, and printable ASCII for the names a player types.
        cat content/demo/archives/interface/Interface/*.ktE.txt >> "$stage/chars.txt"
        awk 'BEGIN { for (c = 32; c < 127; c++) printf "%c", c; print "" }' >> "$stage/chars.txt"
        # The full block (U+2588) the colour lists draw their swatches with.
        printf '\342\226\210\n' >> "$stage/chars.txt"
        "$kdata" font render /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12,16,24 \
            "$stage/chars.txt" "$stage/fonts"
        cp "$stage/fonts/"*.tga "$stage/members/"
        "$kdata" font build "$stage/fonts/DejaVuSans.txt" "$stage/members/DejaVuSans.kfr"
        # The same set as the interface's own font, which start-up loads by its name.
        cp "$stage/members/DejaVuSans.kfr" "$stage/members/DezeZivurev6.kfr"
    fi
    mkdir -p "$game/$(dirname "$archive")"
    "$kdata" v2e pack "$stage/members" "$game/$archive.V2E" >/dev/null
done

# The default key bindings: "\Interface\Keys\Korvath Keys.key" beside the archives (lower
# case, as the archive folders: the engine looks names up without case).
mkdir -p "$game/interface/keys"
"$kdata" key build "content/demo/keys/Korvath Keys.key.txt" "$game/interface/keys/Korvath Keys.key"

# The demo models: each source in content/demo/models ("NAME.txt" in the form `kdata model dump`
# prints) is built to NAME; together they are the models archive the game data's Data_Models
# rows name.
rm -rf "$stage/models"
mkdir -p "$stage/models"
for source in content/demo/models/*.txt; do
    name="$(basename "$source")"
    "$kdata" model build "$source" "$stage/models/${name%.txt}" >/dev/null
done
# The models' materials, and the meters' "MeterGraphic_Material", are loose files of the Models
# folder, as the ground's.
for material in content/demo/models/materials/*.mat.txt; do
    "$kdata" mat build "$material" "$game/models/$(basename "$material" .txt)"
done
# The models' textures and their team textures (scripts/model-textures.py writes the sources),
# found by name in the archive wherever a model or the team colours ask for them.
for image in content/demo/models/*.tga.src; do
    "$kdata" tga build "$image" "$stage/models/$(basename "$image" .src)"
done
"$kdata" v2e pack "$stage/models" "$game/models/Models.V2E" >/dev/null
# The interface's 3-D controls load models from the interface model folder on disk: the demo
# screen shows the block (two kind-2 hit boxes) there, the main menu its menu model (a bone for
# each entry) with an entry box for each entry (its word on its face, from
# scripts/menu-entries.py) and blocks as the intro pieces and logo, the start-up logos their
# logo model (one animation played once), the campaign overmap its province tile; the blocks'
# and entries' materials go with them (materials are shared by name: the first load of one
# decides it for the whole game).
mkdir -p "$game/interface/models"
cp "$stage/models/block"* "$stage/models/menu"* "$stage/models/logo"* "$stage/models/province"* \
    "$game/models/block"*.mat "$game/models/menu_"*.mat "$game/interface/models/"

# The sounds: each source in content/demo/sound/<folder> ("NAME.wav.src", the form `kdata wav
# build` reads) is rendered to NAME.wav and the folder packed as the archive the sound player
# opens: SFX and SpeechFX to "Sound\SFX.V2E" and "Sound\SPEECHFX.V2E", Music (tracks named
# TRACK_THEME.wav) to "Sound\Music.V2E", and each actor's folder under Dialogue, with its text
# tables, to "Sound\Dialogue\ACTOR.V2E". The renders run side by side.
render_sounds() {
    local source="$1" members="$2" file pid pids=()
    rm -rf "$members"
    mkdir -p "$members"
    for file in "$source"/*; do
        case "$file" in
        *.wav.src)
            "$kdata" wav build "$file" "$members/$(basename "$file" .src)" >/dev/null &
            pids+=("$!")
            ;;
        *.txt) "$kdata" text build "$file" "$members/$(basename "$file" .txt)" >/dev/null ;;
        esac
    done
    # Each render waited for by itself, so that one that fails stops the build.
    for pid in "${pids[@]}"; do wait "$pid"; done
}
mkdir -p "$game/sound/dialogue"
for folder in SFX:SFX SpeechFX:SPEECHFX Music:Music; do
    render_sounds "content/demo/sound/${folder%%:*}" "$stage/sound"
    "$kdata" v2e pack "$stage/sound" "$game/sound/${folder##*:}.V2E" >/dev/null
done
for actor in content/demo/sound/Dialogue/*/; do
    actor="$(basename "$actor")"
    render_sounds "content/demo/sound/Dialogue/$actor" "$stage/sound"
    "$kdata" v2e pack "$stage/sound" "$game/sound/dialogue/$actor.V2E" >/dev/null
done
