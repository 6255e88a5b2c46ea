#!/usr/bin/env python3
"""Writes the main menu's five entry models into content/demo/models: one shared box mesh whose
front face carries a word band, and per entry a model, a material and a texture with the entry's
word in dark letters on the light face. The words are the entries' own captions in the menu's
text table (FrontEnd.ktE); the letters come from the glyph sheet `kdata font render` draws with
DejaVu Sans, as the interface font is made. Run from the top folder after changing it here:
    scripts/menu-entries.py [KDATA]   (default build/ci/tools/kdata/kdata)"""

import os
import subprocess
import sys
import tempfile

OUT = "content/demo/models"
TEXTS = "content/demo/archives/interface/Interface/FrontEnd.ktE.txt"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_SIZE = 36
# Entry model name and its caption's text id (the ids the entries' labels show).
ENTRIES = [("menu_single", 1), ("menu_load", 23), ("menu_options", 24), ("menu_multi", 25),
           ("menu_exit", 26)]
WIDTH, HEIGHT = 256, 64
FACE = (0xEC, 0xE2, 0xC8)
SIDE = (0xB4, 0xA2, 0x80)
INK = (0x2A, 0x1C, 0x0C)
# The word band on the front face (z from 0.75 to 1.25 of the box's 0..2): 2 by 0.5, the
# texture's 4 to 1.
BAND = (0.75, 1.25)
# Plain faces sample one texel well inside a plain swatch: the face colour at the top left,
# the side colour in the 4 x 4 square at the top right.
PLAIN_FACE = (2.5 / WIDTH, 2.5 / HEIGHT)
PLAIN_SIDE = ((WIDTH - 2) / WIDTH, 2.0 / HEIGHT)


def read_texts():
    texts = {}
    with open(TEXTS, encoding="utf-8") as f:
        for line in f:
            ident, _, text = line.rstrip("\n").partition("\t")
            if ident.isdigit():
                texts[int(ident)] = text
    return texts


def read_tga_dump(kdata, path):
    dump = subprocess.run([kdata, "tga", "dump", path], check=True, capture_output=True,
                          text=True).stdout
    head, _, body = dump.partition("pixels\n")
    fields = dict(line.split(" ", 1) for line in head.splitlines() if " " in line)
    rows = [[int(p, 16) for p in line.split()] for line in body.splitlines() if line.strip()]
    return int(fields["width"]), int(fields["height"]), rows


def render_glyphs(kdata, words):
    """The glyph sheet of the words' characters: (height, {char: (advance, x, y, w)}, alpha)."""
    with tempfile.TemporaryDirectory() as stage:
        chars = os.path.join(stage, "chars.txt")
        with open(chars, "w", encoding="utf-8") as f:
            f.write("".join(sorted(set("".join(words)))) + "\n")
        out = os.path.join(stage, "fonts")
        subprocess.run([kdata, "font", "render", FONT, str(FONT_SIZE), chars, out], check=True,
                       capture_output=True)
        glyphs, height, page = {}, 0, None
        with open(os.path.join(out, "DejaVuSans.txt")) as f:
            for line in f:
                parts = line.split()
                if parts[:1] == ["font"]:
                    height = int(parts[1])
                elif parts[:1] == ["page"]:
                    page = parts[1].strip('"')
                elif parts[:1] == ["glyph"]:
                    glyphs[chr(int(parts[2], 16))] = [float(v) for v in parts[3:7]]
        width, sheet_height, rows = read_tga_dump(kdata, os.path.join(out, page))
    # Rows run top to bottom in the dump's order, the order the glyph coordinates count in.
    placed = {c: (int(adv), round(u * width), round(v * sheet_height), round(w * width))
              for c, (adv, w, u, v) in glyphs.items()}
    alpha = [[p & 0xFF for p in row] for row in rows]
    return height, placed, alpha


def rgba(colour, a=0xFF):
    r, g, b = colour
    return (r << 24) | (g << 16) | (b << 8) | a


def word_texture(word, height, glyphs, alpha):
    coverage = [[0] * WIDTH for _ in range(HEIGHT)]
    width = sum(glyphs[c][0] for c in word)
    if width > WIDTH - 8:
        sys.exit(f"'{word}' is {width} pixels wide: more than the band's {WIDTH - 8}")
    x0 = (WIDTH - width) // 2
    y0 = (HEIGHT - height) // 2
    for c in word:
        advance, gx, gy, gw = glyphs[c]
        for y in range(height):
            for x in range(gw):
                tx, ty = x0 + x, y0 + y
                if 0 <= tx < WIDTH and 0 <= ty < HEIGHT:
                    coverage[ty][tx] = max(coverage[ty][tx], alpha[gy + y][gx + x])
        x0 += advance
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            if x >= WIDTH - 4 and y < 4:
                row.append(rgba(SIDE))
                continue
            a = coverage[y][x] / 255.0
            row.append(rgba(tuple(round(f * (1 - a) + i * a) for f, i in zip(FACE, INK))))
        pixels.append(row)
    return pixels


def write_texture(name, word, pixels):
    text = [f"width {WIDTH}", f"height {HEIGHT}", "bits 32", "descriptor 0x28",
            f"id menu entry {word}", "pixels"]
    text += [" ".join(f"{p:08X}" for p in row) for row in pixels]
    with open(os.path.join(OUT, name + ".tga.src"), "w") as f:
        f.write("\n".join(text) + "\n")


