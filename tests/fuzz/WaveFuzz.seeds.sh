#!/usr/bin/env bash
# Seeds for WaveFuzz: short PCM and MS ADPCM files made by sox, mono and stereo, and one with an
# odd-sized "LIST" chunk. Usage: WaveFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
if ! command -v sox >/dev/null; then
    echo "WaveFuzz seeds: sox is not installed; fuzzing from an empty corpus" >&2
    exit 0
fi
sox -R -n -r 8000 -c 1 -b 16 "$corpus/pcm-mono.wav" synth 0.02 sine 440
sox -R -n -r 11025 -c 2 -b 16 "$corpus/pcm-stereo.wav" synth 0.01 sine 440 whitenoise
sox -R -n -r 8000 -c 1 -e ms-adpcm "$corpus/adpcm-mono.wav" synth 0.07 sine 300-3000
sox -R -n -r 11025 -c 2 -e ms-adpcm "$corpus/adpcm-stereo.wav" synth 0.05 sine 440 square 200
# A "LIST" chunk of odd size before the data, no pad byte: fmt, LIST (3 bytes), data.
printf 'RIFF\x33\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00LIST\x03\x00\x00\x00abcdata\x04\x00\x00\x00\x01\x00\x02\x00' \
    >"$corpus/odd-list.wav"
# An odd last chunk followed by its pad byte, which the reader leaves unwalked past the RIFF
# size: fmt, data, "note" (1 byte), pad.
printf 'RIFF\x31\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x04\x00\x00\x00\x01\x00\x02\x00note\x01\x00\x00\x00z\x00' \
    >"$corpus/odd-last.wav"
