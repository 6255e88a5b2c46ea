#!/usr/bin/env python3
"""Writes the demo's cursor set (kdata tga, uva and ui-image sources) into
content/demo/archives/interface/Interface/Cursors: one 256 x 256 sheet, Cursors.tga, of 32 x 32
cells, and for each of the 60 cursor numbers a flip-book over its cell and the UI image that
shows it (its size on an 800 x 600 screen and its hot spot). Each cursor is a plain shape with a
dark outline so it reads over grass, water and the console alike: the arrow (27) points with its
tip, the scroll arrows (35-42) with theirs at the screen edge, every other cursor is centred on
the point it acts on. The attack cursors tell the weapon (cross-hair: the other weapon, crossed
blades: close combat) and the strength by colour and badge (strong: gold with a plus, weak: pale
with a minus, no effect: grey and struck through). Also rewrites the image names of
content/demo/data/19_Data_Cursors.tsv (the same set for the four clan layouts). Run from the top
folder after changing a picture here."""

import math
import os

OUT = "content/demo/archives/interface/Interface/Cursors"
TABLE = "content/demo/data/19_Data_Cursors.tsv"
SHEET = "Cursors"
CELL = 32
COLUMNS = 8
WIDTH = HEIGHT = CELL * COLUMNS

OUTLINE = (0x10, 0x10, 0x10)
WHITE = (0xF8, 0xF8, 0xF8)
RED = (0xE0, 0x28, 0x20)
GOLD = (0xFF, 0xC0, 0x20)
PALE = (0xE8, 0xA0, 0xA0)
GREY = (0x90, 0x90, 0x90)
GREEN = (0x40, 0xD0, 0x40)
BLUE = (0x40, 0x90, 0xF0)
BROWN = (0xA8, 0x70, 0x38)
YELLOW = (0xF0, 0xE0, 0x40)
PURPLE = (0xB0, 0x60, 0xE0)
CYAN = (0x40, 0xE0, 0xE0)
STONE = (0xA0, 0x98, 0x88)