def box_mesh():
    """The entry box: x -1..1, y -1..1 (front at y = -1, towards the viewer), z 0..2; the front
    face in three bands, the middle one mapping the whole texture."""
    z0, z1 = BAND
    positions, uvs, corners = [], [], []  # corners: (position index, uv index)

    def at(p):
        if p not in positions:
            positions.append(p)
        return positions.index(p)

    def uv(t):
        if t not in uvs:
            uvs.append(t)
        return uvs.index(t)

    # Each face counter-clockwise as seen from outside the box: the faces turned away from the
    # viewer are culled, so the front face is the one drawn.
    def quad(bl, tl, tr, br, uv_bl, uv_tl, uv_tr, uv_br):
        for p, t in ((bl, uv_bl), (br, uv_br), (tr, uv_tr), (bl, uv_bl), (tr, uv_tr), (tl, uv_tl)):
            corners.append((at(p), uv(t)))

    def plain(bl, tl, tr, br, colour):
        quad(bl, tl, tr, br, colour, colour, colour, colour)

    # Front: plain below and above the word band.
    plain((-1, -1, 0), (-1, -1, z0), (1, -1, z0), (1, -1, 0), PLAIN_FACE)
    quad((-1, -1, z0), (-1, -1, z1), (1, -1, z1), (1, -1, z0),
         (0.0, 1.0), (0.0, 0.0), (1.0, 0.0), (1.0, 1.0))
    plain((-1, -1, z1), (-1, -1, 2), (1, -1, 2), (1, -1, z1), PLAIN_FACE)
    # Back, top, bottom, left and right in the side colour.
    plain((1, 1, 0), (1, 1, 2), (-1, 1, 2), (-1, 1, 0), PLAIN_SIDE)
    plain((-1, -1, 2), (-1, 1, 2), (1, 1, 2), (1, -1, 2), PLAIN_SIDE)
    plain((-1, 1, 0), (-1, -1, 0), (1, -1, 0), (1, 1, 0), PLAIN_SIDE)
    plain((-1, 1, 0), (-1, 1, 2), (-1, -1, 2), (-1, -1, 0), PLAIN_SIDE)
    plain((1, -1, 0), (1, -1, 2), (1, 1, 2), (1, 1, 0), PLAIN_SIDE)

    n = len(corners)

    def groups(index):
        by = {}
        for i, c in enumerate(corners):
            by.setdefault(index(c), []).append(i)
        keys = sorted(by)
        return ([f"shareCounts {len(keys)} " + " ".join(str(len(by[k])) for k in keys),
                 f"shareVertices {n} " + " ".join(str(i) for k in keys for i in by[k])])

    def num(v):
        return f"{v:.9g}"

    out = ['mesh 1', 'name "menu_entry"', 'material "block.mat"',
           f"baseCounts 4 {len(positions)} 0 1 {len(uvs)}", "animatedCounts 4 0 0 0 0"]
    out += ["position " + " ".join(num(v) for v in p) for p in positions]
    out += ["colour 1 1 1 1", "packed 4294967295"]
    out += ["uv " + " ".join(num(v) for v in t) for t in uvs]
    out += [f"triangles {n} " + " ".join(str(i) for i in range(n)),
            f"posIndex {n} " + " ".join(str(c[0]) for c in corners), "normIndex 0",
            f"colIndex {n} " + " ".join("0" for _ in corners),
            f"uvIndex {n} " + " ".join(str(c[1]) for c in corners)]
    out += groups(lambda c: c[0])
    out += ["shareCounts 0", "shareVertices 0"]
    out += [f"shareCounts 1 {n}", f"shareVertices {n} " + " ".join(str(i) for i in range(n))]
    out += groups(lambda c: c[1])
    out += ["animations 1", "animation", '  name "still"', "  frames 1", "  flags 0",
            "  duration 0", "  times 0"]
    with open(os.path.join(OUT, "menu_entry.msh.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


def write_model(name):
    # The block's definition (its joints and hit boxes, so that an entry is pointed at as the
    # block was) with the entry box and the entry's own texture.
    with open(os.path.join(OUT, "block.mdf.txt")) as f:
        text = f.read()
    for old, new in (('mesh "block.msh"', 'mesh "menu_entry.msh"'),
                     ('mesh "block_far.msh"', 'mesh "menu_entry.msh"'),
                     ('name "block.tga"', f'name "{name}.tga"'),
                     ('name "block_far.tga"', f'name "{name}.tga"')):
        if old not in text:
            sys.exit(f"block.mdf.txt has no {old}")
        text = text.replace(old, new)
    with open(os.path.join(OUT, name + ".mdf.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(OUT, "materials", "block.mat.txt")) as f:
        material = f.read().replace("name block.mat", f"name {name}.mat")
    with open(os.path.join(OUT, "materials", name + ".mat.txt"), "w") as f:
        f.write(material)


def main():
    kdata = sys.argv[1] if len(sys.argv) > 1 else "build/ci/tools/kdata/kdata"
    texts = read_texts()
    words = [texts[ident] for _, ident in ENTRIES]
    height, glyphs, alpha = render_glyphs(kdata, words)
    box_mesh()
    for (name, _), word in zip(ENTRIES, words):
        write_texture(name, word, word_texture(word, height, glyphs, alpha))
        write_model(name)


if __name__ == "__main__":
    main()
