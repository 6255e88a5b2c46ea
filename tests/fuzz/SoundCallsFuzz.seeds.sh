#!/usr/bin/env bash
# Seeds for SoundCallsFuzz: call sequences (plays at and away from the listener, stops, pauses,
# ticks, tracks, themes, lines and clan sounds) and, as "#wav" inputs, the demo's sound sources
# and a raw source in the form `kdata wav dump` writes.
# Usage: SoundCallsFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
# Event 1 at (30, 0, 0) with distances 20..40, a tick, a stop with a fade, a tick.
printf '\x00\x03\x00\x00\x00\x00\x00\xf0\x41\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\xa0\x41\x00\x00\x20\x42\x01\x10\x19\x03\x00\x00\x00\x80\x3e\x10\x80' \
    >"$corpus/event-at"
# A 2-D event, a pause, a resume, a tick; speech event 2 without a position.
printf '\x01\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x10\x40\x02\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    >"$corpus/pause-resume"
# Track 0 in theme 2, a theme change at once, the playlist, an actor, a line, clan sound 18.
printf '\x0d\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00\x0c\x00\x00\x00\x00\x01\x0b\x05\x00\x00\x00\x0e\x00\x00\x00\x00\x0f\x00\x00\x00\x00\x07\x00\x00\x00\xf4\x01\x00\x00\x10\x00\x00\x00\x00\x12\x00\x00\x00\x01\x10\xff' \
    >"$corpus/music-lines-clan"
# Non-finite values: NaN and infinite positions, volumes and fades.
printf '\x00\x02\x00\x00\x00\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\x80\xff\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\xc0\x7f\x00\x00\x80\x7f\x01\x07\x00\x00\xc0\x7f\x00\x00\xc0\x7f\x00\x00\xc0\x7f\x00\x00\xc0\x7f\x00\x00\xc0\x7f\x00\x00\xc0\x7f' \
    >"$corpus/not-finite"
for source in "$here"/content/demo/sound/SFX/hit_heavy.wav.src "$here"/content/demo/sound/SpeechFX/ready.wav.src; do
    { printf '#wav\n'; cat "$source"; } >"$corpus/wav-$(basename "$source" .wav.src)"
done
printf '#wav\nchannels 2\npan 1 0.2\ntone 440+660 0.1 0.5 0.01 0.05\nsilence 0.01\nsweep 100 900 0.1 0.3\n' \
    >"$corpus/wav-stereo"
printf '#wav\nriff 51\nchunk "fmt " 16\nformat-tag 1\nchannels 1\nsamples-per-second 8000\naverage-bytes-per-second 16000\nblock-align 2\nbits-per-sample 16\nchunk "LIST" 3\nbytes 616263\nchunk "data" 4\nbytes 0100FEFF\nafter\nbytes 00\n' \
    >"$corpus/wav-raw"
