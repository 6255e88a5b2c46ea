#!/usr/bin/env python3
"""Writes the demo console's pictures (kdata tga and uva sources) into
content/demo/archives/interface/Interface: one button face per kind of button with its symbol,
one build-button face per demo building type (its role's symbol in its clan's colour, read from
the demo's Data_Buildings and Data_Units rows), the face of a pressed button, the building card's picture, the yin and yang pips, the minimap
markers, the camera-turn mark, the paused look, the ally and enemy marks, the minimap's frame, each clan's panel backdrop and the
footprint grid's texture (the clans' Data_Clans rows name it). Every other picture is one frame
over its whole texture; scripts/console-layouts.py names them. Run from the top folder after
changing a picture here."""

import math
import os

OUT = "content/demo/archives/interface/Interface"

CLEAR = 0x00000000


def rgba(r, g, b, a=0xFF):
    clamp = lambda c: max(0, min(255, int(c)))
    return (clamp(r) << 24) | (clamp(g) << 16) | (clamp(b) << 8) | clamp(a)


def write(name, width, height, pixel, ident, uva=True):
    rows = [" ".join(f"{pixel(x, y):08X}" for x in range(width)) for y in range(height)]
    text = [f"width {width}", f"height {height}", "bits 32", "descriptor 0x28", f"id {ident}",
            "pixels"] + rows
    with open(os.path.join(OUT, name + ".tga.src"), "w") as f:
        f.write("\n".join(text) + "\n")
    if not uva:
        return
    with open(os.path.join(OUT, name + ".uva.src"), "w") as f:
        f.write(f"# {ident}: one frame, the whole texture. Written by scripts/console-art.py.\n"
                f"version 2\nframeCount 1\ntexture {name}.tga\n")


# Symbols on a 32-pixel button, as tests on the pixel's centre in 0..1 coordinates.
def house(u, v):
    roof = v >= 0.2 and v < 0.48 and abs(u - 0.5) <= (v - 0.2) * 1.2
    body = 0.3 <= u <= 0.7 and 0.48 <= v <= 0.8
    door = 0.45 <= u <= 0.55 and 0.62 <= v <= 0.8
    return (roof or body) and not door


def flask(u, v):
    return math.hypot(u - 0.5, v - 0.6) < 0.21 or (0.43 <= u <= 0.57 and 0.2 <= v <= 0.45)


def sword(u, v):
    blade = abs((u - 0.5) - (0.5 - v)) < 0.07 and 0.2 <= u <= 0.8
    guard = abs((u - 0.38) + (v - 0.62)) < 0.05 and abs(u - 0.38) < 0.14
    return blade or guard


def shield(u, v):
    return 0.25 <= u <= 0.75 and 0.2 <= v <= 0.8 and (v < 0.55 or abs(u - 0.5) < (0.8 - v) * 1.0)


def stop(u, v):
    return 0.3 <= u <= 0.7 and 0.3 <= v <= 0.7


def hold(u, v):
    return 0.25 <= v <= 0.75 and (0.3 <= u <= 0.42 or 0.58 <= u <= 0.7)


def cross(u, v):
    return (abs(u - v) < 0.07 or abs(u + v - 1.0) < 0.07) and 0.22 <= u <= 0.78


def check(u, v):
    return (abs(v - (u + 0.2)) < 0.07 and 0.25 <= u <= 0.45) or \
           (abs(v - (1.1 - u)) < 0.07 and 0.4 <= u <= 0.78)


def target(u, v):
    r = math.hypot(u - 0.5, v - 0.5)
    return abs(r - 0.24) < 0.05 or (r < 0.34 and (abs(u - 0.5) < 0.03 or abs(v - 0.5) < 0.03))


def arrow(right):
    def shape(u, v):
        w = u if right else 1.0 - u
        return abs(v - 0.5) <= (0.75 - w) * 0.9 and w >= 0.3 and w <= 0.75 or \
               (abs(v - 0.5) < 0.07 and 0.2 <= w <= 0.5)
    return shape


def down(u, v):
    return arrow(True)(v, u)


def up(u, v):
    return arrow(False)(v, u)


