#!/usr/bin/env python3
"""Writes the demo's four clan console layouts (kdata layout sources) into
content/demo/archives/interface/Interface: every control the console looks up, placed inside
the console's bottom regions. Run from the top folder after changing a control list here."""

import os

OUT = "content/demo/archives/interface/Interface"

# Per clan: file name, row y, column x, build ids, research ids, expansion research ids, clan
# action button, expansion button.
CLANS = [
    ("ConsoleVovivu", (0.864, 0.93), (0.238, 0.291, 0.343, 0.396, 0.55, 0.602, 0.655, 0.708),
     range(762, 775), range(775, 790), range(884, 887), 183, 876),
    ("ConsoleSerpent", (0.872, 0.938), (0.234, 0.287, 0.339, 0.392, 0.554, 0.606, 0.659, 0.713),
     range(790, 803), range(803, 818), range(890, 893), 694, 880),
    ("ConsoleLotus", (0.864, 0.93), (0.228, 0.281, 0.333, 0.386, 0.563, 0.615, 0.668, 0.722),
     range(818, 830), range(830, 845), range(887, 890), 354, 878),
    ("ConsoleVado", (0.864, 0.93), (0.238, 0.291, 0.343, 0.396, 0.55, 0.602, 0.655, 0.709),
     range(845, 857), range(857, 872), range(893, 896), 695, 882),
]

CELL_W, CELL_H = 0.048, 0.058


# The building type each build button's Data_Controls row names; its face is that type's own
# (scripts/console-art.py draws one per building type).
def control_buildings():
    with open("content/demo/data/16_Data_Controls.tsv") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()][1:]
    return {int(row[0]): int(row[2]) for row in rows if int(row[2]) != -1}


BUILDINGS = control_buildings()

# The backdrop's pieces (x, y, width, height) over the console's three regions (left, card,
# minimap), each cut in two; deeper than any other control.
BACKDROP = [(0.0, 0.7408, 0.2255, 0.1296), (0.0, 0.8704, 0.2255, 0.1296),
            (0.2255, 0.7864, 0.274, 0.2136), (0.4995, 0.7864, 0.2739, 0.2136),
            (0.7734, 0.7408, 0.2266, 0.1296), (0.7734, 0.8704, 0.2266, 0.1296)]
BACKDROP_DEPTH = 0.0005


COLOURS = ["c 0xFFFFFFFF", "c 0xFF808080", "c 0xFFFFFF00"]
# A text label has no picture: its picture's colours are see-through, or the untextured quad of
# the picture would draw a white bar under the text.
CLEAR = ["c 0x00FFFFFF", "c 0x00808080", "c 0xFFFFFF00"]
FONT = "DejaVuSans.kfr"


def base(name, x, y, w, h, ident, depth=0.0001, hint=-1, colours=COLOURS):
    return [f's "{name}"', f"f {x}", f"f {y}", f"f {depth}", "f 1", "f 0", "f 0", "f 0",
            f"f {w}", f"f {h}", f"u {ident}", "u 0"] + colours + [f"i {hint}", "i -1", "u 1", "L 0"]


# The console's text elements, numbered in file order: 0 the information panel's title, 1 the
# hover hint every button starts (it has no text of its own: showing it tells the console what
# the pointer is over), 2 the status line above the card, 3 to 5 the panel's cost labels, cost
# values and description.
HINT = 1


def text_box(name, x, y, w, h, delay=0, fade=150, colour="0xFFFFFFFF"):
    return ["u 1", "u 0", "c 0x00000000", "c 0x00000000", f"f {x}", f"f {y}", f"f {w}", f"f {h}",
            "f 0.004", "f 0.004", f"f {w}", "u 0", "u 1", f"c {colour}", "f 0.02", f"u {fade}",
            f"u {fade}", f"u {delay}", f's "{name}"', 's ""', 's "DejaVuSans.kfr"', "V 0"]


def text_boxes(rows):
    return [text_box("InfoTitle", 0.01, 0.62, 0.2, 0.025),
            text_box("Hint", 0.0, 0.0, 0.0, 0.0, 300, 0),
            text_box("StatusLine", 0.23, round(rows[0] - 0.05, 4), 0.5, 0.025, 0, 300, "0xFFFFE080"),
            text_box("InfoCostLabels", 0.01, 0.65, 0.1, 0.025),
            text_box("InfoCostValues", 0.11, 0.65, 0.1, 0.025),
            text_box("InfoDescription", 0.01, 0.68, 0.2, 0.06)]


