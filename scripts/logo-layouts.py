#!/usr/bin/env python3
"""Writes the demo's four logo screens start-up shows (screens rows 29, 2, 113 and 1) as kdata
layout sources into content/demo/archives/interface/Interface: each the logo model (its one
animation plays once and ends the logo) and a caption; the first also has the full-screen cover
(872) that fades in and out around it. Captions are in FrontEnd.ktE (160..163). Also the loading
screen of a game with a loading picture (Loading_Screen). Run from the top folder after changing a
layout here."""

from sibling import load

fl = load("frontend-layouts.py")


def model(name, ident, path, scale=1.0):
    # A 3-D control's place counts from the eye (across, ahead, up): 29.3 ahead, as the main
    # menu's model, whatever view the logos set.
    return [f's "{name}"', "f 0", "f 29.3", "f 0", "f 1", "f 0", "f 0", "f 0", "f 0.28", "f 0.08",
            f"u {ident}", "u 0"] + fl.COLOURS + ["i -1", "i -1", "u 1", "L 1 1", f"f {scale}",
                                                 f"f {scale}", f"f {scale}", "u 1", f's "{path}"']


def caption(text):
    # The label's own text id names the caption; its picture (none) is clear, so only the
    # letters show.
    record = fl.label("Caption", 0.3, 0.82, 0.4, 0.07, 900, (text,), "DejaVuSans.kfr")
    record[12] = "c 0x00FFFFFF"
    record[23] = f"u {text}"
    record[26] = "f 0.03"
    return record


def logo(name, record, text, cover=False):
    lists = {2: [caption(text)],
             11: [model("Logo", 444, "Models\\logo.mdf")]}
    if cover:
        lists[0] = [fl.image("Cover", 0.0, 0.0, 1.0, 1.0, 872)]
    fl.write(name, f"Logo screen (screens row {record}): the logo model, whose animation runs the logo, "
             "and its caption." + (" The cover (872) fades in and out around it." if cover else ""),
             lists)
    path = f"{fl.OUT}/{name}.ksr.src"
    with open(path) as f:
        lines = f.read().split("\n")
    lines[1] = "# Written by scripts/logo-layouts.py."
    with open(path, "w") as f:
        f.write("\n".join(lines))


# The loading screen a game with a loading picture shows (a campaign's mission): the picture's two
# texts (873, 874) from the layout's own table, LoadingScreen.ktE, by the set-up's picture
# indexes; the progress meter (351), gold over dark grey; label 1, which the screen writes, below.
def loading_screen():
    meter = fl.base("Progress", 0.3, 0.62, 0.4, 0.035, 351,
                    colours=["c 0xFFD8A838", "c 0xFF808080", "c 0xFFFFFF00"]) + [
        "u 0", "c 0xFF3A3A3A", "u 0", "u 0", 's ""', 's ""']
    fl.write("Loading_Screen", "The loading screen of a game with a loading picture: its two texts, "
             "the progress meter (351) and label 1.",
             {2: [fl.label("Title", 0.15, 0.3, 0.7, 0.08, 873, height=0.04),
                  fl.label("Subtitle", 0.15, 0.4, 0.7, 0.06, 874, height=0.028),
                  fl.label("Note", 0.15, 0.7, 0.7, 0.04, 1)],
              9: [meter]})
    path = f"{fl.OUT}/Loading_Screen.ksr.src"
    with open(path) as f:
        lines = f.read().split("\n")
    lines[1] = "# Written by scripts/logo-layouts.py."
    lines[3] = 'texttable "LoadingScreen.txt"'
    with open(path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    logo("LogoFirst", 29, 160, cover=True)
    logo("LogoSecond", 2, 161)
    logo("LogoThird", 113, 162)
    logo("LogoFourth", 1, 163)
    loading_screen()