def star(u, v):
    a = math.atan2(v - 0.5, u - 0.5)
    r = math.hypot(u - 0.5, v - 0.5)
    return r < 0.15 + 0.15 * abs(math.cos(2.5 * a))


def crown(u, v):
    band = 0.25 <= u <= 0.75 and 0.58 <= v <= 0.72
    points = 0.25 <= u <= 0.75 and 0.3 <= v < 0.58 and abs(((u - 0.25) * 4) % 1.0 - 0.5) < (v - 0.3) * 1.8
    return band or points


def figure(u, v):
    head = math.hypot(u - 0.5, v - 0.35) < 0.13
    body = abs(u - 0.5) < 0.25 * min(1.0, (v - 0.5) * 4) and 0.5 <= v <= 0.85
    return head or body


def menu(u, v):
    return 0.25 <= u <= 0.75 and any(abs(v - c) < 0.05 for c in (0.32, 0.5, 0.68))


def bubble(u, v):
    body = 0.2 <= u <= 0.8 and 0.25 <= v <= 0.6
    tail = 0.3 <= u <= 0.45 and 0.6 <= v <= 0.6 + (0.45 - u)
    return body or tail


def tower(u, v):
    body = 0.38 <= u <= 0.62 and 0.3 <= v <= 0.8
    top = 0.3 <= u <= 0.7 and 0.2 <= v <= 0.32 and (int(u * 16) % 2 == 0 or v > 0.26)
    return body or top


def dot(u, v):
    return math.hypot(u - 0.5, v - 0.5) < 0.14


def disc(u, v):
    return math.hypot(u - 0.5, v - 0.5) < 0.42


def ring(u, v):
    return abs(math.hypot(u - 0.5, v - 0.5) - 0.2) < 0.05


# Two upright bars: the game is paused.
def pause(u, v):
    return 0.25 <= v <= 0.75 and (0.28 <= u <= 0.43 or 0.57 <= u <= 0.72)


# A fort: a wide wall with battlements and a gate (the keep).
def fort(u, v):
    wall = 0.2 <= u <= 0.8 and 0.42 <= v <= 0.8
    merlons = 0.2 <= u <= 0.8 and 0.32 <= v < 0.42 and int((u - 0.2) * 12.5) % 2 == 0
    gate = math.hypot(u - 0.5, v - 0.66) < 0.09 or (0.41 <= u <= 0.59 and 0.66 <= v <= 0.8)
    return (wall or merlons) and not gate


# A bow with its string and an arrow across (a hall that trains archers).
def bow(u, v):
    arc = abs(math.hypot(u - 0.36, v - 0.5) - 0.3) < 0.045 and u >= 0.36
    string = abs(u - 0.36) < 0.025 and 0.2 <= v <= 0.8
    arrow = abs(v - 0.5) < 0.03 and 0.22 <= u <= 0.74
    head = 0.62 <= u <= 0.76 and abs(v - 0.5) <= (0.76 - u) * 0.6
    return arc or string or arrow or head


# A bucket (the well).
def bucket(u, v):
    body = 0.3 + (v - 0.42) * 0.25 <= u <= 0.7 - (v - 0.42) * 0.25 and 0.42 <= v <= 0.78
    handle = abs(math.hypot(u - 0.5, v - 0.42) - 0.2) < 0.035 and v < 0.42
    return body or handle


# A crate with two slats (the storehouse).
def crate(u, v):
    box = 0.24 <= u <= 0.76 and 0.28 <= v <= 0.76
    slat = abs((u - 0.24) - (v - 0.28)) < 0.05 or abs((u - 0.24) + (v - 0.76)) < 0.05
    inner = 0.3 <= u <= 0.7 and 0.34 <= v <= 0.7
    return box and (not inner or slat)


# A horseshoe (the stable).
def horseshoe(u, v):
    r = math.hypot(u - 0.5, v - 0.45)
    ring_part = 0.16 <= r <= 0.27 and v <= 0.45
    legs = (0.23 <= u <= 0.34 or 0.66 <= u <= 0.77) and 0.45 < v <= 0.78
    return ring_part or legs


