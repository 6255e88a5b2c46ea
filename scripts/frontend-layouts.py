#!/usr/bin/env python3
"""Writes the demo's front-end option screens (kdata layout sources) into
content/demo/archives/interface/Interface: the options hub (screens row 52), the game options
(53), the credits (51) and the multiplayer menu (64). Captions are in FrontEnd.ktE, which is also
the text table the resolution list reads its texts 92, 93 and 94 from. Run from the top folder
after changing a layout here."""

import os

OUT = "content/demo/archives/interface/Interface"
COLOURS = ["c 0xFFFFFFFF", "c 0xFF808080", "c 0xFFFFFF00"]
# A picture without art is drawn as a plain quad in the control's colour: text-only labels get
# clear colours, so their text shows over whatever lies behind them.
CLEAR = ["c 0x00FFFFFF", "c 0x00808080", "c 0xFFFFFF00"]
FONT_NAME = "DejaVuSans.kfr"
FONT = f's "{FONT_NAME}"'
# The art of the settings' controls (scripts/console-art.py): button faces, the field under
# boxes and lists, the check mark and the slider's groove.
BUTTON_ART, PRESSED_ART = "ButtonFace.uva", "ButtonDown.uva"
FIELD_ART, MARK_ART, TRACK_ART = "Field.uva", "CheckMark.uva", "SliderTrack.uva"
OPEN_ART, UP_ART = "ButtonOpen.uva", "ButtonUp.uva"
CENTRE, LEFT = 0, 1


def base(name, x, y, w, h, ident, texts=(), tab=-1, depth=0.0001, colours=COLOURS):
    ids = " ".join(str(t) for t in texts)
    return ([f's "{name}"', f"f {x}", f"f {y}", f"f {depth}", "f 1", "f 0", "f 0", "f 0",
             f"f {w}", f"f {h}", f"u {ident}", "u 0"] + colours +
            ["i -1", f"i {tab}", "u 1", f"L {len(texts)} {ids}".rstrip()])


# A label's own part: its caption is the text table's entry `text` (0: the screen writes it),
# drawn in the font set over the picture `art`, within small margins so a one-line control keeps
# room for its letters.
def label_part(text=0, art="", align=CENTRE, height=0.022, font=FONT_NAME, valign=CENTRE):
    return ["u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF", f"u {text}", f"i {align}", f"i {valign}",
            f"f {height}", "f 0.008", "f 0.002", "u 0", f's "{art}"', f's "{font}"']


def image(name, x, y, w, h, ident, art="", colours=COLOURS):
    return base(name, x, y, w, h, ident, colours=colours) + ["u 0", f's "{art}"']


# `texts` holds the caption's text id (none: the screen writes the text).
def label(name, x, y, w, h, ident, texts=(), font=FONT_NAME, align=CENTRE, height=0.022,
          valign=CENTRE):
    return base(name, x, y, w, h, ident, colours=CLEAR) + label_part(
        texts[0] if texts else 0, align=align, height=height, font=font, valign=valign)


def button(name, x, y, w, h, ident, texts=(), tab=-1, art=BUTTON_ART):
    return base(name, x, y, w, h, ident, tab=tab) + label_part(texts[0] if texts else 0, art) + [
        "f 0.02", "f 0.02", "u 0", "u 0", "u 0", "u 0", "u 0", f's "{PRESSED_ART}"', 's ""']


def check_box(name, x, y, ident, text=0):
    return base(name, x, y, 0.03, 0.04, ident) + [
        "u 0", "u 1", f"u {text}", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "f 0.025", "f 0.01", "f 0.03",
        "f 0.04", "f 0.03", "f 0.04", f's "{FIELD_ART}"', f's "{MARK_ART}"', FONT]


def slider(name, x, y, w, ident, steps):
    return base(name, x, y, w, 0.04, ident) + [
        "u 0", "u 0", "f 1", f"u {steps}", "f 0.02", "f 0.04", "f 0", f's "{TRACK_ART}"',
        f's "{BUTTON_ART}"', f's "{PRESSED_ART}"']