def label_part(picture=""):
    return ["u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "u 0", "i 0", "i 0",
            "f 0.02", "f 0.02", "f 0.02", "u 0", f's "{picture}"', 's ""']


# The pictures scripts/console-art.py writes: a button's face is "Button<kind>.uva", pressed
# every button shows "ButtonDown.uva".
CARD_FACES = {50: "Order", 64: "Target", 65: "Target", 56: "Demolish", 58: "Confirm", 57: "Back",
              61: "Order", 60: "Order", 182: "Target", 75: "Order", 98: "Hold", 66: "Guard",
              59: "Dismount", 99: "Stop", 63: "Attack"}
PANEL_FACES = {76: "Menu", 55: "Chat"}


def button(name, x, y, ident, w=CELL_W, h=CELL_H, face=None):
    picture = f"Button{face}.uva" if face else ""
    pressed = "ButtonDown.uva" if face else ""
    return base(name, x, y, w, h, ident, hint=HINT) + label_part(picture) + [
        "f 0.02", "f 0.02", "u 0", "u 0", "u 0", "u 0", "u 0", f's "{pressed}"', 's ""']


def image(name, x, y, ident, w=CELL_W, h=CELL_H, depth=0.0001, picture="", blend=0):
    return base(name, x, y, w, h, ident, depth) + [f"u {blend}", f's "{picture}"']


def label(name, x, y, ident, w=0.12, h=0.02, align=1):
    """A line of text the console writes: left-aligned (centred with align 0), as high as the
    label, in the interface's font."""
    return base(name, x, y, w, h, ident, colours=CLEAR) + [
        "u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "u 0", f"i {align}", "i 0",
        f"f {h}", "f 0.002", "f 0", "u 0", 's ""', f's "{FONT}"']


def meter(name, x, y, ident, w=CELL_W, h=0.005):
    return base(name, x, y, w, h, ident) + ["u 0", "c 0xFFFFFFFF", "u 0", "u 0", 's ""', 's ""']


def checkbox(name, x, y, ident, w=CELL_W, h=CELL_H, box="", mark=""):
    return base(name, x, y, w, h, ident) + [
        "u 0", "u 0", "u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "f 0.02", "f 0.02", f"f {w}",
        f"f {h}", f"f {w}", f"f {h}", f's "{box}"', f's "{mark}"', 's ""']


def text_label(name, x, y, ident, w, h):
    return base(name, x, y, w, h, ident, depth=0.00008, colours=CLEAR) + [
        "u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "u 0", "i 0", "i 1",
        f"f {h}", "f 0", "f 0", "u 0", 's ""', 's "DejaVuSans.kfr"']


def item_list(name, x, y, ident, texts, w, h):
    return base(name, x, y, w, h, ident, depth=0.00008) + [
        "u 1", "u 1", "u 1", f"f {round(w / len(texts), 4)}", f"f {h}", "f 0.012", "f 0.012",
        "f 0.012", "f 0.012", "f 0", "f 0", "f 0", "f 0", "c 0xFFFFFFFF", "c 0xFF808080",
        "c 0xFFFFFF00", "f 0.004", f"f {h}", 's ""', 's "ButtonPlain.uva"',
        's "ButtonConfirm.uva"', 's "DejaVuSans.kfr"', f"L {len(texts)} " + " ".join(str(t) for t in texts)]


# The chat panel open with all eight rows: its top, the rows' height and their columns (name,
# team, swatch, mute, recipient). Row 0 (the highest player slot) is the lowest, so that with
# fewer players the panel, opening lower, still holds every listed row.
CHAT_TOP, CHAT_ROW = 0.18, 0.04
CHAT_COLUMNS = ((153, 0.01, 0.09), (101, 0.1, 0.02), (117, 0.125, 0.015), (133, 0.15, 0.02),
                (142, 0.18, 0.02))
# The selector's entries: own team, all players, the ticked players (Menus.ktE texts).
CHAT_SCOPE_TEXTS = (95, 96, 97)