# The symbol of a building by its role: the console's name of its type (tooltips 100..106:
# keep, hut, hall, well, storehouse, stable, watchtower) and, for a hall, whether the unit it
# trains fights at range.
ROLE_SYMBOLS = {100: fort, 101: house, 103: bucket, 104: crate, 105: horseshoe, 106: tower}
# The symbol's colour by the building's clan, so that no two clans' buttons look alike.
CLAN_INKS = {0: (0xF4, 0xE8, 0xC8), 2: (0xDC, 0xCC, 0xFF), 3: (0xC8, 0xF4, 0xBC), 5: (0xFF, 0xD8, 0x78)}
DATA = "content/demo/data"


def read_rows(name):
    with open(os.path.join(DATA, name)) as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    header = [column.split(":")[0] for column in lines[0]]
    return [dict(zip(header, line)) for line in lines[1:]]


def building_faces():
    ranged = {int(row["Id"]): int(row["FightsAtRange"] or 0) for row in read_rows("69_Data_Units.tsv")}
    faces = {}
    for row in read_rows("09_Data_Buildings.tsv"):
        tooltip, clan = int(row["ToolTip"]), int(row["Clan"])
        if tooltip == 102:
            symbol = bow if ranged.get(int(row["TrainingUnitOut[0]"]), 0) else sword
        else:
            symbol = ROLE_SYMBOLS.get(tooltip, dot)
        faces[int(row["Id"])] = (symbol, CLAN_INKS.get(clan, CLAN_INKS[0]))
    return faces


# A raised face: light upper and left edges, dark lower and right edges, the symbol in cream
# (or the ink given) with a dark shadow.
def face(symbol, pressed=False, ink=(0xF4, 0xE8, 0xC8)):
    def pixel(x, y):
        n = 32
        if x == 0 or y == 0 or x == n - 1 or y == n - 1:
            return rgba(0x18, 0x12, 0x0C)
        light, dark = rgba(0xC8, 0xB8, 0x98), rgba(0x48, 0x3C, 0x2C)
        if pressed:
            light, dark = dark, light
        if x <= 2 or y <= 2:
            return light
        if x >= n - 3 or y >= n - 3:
            return dark
        s = 1 if pressed else 0
        u, v = (x - s + 0.5) / n, (y - s + 0.5) / n
        if symbol and symbol(u, v):
            return rgba(*ink)
        if symbol and symbol(u - 1.5 / n, v - 1.5 / n):
            return rgba(0x30, 0x26, 0x1A)
        base = 0x5C if pressed else 0x78
        return rgba(base + 0x10, base + 0x06, base - 0x0C)
    return pixel


# A symbol alone on a clear ground (pictures laid over a button or the minimap).
def alone(symbol, colour, size=32):
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        return colour if symbol(u, v) else CLEAR
    return pixel


# A corner mark: a triangle in the upper left of a portrait.
def corner(colour):
    def pixel(x, y):
        return colour if x + y < 10 else CLEAR
    return pixel


def framed(symbol):
    def pixel(x, y):
        n = 32
        if x <= 1 or y <= 1 or x >= n - 2 or y >= n - 2:
            return rgba(0xD8, 0xC0, 0x70)
        u, v = (x + 0.5) / n, (y + 0.5) / n
        return rgba(0xE8, 0xDC, 0xBC) if symbol(u, v) else rgba(0x3A, 0x30, 0x26)
    return pixel


BUTTONS = {
    "Build": house, "Research": flask, "Attack": sword, "Guard": shield, "Stop": stop,
    "Hold": hold, "Demolish": cross, "Confirm": check, "Target": target, "Next": arrow(True),
    "Back": arrow(False), "Dismount": down, "Transform": up, "Action": star, "Hero": crown,
    "Portrait": figure, "Menu": menu, "Chat": bubble, "Keep": tower, "Plain": dot,
    "Order": ring, "Gear": None, "Face": None, "Open": down, "Up": up,
}


# The minimap's frame: a gold edge, clear inside where the map shows.
def map_frame(x, y):
    return rgba(0xD8, 0xC0, 0x70) if x < 2 or y < 2 or x >= 62 or y >= 62 else CLEAR

