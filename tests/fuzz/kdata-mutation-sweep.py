#!/usr/bin/env python3
"""Spoils the demo's readable sources at seeded places and finds files `kdata ... build` writes
(exit 0) that the game's reader then refuses (`kdata ... dump` of the built file, which reads with
the engine's own reader, fails). Prints one line per such file: the kind, the source, the spoilt
line and what the reader said.

Usage: kdata-mutation-sweep.py KDATA [COUNT] [SEED]
"""
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "..", "content", "demo")

# kind: (source files relative to the demo content, suffix of the built file)
KINDS = {
    "layout": ("archives/interface/Interface", ".ksr.src"),
    "uiimage": ("archives/interface/Interface", ".kui.src"),
    "uva": ("archives/interface/Interface", ".uva.src"),
    "particle": ("archives/effects/Effects", ".particle.src"),
    "tga": ("archives/effects/Effects", ".tga.src"),
    "mat": ("models/materials", ".mat.txt"),
    "model": ("models", ".txt"),
    "text": ("archives/interface/Interface_Text", ".txt"),
    "profile": ("profiles", ".txt"),
    "aiprofile": ("AIProfiles", ".txt"),
}

MODEL_KINDS = {"mdf": "definition", "msh": "mesh", "jnt": "joints", "skn": "skin"}
WEIRD = ["-1", "0", "-2147483648", "2147483647", "4294967295", "65536", "nan", "inf", "-inf",
         "1e30", "-0.5", "256", "3", "1e-40", "99999"]
NUMBER = re.compile(r"(?<![\w.])-?(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?(?:e-?\d+)?)(?![\w.])")


def sources():
    for kind, (folder, suffix) in KINDS.items():
        path = os.path.join(CONTENT, folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith(suffix):
                continue
            if kind == "model" and not re.search(r"\.(mdf|msh|jnt|skn)\.txt$", name):
                continue
            yield kind, os.path.join(path, name)


def spoil(text, rng):
    lines = text.split("\n")
    candidates = [i for i, line in enumerate(lines) if NUMBER.search(line)]
    if not candidates:
        return None
    i = rng.choice(candidates)
    matches = list(NUMBER.finditer(lines[i]))
    m = rng.choice(matches)
    lines[i] = lines[i][:m.start()] + rng.choice(WEIRD) + lines[i][m.end():]
    return i + 1, lines[i], "\n".join(lines)


def run(kdata, *args):
    done = subprocess.run([kdata, *args], capture_output=True, text=True, errors="replace")
    return done.returncode, (done.stdout + done.stderr).strip()


def main():
    kdata = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 76)
    every = list(sources())
    found = 0
    with tempfile.TemporaryDirectory() as work:
        for _ in range(count):
            kind, path = rng.choice(every)
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
            spoilt = spoil(text, rng)
            if not spoilt:
                continue
            number, line, changed = spoilt
            source = os.path.join(work, os.path.basename(path))
            built = os.path.join(work, "built")
            with open(source, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(changed)
            if os.path.exists(built):
                os.remove(built)
            code, _ = run(kdata, kind, "build", source, built)
            if code != 0:
                continue
            dump = [kind, "dump"]
            if kind == "model":
                dump.append(MODEL_KINDS[path.rsplit(".", 2)[-2]])
            code, said = run(kdata, *dump, built)
            if code != 0:
                found += 1
                print("%s %s line %d: %r -> %s" % (kind, os.path.relpath(path, CONTENT), number,
                                                   line.strip(), said.splitlines()[-1] if said else "?"))
    print("%d of %d spoilt sources built files the game refuses" % (found, count))


if __name__ == "__main__":
    main()