def chat_panel():
    labels, images, checks, lists = [], [], [], []
    for row in range(8):
        y = round(CHAT_TOP + CHAT_ROW * (8 - row), 4)
        for first, x, w in CHAT_COLUMNS:
            ident = first + row
            if first in (153, 101):
                labels.append(text_label(f"ChatRow{row}_{ident}", x, y, ident, w, 0.025))
            elif first == 117:
                images.append(image(f"ChatSwatch{row}", x, round(y + 0.005, 4), ident, w, 0.02,
                                    0.00008, "ButtonPlain.uva"))
            else:
                checks.append(checkbox(f"ChatBox{row}_{ident}", x, y, ident, w, 0.03,
                                       "ButtonPlain.uva", "ButtonConfirm.uva"))
    bottom = round(CHAT_TOP + CHAT_ROW * 9 + 0.005, 4)
    lists.append(item_list("ChatScope", 0.01, bottom, 152, CHAT_SCOPE_TEXTS, 0.16, 0.03))
    checks.append(checkbox("ChatSound", 0.18, bottom, 141, 0.02, 0.03, "ButtonPlain.uva",
                           "ButtonConfirm.uva"))
    return labels, images, checks, lists


def layout(clan):
    name, rows, cols, builds, research, expansion, action, expansion_button = clan
    cell = lambda r, c: (cols[c], rows[r])
    images, buttons, labels, meters, checks = [], [], [], [], []
    # Buttons of the card.
    for i in builds:
        face = f"Build{BUILDINGS[i]}" if i in BUILDINGS else "Build"
        buttons.append(button(f"Build{i}", *cell(0, 0), i, face=face))
    for i in list(research) + list(expansion):
        buttons.append(button(f"Research{i}", *cell(0, 4), i, face="Research"))
    buttons.append(button("ClanAction", *cell(1, 0), action, face="Action"))
    buttons.append(button("Transform", *cell(1, 0), expansion_button, face="Transform"))
    if name == "ConsoleLotus":
        for n, i in enumerate((510, 511, 512)):
            buttons.append(button(f"Product{n}", *cell(0, 4 + n), i, face="Order"))
    for i, (r, c) in {50: (1, 6), 64: (1, 6), 65: (1, 7), 56: (1, 7), 58: (1, 7), 57: (1, 6),
                      61: (1, 6), 60: (1, 6), 182: (1, 0), 75: (0, 5), 98: (0, 6), 66: (0, 7),
                      59: (1, 5), 99: (1, 6), 63: (1, 7)}.items():
        buttons.append(button(f"Card{i}", *cell(r, c), i, face=CARD_FACES[i]))
    hero_cells = [(0, 4), (0, 5), (0, 6), (0, 7), (1, 4), (1, 5)]
    for n, (r, c) in enumerate(hero_cells):
        buttons.append(button(f"Hero{n}", *cell(r, c), 67 + n, face="Hero"))
        x, y = cell(r, c)
        meters.append(meter(f"HeroMeter{n}", x, round(y + 0.0556, 4), 254 + n))
    buttons.append(button("Keep", *cell(1, 6), 595, face="Keep"))
    for n in range(8):
        x0, y0 = cell(0, n)
        x1, y1 = cell(1, n)
        buttons.append(button(f"Portrait{n}", x0, y0, 702 + n, face="Portrait"))
        buttons.append(button(f"Gear{n}", x1, y1, 730 + n, face="Gear"))
        images.append(image(f"GearImage{n}", x1, y1, 738 + n, picture="GearPicture.uva"))
        meters.append(meter(f"PortraitHealth{n}", x0, round(y0 + 0.0556, 4), 746 + n))
        meters.append(meter(f"PortraitStamina{n}", x0, round(y0 + 0.0605, 4), 754 + n))
        images.append(image(f"AllyMark{n}", x0, y0, 79 + n, picture="MarkAlly.uva"))
        images.append(image(f"EnemyMark{n}", x0, y0, 87 + n, picture="MarkEnemy.uva"))
        labels.append(label(f"Group{n}", round(x0 - 0.0025, 4), round(y1 + 0.042, 4), 125 + n, 0.02,
                            align=0))
    buttons.append(button("NextPage", round(cols[7] + 0.054, 4), round(rows[0] + 0.04, 4), 96, 0.02, 0.03,
                          face="Next"))
    buttons.append(button("PreviousPage", round(cols[0] - 0.0206, 4), round(rows[0] + 0.04, 4), 97, 0.02,
                          0.03, face="Back"))
    # Pictures, meters and labels of the building card.
    for i, (r, c) in {6: (0, 0), 44: (1, 0), 45: (1, 0), 5: (0, 4), 40: (1, 4), 73: (0, 0),
                      95: (0, 0)}.items():
        images.append(image(f"Picture{i}", *cell(r, c), i, picture="CardPicture.uva"))
    for i, (r, c) in {163: (0, 1), 165: (1, 1), 164: (1, 1)}.items():
        x, y = cell(r, c)
        meters.append(meter(f"Meter{i}", x, round(y + 0.03, 4), i, 0.15, 0.01))
    for i, (r, c) in {167: (0, 1), 171: (1, 1), 166: (0, 5), 168: (0, 5), 174: (1, 5)}.items():
        x, y = cell(r, c)
        labels.append(label(f"Name{i}", x, round(y + 0.002, 4), i))
    for n, i in enumerate((162, 170, 173, 172)):
        labels.append(label(f"Info{i}", 0.01, round(0.75 + 0.022 * n, 4), i, 0.2))
    checks.append(checkbox("HutProduction", *cell(1, 4), 100, box="Field.uva", mark="CheckMark.uva"))
    # The left panel: menu, chat, alerts, next peasant and building, the always-shown six.
    for n, i in enumerate((76, 55, 46, 47, 48, 78)):
        buttons.append(button(f"Panel{i}", round(0.01 + 0.036 * n, 4), 0.955, i, 0.032, 0.04,
                              face=PANEL_FACES.get(i, "Plain")))
    # The panel's backdrop: the six always-shown controls, two pictures over each of the three
    # console regions, behind everything else on the console.
    for n, (i, (x, y, w, h)) in enumerate(zip(range(696, 702), BACKDROP)):
        images.append(image(f"Backdrop{n}", x, y, i, w, h, BACKDROP_DEPTH, f"ConsolePanel{name[7:]}.uva"))
    # The chat panel's backdrop and its two headers (closed).
    images.append(image("ChatBackdrop", 0.0, rows[0] - 0.144, 2, 0.22, 0.42, picture="ConsoleChat.uva",
                        blend=1))
    chat_labels, chat_images, chat_checks, chat_lists = chat_panel()
    labels += chat_labels
    images += chat_images
    checks += chat_checks
    images.append(image("ChatHeader0", 0.01, rows[0] - 0.144 + 0.01, 3, 0.1, 0.02,
                        picture="ConsoleChat.uva"))
    images.append(image("ChatHeader1", 0.11, rows[0] - 0.144 + 0.01, 4, 0.1, 0.02,
                        picture="ConsoleChat.uva"))
    # The yin and yang pips.
    for n in range(10):
        images.append(image(f"Yin{n}", round(0.02 + 0.018 * n, 4), 0.84, 710 + n, 0.015, 0.02,
                            picture="PipYin.uva"))
        images.append(image(f"Yang{n}", round(0.02 + 0.018 * n, 4), 0.865, 720 + n, 0.015, 0.02,
                            picture="PipYang.uva"))
    # The minimap with its signal buttons and 32 markers.
    buttons.append(button("Minimap", 0.8, 0.765, 161, 0.18, 0.225, face="MapFrame"))
    buttons.append(button("LookHere", 0.777, 0.9, 74, 0.02, 0.035, face="Order"))
    buttons.append(button("FightHere", 0.777, 0.94, 62, 0.02, 0.035, face="Attack"))
    for i in range(7, 40):
        images.append(image(f"Marker{i}", 0.8, 0.765, i, 0.01, 0.013, 0.00009, "MapMarker.uva"))
    images.append(image("LookHereMarker", 0.8, 0.765, 41, 0.016, 0.021, 0.00009, "MapLook.uva"))
    # The mark of a mouse camera turn (placed where the turn starts) and the paused look in the
    # middle of the screen; both hidden until needed.
    images.append(image("TurnMark", 0.48, 0.48, 43, 0.03, 0.04, 0.00009, "TurnMark.uva"))
    images.append(image("PausedLook", 0.46, 0.42, 42, 0.08, 0.1067, 0.00009, "PausedLook.uva"))
    out = ["# The console of one clan: every control the console looks up by id. Written by",
           "# scripts/console-layouts.py.", "version 2", 'texttable "Menus.txt"']
    for number, records in ((0, images), (1, buttons), (2, labels), (6, checks), (8, chat_lists),
                            (9, meters), (10, text_boxes(rows))):
        out.append(f"list {number}")
        for record in records:
            out.append("record")
            out.extend(record)
    return name, "\n".join(out) + "\n"


if __name__ == "__main__":
    for clan in CLANS:
        name, text = layout(clan)
        with open(os.path.join(OUT, name + ".ksr.src"), "w") as f:
            f.write(text)