# The console's backdrop, one per clan in the clan's own colour: a flat ground inside a bevelled
# edge, light above and left, dark below and right.
PANELS = {"Vovivu": (0x5A, 0x3A, 0x22), "Serpent": (0x2E, 0x4A, 0x30), "Lotus": (0x3C, 0x34, 0x5E),
          "Vado": (0x5E, 0x50, 0x2A)}


def panel(colour):
    r, g, b = colour
    def pixel(x, y):
        n = 64
        if x <= 1 or y <= 1:
            return rgba(r + 0x50, g + 0x50, b + 0x50)
        if x >= n - 2 or y >= n - 2:
            return rgba(r * 0.4, g * 0.4, b * 0.4)
        return rgba(r, g, b)
    return pixel


# The ground of a field a player fills or reads (check box, combo box, list, scroll track): dark
# inside a light edge.
def field(size):
    def pixel(x, y):
        if x == 0 or y == 0 or x == size - 1 or y == size - 1:
            return rgba(0xC8, 0xB8, 0x98)
        return rgba(0x20, 0x1A, 0x14, 0xE8)
    return pixel


# A slider's track: a dark groove with a light lower edge across the middle, clear above and
# below, so the thumb stands out over it.
def groove(x, y):
    if 6 <= y <= 8:
        return rgba(0x20, 0x1A, 0x14)
    if y == 9:
        return rgba(0xC8, 0xB8, 0x98)
    return CLEAR


# The footprint grid laid under a building being placed: its 11 x 11 cells of 8 texels, each a
# faint white ground inside an opaque white edge; the placement tints it white or red.
def footprint(x, y):
    edge = x % 8 in (0, 7) or y % 8 in (0, 7)
    return rgba(0xFF, 0xFF, 0xFF, 0xFF if edge else 0x50)


if __name__ == "__main__":
    write("Footprint", 88, 88, footprint, "footprint grid", uva=False)
    for clan, colour in PANELS.items():
        write(f"ConsolePanel{clan}", 64, 64, panel(colour), f"console backdrop {clan}")
    write("ConsoleChat", 32, 32, lambda x, y: rgba(0x20, 0x1A, 0x14, 0xC0), "console chat backdrop")
    for name, symbol in BUTTONS.items():
        write(f"Button{name}", 32, 32, face(symbol), f"console button {name}")
    for building, (symbol, ink) in sorted(building_faces().items()):
        write(f"ButtonBuild{building}", 32, 32, face(symbol, ink=ink), f"console build button {building}")
    write("ButtonMapFrame", 64, 64, map_frame, "console minimap frame")
    write("ButtonDown", 32, 32, face(None, True), "console button pressed")
    write("CardPicture", 32, 32, framed(house), "console building picture")
    write("GearPicture", 32, 32, alone(sword, rgba(0xE0, 0xE0, 0xF0)), "console gear picture")
    write("PipYin", 16, 16, alone(disc, rgba(0x20, 0x20, 0x28), 16), "console yin pip")
    write("PipYang", 16, 16, alone(disc, rgba(0xF0, 0xF0, 0xE0), 16), "console yang pip")
    write("MapMarker", 16, 16, alone(disc, rgba(0xFF, 0xE0, 0x40), 16), "console minimap marker")
    write("MapLook", 16, 16, alone(ring, rgba(0xFF, 0xFF, 0xFF), 16), "console look-here marker")
    write("TurnMark", 32, 32, alone(ring, rgba(0xF0, 0xE0, 0xA0)), "console camera-turn mark")
    write("PausedLook", 64, 64, alone(pause, rgba(0xF4, 0xE8, 0xC8), 64), "console paused look")
    write("MarkAlly", 32, 32, corner(rgba(0x40, 0xD0, 0x40)), "console ally mark")
    write("MarkEnemy", 32, 32, corner(rgba(0xE0, 0x40, 0x30)), "console enemy mark")
    # The settings' controls: check box and its mark, slider track, and the field under combo
    # boxes, lists and scroll bars (thumbs and arrows take the button faces).
    write("Field", 32, 32, field(32), "settings field")
    write("CheckMark", 32, 32, alone(check, rgba(0xF4, 0xE8, 0xC8)), "settings check mark")
    write("SliderTrack", 64, 16, groove, "settings slider track")