# A scroll bar's record after its name: track, decrease, decrease pressed, increase, increase
# pressed, thumb, thumb pressed.
SCROLL_BAR = ["f 0.02"] * 9 + ["u 0", "u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF",
                               "i 0", "i 0", "u 0", "L 0", "u 1", "u 0", "f 0.02", "f 0.02",
                               f's "{FIELD_ART}"', f's "{UP_ART}"', f's "{PRESSED_ART}"',
                               f's "{OPEN_ART}"', f's "{PRESSED_ART}"', f's "{BUTTON_ART}"',
                               f's "{PRESSED_ART}"']
LEFT_ART, RIGHT_ART = "ButtonBack.uva", "ButtonNext.uva"
SIDE_BAR = SCROLL_BAR[:18] + ["u 0"] + SCROLL_BAR[19:22] + [
    f's "{FIELD_ART}"', f's "{LEFT_ART}"', f's "{PRESSED_ART}"', f's "{RIGHT_ART}"',
    f's "{PRESSED_ART}"', f's "{BUTTON_ART}"', f's "{PRESSED_ART}"']


# A list over the field: left-aligned rows of text, the chosen row under a blue bar, its scroll
# bars in the field's and the buttons' art.
# `text_mode`: the items are paragraphs wrapped to the list's width (no selection).
def list_box(name, x, y, w, h, ident, text_mode=0):
    return base(name, x, y, w, h, ident) + (
        ["u 0", "u 0", f"u {text_mode}", "u 0", "c 0xFFFFFFFF", "c 0xFFFFFF00", "c 0xFFFFFFFF", "c 0xC03060C0",
         "f 0.008", "f 0.004", "f 0.022", "f 0.03", f"i {LEFT}", "i 0", f's "{FIELD_ART}"',
         f's "{FIELD_ART}"', FONT, 's ""'] + SCROLL_BAR + ['s ""'] + SIDE_BAR + ["L 0"])


# A combo box: the skirmish screen's game-type combo with its list and scroll bars moved to the
# new place (every base record inside shifts by the same amount).
TEMPLATE = """s "GameType"
f 0.2
f 0.46
f 0.0001
f 1
f 0
f 0
f 0
f 0.15
f 0.045
u 448
u 0
c 0xFFFFFFFF
c 0xFF808080
c 0xFFFFFF00
i -1
i -1
u 1
L 0
u 1
u 0
u 0
u 1
c 0xFFFFFFFF
c 0xFF808080
f 0.04
f 0.01
f 0.01
f 0.05
f 0.06
s ""
s ""
s ""
s "DejaVuSans.kfr"
s "ComboList"
f 0.2
f 0.505
f 0.0001
f 1
f 0
f 0
f 0
f 0.15
f 0.2
u 0
u 0
c 0xFFFFFFFF
c 0xFF808080
c 0xFFFFFF00
i -1
i -1
u 1
L 0
u 1
u 0
u 0
u 0
c 0xFFFFFFFF
c 0xFF808080
c 0xFFFFFF00
c 0xFF3060C0
f 0.005
f 0.005
f 0.04
f 0.05
i 1
i 0
s ""
s ""
s "DejaVuSans.kfr"
s ""
f 0.33
f 0.505
f 0.0001
f 1
f 0
f 0
f 0
f 0.02
f 0.2
u 0
u 0
c 0xFFFFFFFF
c 0xFF808080
c 0xFFFFFF00
i -1
i -1
u 1
L 0
u 1
u 1
f 0.03
f 0.04
s ""
s ""
s ""
s ""
s ""
s ""
s ""
s ""
f 0.2
f 0.685
f 0.0001
f 1
f 0
f 0
f 0
f 0.15
f 0.02
u 0
u 0
c 0xFFFFFFFF
c 0xFF808080
c 0xFFFFFF00
i -1
i -1
u 1
L 0
u 0
u 1
f 0.03
f 0.04
s ""
s ""
s ""
s ""
s ""
s ""
s ""
L 0"""
TEMPLATE_X, TEMPLATE_Y = 0.2, 0.46


