#!/usr/bin/env python3
"""Writes the demo's console portraits (kdata tga and uva sources) into
content/demo/archives/interface/Interface/uvas/Console: one per demo unit type (a figure in the
type's own colour on its clan's backdrop), one per demo technique (a star) and one per battle
gear (a banner). The Data_Units, Data_Techniques and Data_RiziruGear rows name them; each is one
frame over its whole texture. Run from the top folder after changing a picture here."""

import colorsys
import os

OUT = "content/demo/archives/interface/Interface/uvas/Console"
SIZE = 24

# Backdrops of the clans the demo's unit rows belong to.
CLANS = {0: (0x50, 0x30, 0x20), 2: (0x20, 0x40, 0x50), 3: (0x30, 0x48, 0x28), 5: (0x48, 0x28, 0x48)}
UNITS = {1: 0, 2: 0, 5: 0, 24: 3, 25: 3, 26: 3, 40: 2, 44: 2, 45: 2, 51: 5, 52: 5, 53: 5, 54: 0,
         55: 5, 56: 5, 58: 5, 79: 0, 81: 0, 82: 5, 129: 5}
TECHNIQUES = {"TemperedArmour": (0xC0, 0xC8, 0xD0), "LongBreath": (0x60, 0xB0, 0xF0)}
GEAR = {"HasteBanner": (0xF0, 0xC0, 0x30), "HealingCharm": (0x50, 0xE0, 0x70),
        "StormScroll": (0x70, 0x80, 0xF0), "WarDrum": (0xE0, 0x50, 0x40)}


def rgba(r, g, b, a=0xFF):
    return (int(r) << 24) | (int(g) << 16) | (int(b) << 8) | int(a)


def write(name, pixel, ident):
    rows = [" ".join(f"{pixel((x + 0.5) / SIZE, (y + 0.5) / SIZE):08X}" for x in range(SIZE))
            for y in range(SIZE)]
    text = [f"width {SIZE}", f"height {SIZE}", "bits 32", "descriptor 0x28", f"id {ident}",
            "pixels"] + rows
    with open(os.path.join(OUT, name + ".tga.src"), "w") as f:
        f.write("\n".join(text) + "\n")
    with open(os.path.join(OUT, name + ".uva.src"), "w") as f:
        f.write(f"# {ident}: one frame, the whole texture. Written by scripts/portrait-art.py.\n"
                f"version 2\nframeCount 1\ntexture {name}.tga\n")


def unit_colour(unit):
    r, g, b = colorsys.hsv_to_rgb((unit * 0.137) % 1.0, 0.65, 0.95)
    return (r * 255, g * 255, b * 255)


def figure(back, colour):
    def pixel(u, v):
        head = (u - 0.5) ** 2 + (v - 0.3) ** 2 < 0.12 ** 2
        body = abs(u - 0.5) < 0.08 + (v - 0.45) * 0.5 and 0.45 <= v <= 0.9
        edge = u < 0.06 or u > 0.94 or v < 0.06 or v > 0.94
        if edge:
            return rgba(0x10, 0x10, 0x10)
        return rgba(*colour) if head or body else rgba(*back)
    return pixel


def star(colour):
    def pixel(u, v):
        du, dv = abs(u - 0.5), abs(v - 0.5)
        inside = du + dv < 0.38 or (du < 0.06 and dv < 0.44) or (dv < 0.06 and du < 0.44)
        return rgba(*colour) if inside else rgba(0x18, 0x18, 0x20)
    return pixel


def banner(colour):
    def pixel(u, v):
        pole = 0.22 <= u <= 0.28 and 0.1 <= v <= 0.92
        cloth = 0.28 < u <= 0.8 and 0.14 <= v <= 0.55 - (u - 0.28) * 0.2
        if pole:
            return rgba(0x70, 0x50, 0x30)
        return rgba(*colour) if cloth else rgba(0x20, 0x18, 0x10)
    return pixel


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for unit, clan in UNITS.items():
        write(f"Portrait_Unit{unit}", figure(CLANS[clan], unit_colour(unit)),
              f"console portrait of unit type {unit}")
    for name, colour in TECHNIQUES.items():
        write(f"Portrait_{name}", star(colour), f"console picture of technique {name}")
    for name, colour in GEAR.items():
        write(f"Portrait_{name}", banner(colour), f"console picture of gear {name}")
