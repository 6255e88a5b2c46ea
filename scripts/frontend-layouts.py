#!/usr/bin/env python3
"""Writes the demo's front-end option screens (kdata layout sources) into
content/demo/archives/interface/Interface: the options hub (screens row 52), the game options
(53), the credits (51) and the multiplayer menu (64). Captions are in FrontEnd.ktE, which is also
the text table the resolution list reads its texts 92, 93 and 94 from. Run from the top folder
after changing a layout here."""

import os

OUT = "content/demo/archives/interface/Interface"
COLOURS = ["c 0xFFFFFFFF", "c 0xFF808080", "c 0xFFFFFF00"]
FONT = 's "DejaVuSans.kfr"'


def base(name, x, y, w, h, ident, texts=(), tab=-1, depth=0.0001):
    ids = " ".join(str(t) for t in texts)
    return ([f's "{name}"', f"f {x}", f"f {y}", f"f {depth}", "f 1", "f 0", "f 0", "f 0",
             f"f {w}", f"f {h}", f"u {ident}", "u 0"] + COLOURS +
            ["i -1", f"i {tab}", "u 1", f"L {len(texts)} {ids}".rstrip()])


def label_part(font=""):
    return ["u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "u 0", "i 0", "i 0",
            "f 0.02", "f 0.02", "f 0.02", "u 0", 's ""', f's "{font}"' if font else 's ""']


def image(name, x, y, w, h, ident):
    return base(name, x, y, w, h, ident) + ["u 0", 's ""']


def label(name, x, y, w, h, ident, texts=(), font=""):
    return base(name, x, y, w, h, ident, texts) + label_part(font)


def button(name, x, y, w, h, ident, texts=(), tab=-1):
    return base(name, x, y, w, h, ident, texts, tab) + label_part() + [
        "f 0.02", "f 0.02", "u 0", "u 0", "u 0", "u 0", "u 0", 's ""', 's ""']


def check_box(name, x, y, ident, text=0):
    return base(name, x, y, 0.03, 0.04, ident, (1,)) + [
        "u 0", "u 1", f"u {text}", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "f 0.03", "f 0.01", "f 0.03",
        "f 0.04", "f 0.03", "f 0.04", 's ""', 's ""', FONT]


def slider(name, x, y, w, ident, steps):
    return base(name, x, y, w, 0.04, ident, (1,)) + [
        "u 0", "u 0", "f 1", f"u {steps}", "f 0.02", "f 0.04", "f 0", 's ""', 's ""', 's ""']


SCROLL_BAR = ["f 0.02"] * 9 + ["u 0", "u 0", "c 0xFFFFFFFF", "c 0xFFFFFFFF", "c 0xFFFFFFFF",
                               "i 0", "i 0", "u 0", "L 1 1", "u 0", "u 0", "f 0.02", "f 0.02"]


def list_box(name, x, y, w, h, ident):
    return base(name, x, y, w, h, ident) + (
        ["u 0", "u 0", "u 0", "u 0"] + ["c 0xFFFFFFFF"] * 4 + ["f 0.02"] * 4 + ["i 0", "i 0"] +
        ['s ""'] * 4 + SCROLL_BAR + ['s ""'] * 8 + SCROLL_BAR + ['s ""'] * 7 + ["L 1 1"])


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


def combo(name, x, y, ident):
    lines = TEMPLATE.strip("\n").split("\n")
    out = list(lines)
    out[0] = f's "{name}"'
    out[10] = f"u {ident}"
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
def options_hub():
    write("Options", "The options hub (screens row 52): game options, controls, credits, back.",
          {0: [image("Decoration", 0.3, 0.25, 0.4, 0.5, 190)],
           1: [button("GameOptions", 0.35, 0.3, 0.3, 0.07, 187, (30,)),
               button("Controls", 0.35, 0.4, 0.3, 0.07, 185, (31,)),
               button("Credits", 0.35, 0.5, 0.3, 0.07, 186, (32,)),
               button("Back", 0.35, 0.65, 0.3, 0.07, 184, (3,))],
           2: [label("Title", 0.35, 0.18, 0.3, 0.07, 900, (24,), "DejaVuSans.kfr")]})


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
        labels.append(label(name + "Label", 0.1, y, 0.25, 0.04, 900 + text, (text,)))
        if kind == "slider":
            sliders.append(slider(name, 0.4, y, 0.3, ident, steps))
        elif kind == "toggle":
            toggles.append(check_box(name, 0.4, y, ident))
        else:
            combos.append(combo(name, 0.4, y, ident))
        y = round(y + 0.06, 4)
    for volume, mute, text, name in volumes:
        labels.append(label(name + "Label", 0.1, y, 0.25, 0.04, 900 + text, (text,)))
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
           2: [label("Title", 0.35, 0.18, 0.3, 0.07, 900, (25,), "DejaVuSans.kfr"),
               label("Message", 0.15, 0.6, 0.7, 0.05, 1)]})


def load_game():
    write("SavedGames", "The load-game screen (screens row 63): saved games newest first, load, delete.",
          {1: [button("Load", 0.2, 0.8, 0.18, 0.06, 423, (51,)),
               button("Delete", 0.41, 0.8, 0.18, 0.06, 371, (22,)),
               button("Back", 0.62, 0.8, 0.18, 0.06, 368, (3,))],
           2: [label("Title", 0.35, 0.08, 0.3, 0.07, 900, (23,), "DejaVuSans.kfr")],
           4: [list_box("Names", 0.2, 0.2, 0.3, 0.55, 422),
               list_box("Names2", 0.2, 0.2, 0.3, 0.55, 495),
               list_box("Dates", 0.51, 0.2, 0.15, 0.55, 496),
               list_box("Times", 0.67, 0.2, 0.13, 0.55, 493)]})


if __name__ == "__main__":
    options_hub()
    game_options()
    credits()
    multiplayer()
    load_game()