# The template's pictures, by line: the box, its open button and the button pressed; the
# drop-down list's ground; each scroll bar's track, arrows and thumb, pressed or not.
COMBO_ART = {30: FIELD_ART, 31: OPEN_ART, 32: PRESSED_ART, 67: FIELD_ART,
             **dict(zip(range(93, 100), (FIELD_ART, UP_ART, PRESSED_ART, OPEN_ART, PRESSED_ART,
                                         BUTTON_ART, PRESSED_ART))),
             **dict(zip(range(123, 130), (FIELD_ART, LEFT_ART, PRESSED_ART, RIGHT_ART, PRESSED_ART,
                                          BUTTON_ART, PRESSED_ART)))}
# The box's caption height and its open button's width and height, and the drop-down list's
# letter and row heights, by line: letters that fit the box and the narrow boxes of the slots'
# rows ("Computer - Random", "Average", "None"), a button as tall as the box, list rows as the
# lists'.
COMBO_SIZES = {25: "f 0.019", 28: "f 0.03", 29: "f 0.045", 63: "f 0.02", 64: "f 0.03"}


def combo(name, x, y, ident):
    lines = TEMPLATE.strip("\n").split("\n")
    out = list(lines)
    out[0] = f's "{name}"'
    out[10] = f"u {ident}"
    for line, art in COMBO_ART.items():
        out[line] = f's "{art}"'
    for line, size in COMBO_SIZES.items():
        out[line] = size
    dx, dy = x - TEMPLATE_X, y - TEMPLATE_Y
    i = 0
    while i + 6 < len(lines):
        window = lines[i:i + 7]
        if (all(v.startswith("f ") for v in window[:3]) and window[3] == "f 1"
                and window[4:7] == ["f 0", "f 0", "f 0"]):
            out[i] = f"f {round(float(lines[i][2:]) + dx, 4)}"
            out[i + 1] = f"f {round(float(lines[i + 1][2:]) + dy, 4)}"
            i += 7
        else:
            i += 1
    return out


def write(name, comment, lists):
    out = [f"# {comment}", "# Written by scripts/frontend-layouts.py.", "version 2",
           'texttable "FrontEnd.txt"']
    for number in sorted(lists):
        out.append(f"list {number}")
        for record in lists[number]:
            out.append("record")
            out.extend(record)
    with open(os.path.join(OUT, name + ".ksr.src"), "w") as f:
        f.write("\n".join(out) + "\n")


# Captions (FrontEnd.ktE): 3 Back, 24 Options, 30 Game options, 31 Controls, 32 Credits,
# 33..43 the option names, 44 Mute, 45 Apply, 46 OK, 47 Cancel, 48 Local network, 49 Direct IP,
# 50 Online, 25 Multiplayer, 23 Load game, 51 Load, 22 Delete; 92..94 the resolutions.
# The front end draws a screen's earlier controls nearer: the hub's decoration, listed first, stays
# clear over the buttons.
def options_hub():
    write("Options", "The options hub (screens row 52): game options, controls, credits, back.",
          {0: [image("Decoration", 0.3, 0.25, 0.4, 0.5, 190, colours=CLEAR)],
           1: [button("GameOptions", 0.35, 0.3, 0.3, 0.07, 187, (30,)),
               button("Controls", 0.35, 0.4, 0.3, 0.07, 185, (31,)),
               button("Credits", 0.35, 0.5, 0.3, 0.07, 186, (32,)),
               button("Back", 0.35, 0.65, 0.3, 0.07, 184, (3,))],
           2: [label("Title", 0.35, 0.18, 0.3, 0.07, 900, (24,))]})


