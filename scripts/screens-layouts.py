#!/usr/bin/env python3
"""Writes the demo's controls screen (screens row 59), music playlist screen (54) and the
console's playlist sub-screen (rows 15, 101, 41, 125) as kdata layout sources into
content/demo/archives/interface/Interface, with the control builders of
scripts/frontend-layouts.py and scripts/menu-layouts.py. Captions are in FrontEnd.ktE (52..59)
and Menus.ktE (45..53). Run from the top folder after changing a layout here."""

import os

from sibling import load

fl = load("frontend-layouts.py")
ml = load("menu-layouts.py")


# Captions: 31 Controls, 45 Apply, 46 OK, 47 Cancel, 52 Accept, 53 Defaults, 54 Music playlists,
# 55 Add, 56 Remove, 57 Play, 58 Stop, 59 Shuffle.
def controls():
    fl.write("Controls", "The controls screen (screens row 59): hot-key groups, names, bindings and the "
             "selection rows keys are caught on.",
             {1: [fl.button("Accept", 0.14, 0.88, 0.16, 0.06, 684, (52,)),
                  fl.button("OK", 0.32, 0.88, 0.16, 0.06, 687, (46,)),
                  fl.button("Cancel", 0.5, 0.88, 0.16, 0.06, 685, (47,)),
                  fl.button("Defaults", 0.68, 0.88, 0.16, 0.06, 689, (53,))],
              2: [fl.label("Title", 0.35, 0.04, 0.3, 0.07, 693, (31,), "DejaVuSans.kfr")],
              4: [fl.list_box("Groups", 0.05, 0.15, 0.22, 0.3, 494),
                  fl.list_box("Names", 0.3, 0.15, 0.4, 0.68, 495),
                  fl.list_box("Bindings", 0.7, 0.15, 0.25, 0.68, 496),
                  fl.list_box("Rows", 0.3, 0.15, 0.65, 0.68, 497)]})


def playlist():
    fl.write("Playlist", "The music playlist screen (screens row 54): every track, the key's playlist "
             "and its shuffle switch.",
             {1: [fl.button("Add", 0.42, 0.3, 0.16, 0.06, 684, (55,)),
                  fl.button("Remove", 0.42, 0.38, 0.16, 0.06, 689, (56,)),
                  fl.button("Play", 0.42, 0.5, 0.16, 0.06, 686, (57,)),
                  fl.button("Stop", 0.42, 0.58, 0.16, 0.06, 688, (58,)),
                  fl.button("Apply", 0.1, 0.88, 0.18, 0.06, 196, (45,)),
                  fl.button("OK", 0.3, 0.88, 0.18, 0.06, 687, (46,)),
                  fl.button("Cancel", 0.5, 0.88, 0.18, 0.06, 685, (47,)),
                  fl.button("Defaults", 0.7, 0.88, 0.18, 0.06, 195, (53,))],
              2: [fl.label("Title", 0.35, 0.04, 0.3, 0.07, 693, (54,), "DejaVuSans.kfr"),
                  fl.label("ShuffleLabel", 0.66, 0.8, 0.2, 0.04, 900, (59,))],
              4: [fl.list_box("Tracks", 0.08, 0.2, 0.3, 0.58, 691),
                  fl.list_box("Playlist", 0.62, 0.2, 0.3, 0.58, 692)],
              5: [fl.combo("Key", 0.62, 0.12, 466)],
              6: [fl.check_box("Shuffle", 0.62, 0.8, 690)]})


# Captions (Menus.ktE): 19 Close, 45 Add, 46 Remove, 47 Play, 48 Stop, 49 Default, 50 Save,
# 51 Save and close, 53 Shuffle.
def console_playlist():
    x, y = 0.15, 0.1
    ml.write("PlaylistMenu", "The console's music playlist: every track, the clan's playlist and its shuffle "
             "switch over the panel.",
             {0: [ml.image("Panel", x, y, 0.7, 0.8, 348)],
              1: [ml.menu_button(),
                  ml.button("Add", 0.43, 0.25, 0.14, ml.BH, 684, (45,)),
                  ml.button("Remove", 0.43, 0.31, 0.14, ml.BH, 689, (46,)),
                  ml.button("Play", 0.43, 0.41, 0.14, ml.BH, 686, (47,)),
                  ml.button("Stop", 0.43, 0.47, 0.14, ml.BH, 688, (48,)),
                  ml.button("Default", 0.18, 0.8, 0.14, ml.BH, 195, (49,)),
                  ml.button("Save", 0.34, 0.8, 0.14, ml.BH, 196, (50,)),
                  ml.button("SaveAndClose", 0.5, 0.8, 0.14, ml.BH, 687, (51,)),
                  ml.button("Close", 0.66, 0.8, 0.14, ml.BH, 685, (19,))],
              2: [ml.label("ShuffleLabel", 0.64, 0.72, 0.15, 0.04, 900, (53,))],
              4: [ml.list_box("Tracks", 0.18, 0.15, 0.23, 0.55, 691),
                  ml.list_box("Playlist", 0.59, 0.15, 0.23, 0.55, 692)],
              6: [fl.check_box("Shuffle", 0.59, 0.72, 690)]})


def mark_written_here(*names):
    for name in names:
        path = os.path.join(fl.OUT, name + ".ksr.src")
        with open(path) as f:
            lines = f.read().split("\n")
        lines[1] = "# Written by scripts/screens-layouts.py."
        with open(path, "w") as f:
            f.write("\n".join(lines))


if __name__ == "__main__":
    controls()
    playlist()
    console_playlist()
    mark_written_here("Controls", "Playlist", "PlaylistMenu")