class Canvas:
    """A 32 x 32 picture: None where clear. Shapes are filled where a pixel's centre lies inside."""

    def __init__(self):
        self.px = [[None] * CELL for _ in range(CELL)]

    def fill(self, inside, colour):
        for y in range(CELL):
            for x in range(CELL):
                if inside(x + 0.5, y + 0.5):
                    self.px[y][x] = colour

    def disc(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r0, r1, colour, gap=None):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if not r0 * r0 <= d <= r1 * r1:
                return False
            if gap:  # leave out the angles (degrees, y down) from gap[0] to gap[1]
                a = math.degrees(math.atan2(y - cy, x - cx)) % 360
                return not gap[0] <= a <= gap[1]
            return True
        self.fill(inside, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
        self.fill(inside, colour)

    def poly(self, points, colour):
        def inside(x, y):
            hit = False
            for i in range(len(points)):
                (ax, ay), (bx, by) = points[i], points[i - 1]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit
        self.fill(inside, colour)

    def outlined(self):
        """The picture with a one-pixel dark edge round everything drawn."""
        out = [row[:] for row in self.px]
        for y in range(CELL):
            for x in range(CELL):
                if self.px[y][x] is not None:
                    continue
                near = any(0 <= x + dx < CELL and 0 <= y + dy < CELL and self.px[y + dy][x + dx] is not None
                           for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                if near:
                    out[y][x] = OUTLINE
        return out


# ---- Shapes ----

def arrow(c, colour=WHITE):
    c.poly([(1, 1), (1, 23), (6.5, 18), (10.5, 27), (14, 25.5), (10, 17), (17, 17)], colour)


def badge_plus(c, colour):
    c.rect(21, 26, 31, 28, colour)
    c.rect(25, 22, 27, 31, colour)


def badge_minus(c, colour):
    c.rect(21, 25, 31, 28, colour)


def strike(c):
    c.line(5, 27, 27, 5, 3, RED)


def crosshair(c, colour):
    c.ring(16, 16, 8, 11, colour)
    for x0, y0, x1, y1 in ((16, 1, 16, 9), (16, 23, 16, 31), (1, 16, 9, 16), (23, 16, 31, 16)):
        c.line(x0, y0, x1, y1, 3, colour)
    c.disc(16, 16, 1.6, colour)


def blades(c, colour):
    c.line(5, 5, 25, 25, 3.5, colour)
    c.line(27, 5, 7, 25, 3.5, colour)
    c.line(21, 29, 29, 21, 3, BROWN)  # the hilts' guards
    c.line(3, 21, 11, 29, 3, BROWN)


def attack(weapon, strength):
    """weapon: 'other' or 'close'; strength: normal, strong, weak or none."""
    colour = {"normal": RED, "strong": GOLD, "weak": PALE, "none": GREY}[strength]

    def draw(c):
        (crosshair if weapon == "other" else blades)(c, colour)
        if strength == "strong":
            badge_plus(c, GOLD)
        elif strength == "weak":
            badge_minus(c, PALE)
        elif strength == "none":
            strike(c)
    return draw


def attack_mix(c):
    crosshair(c, RED)
    c.line(9, 9, 23, 23, 3, RED)
    c.line(23, 9, 9, 23, 3, RED)


def move(c):
    for (dx, dy) in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        tip = (16 + 14 * dx, 16 + 14 * dy)
        base = (16 + 7 * dx, 16 + 7 * dy)
        side = (dy * 6, dx * 6)
        c.poly([tip, (base[0] + side[0], base[1] + side[1]), (base[0] - side[0], base[1] - side[1])], GREEN)
        c.line(16, 16, base[0], base[1], 4, GREEN)


def cannot(c):
    c.ring(16, 16, 10, 14, RED)
    c.line(8, 24, 24, 8, 4, RED)


def house(c, colour, x0=6, y0=12, x1=26, y1=28):
    c.rect(x0, y0, x1, y1, colour)
    c.poly([(x0 - 3, y0 + 0.5), ((x0 + x1) / 2, y0 - 9), (x1 + 3, y0 + 0.5)], colour)


def star(cx, cy, r, colour):
    def draw(c):
        points = []
        for i in range(10):
            a = math.radians(-90 + 36 * i)
            rr = r if i % 2 == 0 else r * 0.42
            points.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        c.poly(points, colour)
    return draw


def drop(c, colour, cx=16, cy=20, r=8):
    c.disc(cx, cy, r, colour)
    c.poly([(cx - r * 0.85, cy - r * 0.5), (cx, cy - 2.2 * r), (cx + r * 0.85, cy - r * 0.5)], colour)


def rice(c, colour=YELLOW):
    for top, lean in ((4, -7), (3, 0), (4, 7)):
        c.line(16, 29, 16 + lean, top + 6, 2, GREEN)
        c.disc(16 + lean, top + 3, 3, colour)
        c.disc(16 + lean * 0.9, top + 9, 2.5, colour)


def hammer(colour_head, colour_handle=BROWN):
    def draw(c):
        c.line(8, 28, 20, 14, 3.5, colour_handle)
        c.poly([(11, 9), (19, 2), (29, 13), (22, 19)], colour_head)
    return draw


def horseshoe(colour):
    def draw(c):
        c.ring(16, 15, 7, 12, colour, gap=(55, 125))
        c.rect(4, 20, 9, 28, colour)
        c.rect(23, 20, 28, 28, colour)
    return draw


def shield(colour):
    def draw(c):
        c.poly([(5, 4), (27, 4), (27, 15), (16, 29), (5, 15)], colour)
        c.rect(15, 7, 17, 22, WHITE)
    return draw


def tower(c):
    c.rect(10, 8, 22, 30, STONE)
    for x in (8, 14.5, 21):
        c.rect(x, 2, x + 3, 8, STONE)
    c.rect(14, 22, 18, 30, OUTLINE)


def eye(c):
    c.fill(lambda x, y: ((x - 16) / 14) ** 2 + ((y - 16) / 8) ** 2 <= 1, WHITE)
    c.disc(16, 16, 5, BLUE)
    c.disc(16, 16, 2, OUTLINE)


def flag(colour):
    def draw(c):
        c.rect(7, 3, 9, 30, BROWN)
        c.poly([(9, 3), (27, 9), (9, 16)], colour)
    return draw


def skull(colour):
    def draw(c):
        c.disc(16, 13, 10, colour)
        c.rect(10, 18, 22, 27, colour)
        c.disc(12, 13, 3, OUTLINE)
        c.disc(20, 13, 3, OUTLINE)
        for x in (12.5, 16, 19.5):
            c.rect(x - 0.5, 23, x + 0.5, 27, OUTLINE)
    return draw


def boulder(c):
    c.disc(18, 18, 11, STONE)
    c.disc(14, 14, 3, (0xC8, 0xC0, 0xB0))
    c.poly([(1, 8), (8, 3), (8, 13)], WHITE)


def basket(c):
    c.poly([(4, 14), (28, 14), (24, 28), (8, 28)], BROWN)
    c.ring(16, 14, 8, 10, BROWN, gap=(0, 180))
    c.rect(6, 18, 26, 19, (0x70, 0x48, 0x20))


def chain(c):
    c.ring(10, 16, 4, 7, (0xC8, 0xC8, 0xD0), gap=(-20 % 360, 360))
    c.ring(22, 16, 4, 7, (0xC8, 0xC8, 0xD0), gap=(160, 200))
    c.line(15, 6, 17, 2, 2, YELLOW)
    c.line(15, 26, 17, 30, 2, YELLOW)


def bolt(c):
    c.poly([(19, 1), (7, 18), (15, 18), (11, 31), (25, 12), (17, 12), (22, 1)], YELLOW)


def heal(c):
    c.rect(12, 3, 20, 29, GREEN)
    c.rect(3, 12, 29, 20, GREEN)


def rings(colour):
    def draw(c):
        c.ring(16, 16, 11, 14, colour)
        c.ring(16, 16, 5, 7.5, colour)
        c.disc(16, 16, 2, colour)
    return draw


def scroll(direction):
    """An edge-scroll arrow pointing (dx, dy) with its tip at the cell's edge."""
    dx, dy = direction
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    tip = (16 + ux * 15.5 * (1 if dx == 0 or dy == 0 else 1.35),
           16 + uy * 15.5 * (1 if dx == 0 or dy == 0 else 1.35))
    tip = (min(max(tip[0], 1), 31), min(max(tip[1], 1), 31))

    def draw(c):
        bx, by = tip[0] - ux * 12, tip[1] - uy * 12
        c.poly([tip, (bx - uy * 9, by + ux * 9), (bx + uy * 9, by - ux * 9)], WHITE)
        c.line(bx, by, bx - ux * 10, by - uy * 10, 6, WHITE)
    return draw, (tip[0] / CELL, tip[1] / CELL)


def both(*painters):
    def draw(c):
        for paint in painters:
            paint(c)
    return draw


def over_house(mark):
    def draw(c):
        house(c, (0xC8, 0xA0, 0x70), 4, 14, 22, 30)
        mark(c)
    return draw


def dimmed(paint):
    """A mode's cursor where it has nothing to act on: the same shape in grey."""
    def draw(c):
        paint(c)
        c.px = [[None if p is None else GREY for p in row] for row in c.px]
    return draw


CENTRE = (0.5, 0.5)
TIP = (1 / CELL, 1 / CELL)

# Cursor number -> (name, painter, hot spot as a fraction of the picture).
CURSORS = {
    0: ("BuildingAction", over_house(star(24, 9, 7, YELLOW)), CENTRE),
    1: ("AttackAny", attack_mix, CENTRE),
    2: ("AttackRanged", attack("other", "normal"), CENTRE),
    3: ("AttackRangedStrong", attack("other", "strong"), CENTRE),
    4: ("AttackRangedWeak", attack("other", "weak"), CENTRE),
    5: ("AttackClose", attack("close", "normal"), CENTRE),
    6: ("AttackCloseStrong", attack("close", "strong"), CENTRE),
    7: ("AttackCloseWeak", attack("close", "weak"), CENTRE),
    8: ("AttackMixed", both(attack("close", "normal"), lambda c: c.ring(16, 16, 12, 14, RED)), CENTRE),
    9: ("GearTarget", star(16, 16, 14, PURPLE), CENTRE),
    10: ("Follow", star(16, 16, 14, YELLOW), CENTRE),
    11: ("Train", over_house(star(24, 9, 7, GOLD)), CENTRE),
    12: ("FightHere", flag(RED), CENTRE),
    13: ("AttackPending", lambda c: crosshair(c, (0xB0, 0x30, 0x30)), CENTRE),
    14: ("DockingTarget", rings(BLUE), CENTRE),
    15: ("RepairOff", dimmed(hammer(GREY)), CENTRE),
    16: ("RiceOff", dimmed(rice), CENTRE),
    17: ("RallyPoint", flag(BLUE), CENTRE),
    18: ("RideHerd", horseshoe(PURPLE), CENTRE),
    19: ("GearTargetCyan", star(16, 16, 14, CYAN), CENTRE),
    20: ("Heal", heal, CENTRE),
    21: ("PickUpLoad", basket, CENTRE),
    22: ("LookHere", eye, CENTRE),
    23: ("DeadUnit", skull((0xE0, 0xD8, 0xC8)), CENTRE),
    24: ("GearTargetGreen", star(16, 16, 14, GREEN), CENTRE),
    25: ("Move", move, CENTRE),
    26: ("Cannot", cannot, CENTRE),
    27: ("Arrow", arrow, TIP),
    28: ("Boulder", boulder, CENTRE),
    29: ("Repair", hammer((0xB0, 0xB8, 0xC8)), CENTRE),
    30: ("GearTargetBlue", star(16, 16, 14, BLUE), CENTRE),
    31: ("HutRice", over_house(lambda c: (c.disc(24, 10, 5, YELLOW), c.disc(26, 17, 3.5, YELLOW))), CENTRE),
    32: ("HutWater", over_house(lambda c: drop(c, BLUE, 24, 14, 6)), CENTRE),
    33: ("Rice", rice, CENTRE),
    34: ("Mount", horseshoe(BROWN), CENTRE),
    43: ("Guard", shield(BLUE), CENTRE),
    44: ("GearTargetRed", star(16, 16, 14, RED), CENTRE),
    45: ("GearTargetWhite", star(16, 16, 14, WHITE), CENTRE),
    46: ("ReturnHorse", horseshoe(GREEN), CENTRE),
    47: ("GearTargetGold", star(16, 16, 14, GOLD), CENTRE),
    48: ("ClaimHorse", both(horseshoe(GOLD), lambda c: badge_plus(c, GOLD)), CENTRE),
    49: ("Enter", over_house(lambda c: c.poly([(20, 2), (30, 2), (25, 12)], GREEN)), CENTRE),
    50: ("GearTargetStone", star(16, 16, 14, STONE), CENTRE),
    51: ("Garrison", tower, CENTRE),
    52: ("Water", lambda c: drop(c, BLUE), CENTRE),
    53: ("RiceMode", both(lambda c: c.ring(16, 16, 13, 15, YELLOW), rice), CENTRE),
    54: ("DeadUnitRaise", skull(PURPLE), CENTRE),
    55: ("FreeCaptive", chain, CENTRE),
    56: ("Charge", bolt, CENTRE),
    57: ("AttackRangedNone", attack("other", "none"), CENTRE),
    58: ("AttackCloseNone", attack("close", "none"), CENTRE),
    59: ("GearTargetPink", star(16, 16, 14, PALE), CENTRE),
}
for number, direction, name in ((35, (0, 1), "ScrollDown"), (36, (-1, 1), "ScrollDownLeft"),
                                (37, (1, 1), "ScrollDownRight"), (38, (-1, 0), "ScrollLeft"),
                                (39, (1, 0), "ScrollRight"), (40, (0, -1), "ScrollUp"),
                                (41, (-1, -1), "ScrollUpLeft"), (42, (1, -1), "ScrollUpRight")):
    paint, hot = scroll(direction)
    CURSORS[number] = (name, paint, hot)


def rgba(colour):
    return "%02X%02X%02XFF" % colour if colour is not None else "00000000"


def main():
    assert sorted(CURSORS) == list(range(60))
    os.makedirs(OUT, exist_ok=True)
    sheet = [[None] * WIDTH for _ in range(HEIGHT)]
    for number, (name, paint, (hx, hy)) in sorted(CURSORS.items()):
        canvas = Canvas()
        paint(canvas)
        x0, y0 = CELL * (number % COLUMNS), CELL * (number // COLUMNS)
        for y, row in enumerate(canvas.outlined()):
            sheet[y0 + y][x0:x0 + CELL] = row
        with open(os.path.join(OUT, name + ".uva.src"), "w") as f:
            f.write(f"# Cursor {number}, {name}: one frame over its cell ({x0}, {y0}) of {SHEET}.tga."
                    " Written by scripts/cursor-art.py.\n"
                    f"version 2\nframeCount 1\n"
                    f"uOrigin {(x0 + 0.5) / WIDTH!r}\nvOrigin {(y0 + 0.5) / HEIGHT!r}\n"
                    f"cellWidth {(CELL - 1) / WIDTH!r}\ncellHeight {(CELL - 1) / HEIGHT!r}\n"
                    f"texture {SHEET}.tga\n")
        with open(os.path.join(OUT, name + ".kui.src"), "w") as f:
            f.write(f"reserved 0\nsize {CELL / 800!r} {CELL / 600!r}\nhotspot {hx!r} {hy!r}\n"
                    f'animation "{name}.uva"\n')
    rows = [" ".join(rgba(p) for p in row) for row in sheet]
    text = [f"width {WIDTH}", f"height {HEIGHT}", "bits 32", "descriptor 0x28",
            "id the demo cursor set, 32 x 32 cells in cursor-number order", "pixels"] + rows
    with open(os.path.join(OUT, SHEET + ".tga.src"), "w") as f:
        f.write("\n".join(text) + "\n")
    lines = ["Id:int\tImage[0]:string\tImage[1]:string\tImage[2]:string\tImage[3]:string"]
    for number, (name, _, _) in sorted(CURSORS.items()):
        lines.append("\t".join([str(number)] + [name + ".kui"] * 4))
    with open(TABLE, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