def game_options():
    rows = [(200, 33, "ScrollSpeed", "slider", 11), (199, 34, "GameSpeed", "slider", 9),
            (197, 35, "Maturity", "toggle", 0), (198, 36, "Difficulty", "combo", 0),
            (659, 37, "Resolution", "combo", 0), (658, 38, "Detail", "combo", 0),
            (660, 39, "Brightness", "slider", 101)]
    volumes = [(662, 654, 40, "Master"), (664, 656, 41, "Effects"), (663, 655, 42, "Music"),
               (661, 653, 43, "Dialogue")]
    labels, sliders, toggles, combos = [], [], [], []
    y = 0.12
    for ident, text, name, kind, steps in rows:
        labels.append(label(name + "Label", 0.1, y, 0.25, 0.04, 900 + text, (text,), align=LEFT))
        if kind == "slider":
            sliders.append(slider(name, 0.4, y, 0.3, ident, steps))
        elif kind == "toggle":
            toggles.append(check_box(name, 0.4, y, ident))
        else:
            combos.append(combo(name, 0.4, y, ident))
        y = round(y + 0.06, 4)
    for volume, mute, text, name in volumes:
        labels.append(label(name + "Label", 0.1, y, 0.25, 0.04, 900 + text, (text,), align=LEFT))
        sliders.append(slider(name + "Volume", 0.4, y, 0.3, volume, 101))
        toggles.append(check_box(name + "Mute", 0.75, y, mute, 44))
        y = round(y + 0.06, 4)
    buttons = [button("Apply", 0.2, 0.88, 0.18, 0.06, 426, (45,)),
               button("OK", 0.41, 0.88, 0.18, 0.06, 652, (46,)),
               button("Cancel", 0.62, 0.88, 0.18, 0.06, 650, (47,))]
    labels.append(label("Version", 0.1, 0.04, 0.5, 0.04, 1))
    # Combos last in the list of their type, so that an open list is drawn over the rows below.
    write("GameOptions", "The game options (screens row 53): game, video and sound settings.",
          {1: buttons, 2: labels, 5: list(reversed(combos)), 6: toggles, 7: sliders})


def credits():
    write("Credits", "The credits (screens row 51): the scrolling lines are drawn by the screen.",
          {0: [image("Backdrop", 0.0, 0.0, 0.0001, 0.0001, 2)]})


def multiplayer():
    write("Multiplayer", "The multiplayer menu (screens row 64): three ways into a network game.",
          {1: [button("Local", 0.35, 0.3, 0.3, 0.07, 438, (48,)),
               button("Direct", 0.35, 0.4, 0.3, 0.07, 436, (49,)),
               button("Online", 0.35, 0.5, 0.3, 0.07, 437, (50,)),
               button("Back", 0.35, 0.7, 0.3, 0.07, 368, (3,))],
           2: [label("Title", 0.35, 0.18, 0.3, 0.07, 900, (25,)),
               label("Message", 0.15, 0.6, 0.7, 0.05, 1)]})


def load_game():
    write("SavedGames", "The load-game screen (screens row 63): saved games newest first, load, delete.",
          {1: [button("Load", 0.2, 0.8, 0.18, 0.06, 423, (51,)),
               button("Delete", 0.41, 0.8, 0.18, 0.06, 371, (22,)),
               button("Back", 0.62, 0.8, 0.18, 0.06, 368, (3,))],
           2: [label("Title", 0.35, 0.08, 0.3, 0.07, 900, (23,))],
           # The shown names column (495) lies under the list the player selects in (422), which
           # comes later so that it is drawn over it and takes the clicks and keys.
           4: [list_box("Names2", 0.12, 0.2, 0.36, 0.55, 495),
               list_box("Names", 0.12, 0.2, 0.36, 0.55, 422),
               list_box("Dates", 0.49, 0.2, 0.21, 0.55, 496),
               list_box("Times", 0.71, 0.2, 0.17, 0.55, 493)]})


if __name__ == "__main__":
    options_hub()
    game_options()
    credits()
    multiplayer()
    load_game()
