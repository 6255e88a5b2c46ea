#!/usr/bin/env python3
"""Writes the demo's message dialog and console sub-screen layouts (kdata layout sources) into
content/demo/archives/interface/Interface; one layout serves every clan console type (the
sub-screens lay their menu button over the console's). Captions are in Menus.ktE. Run from the
top folder after changing a layout here."""

import os

from sibling import load

# Every record but the panels and the edit box is the front-end script's (captions, art, fonts).
frontend = load("frontend-layouts.py")

OUT = "content/demo/archives/interface/Interface"
PANEL_ART = "ConsolePanelVovivu.uva"
base, label, button, list_box = frontend.base, frontend.label, frontend.button, frontend.list_box
LEFT = frontend.LEFT


def image(name, x, y, w, h, ident, depth=0.0001, art=PANEL_ART):
    return base(name, x, y, w, h, ident, depth=depth) + ["u 0", f's "{art}"']


def edit_box(name, x, y, w, h, ident, maximum):
    return base(name, x, y, w, h, ident, tab=0) + [
        "u 1", "c 0xFF3060C0", "c 0xFFFFFFFF", "f 0.04", "f 0.05", "u 0", "c 0xFFFFFFFF",
        "c 0xFF808080", "f 0.01", "f 0.01", f"u {maximum}", "c 0xFFFFFFFF", "f 0.04", "i 1", "i 0",
        frontend.FONT, f's "{frontend.FIELD_ART}"', 's ""', 's ""']


def write(name, comment, lists):
    out = [f"# {comment}", "# Written by scripts/menu-layouts.py.", "version 2",
           'texttable "Menus.txt"']
    for number in sorted(lists):
        out.append(f"list {number}")
        for record in lists[number]:
            out.append("record")
            out.extend(record)
    with open(os.path.join(OUT, name + ".ksr.src"), "w") as f:
        f.write("\n".join(out) + "\n")


# Captions (Menus.ktE): 1 OK, 2 Cancel, 3 Yes, 4 No, 5 Retry, 6..8 free, 10 Resume, 11 Load,
# 12 Save, 13 Options, 14 Help, 15 Goals, 16 Restart, 17 Quit, 18 Delete, 19 Close,
# 20 Really quit?, 21 Really restart?, 22 Game saved., 23 Overwrite, 24 Name, 25 Previous,
# 26 Next, 27..30 the help pages' texts, 31..41 the options' names, 42 Mute, 43 Apply, 44 Playlist,
# 45..53 the playlist screen's (scripts/screens-layouts.py),
# 92..94 the resolutions (the options screen's own texts), 95..97 the console chat panel's
# selector (scripts/console-layouts.py), 98 Restart tutorial, 99 Next tutorial, 100 Tutorial
# complete., 101 Quick load, 102 Main menu, 103 The mission is over.
PANEL_X, PANEL_Y, PANEL_W = 0.3, 0.15, 0.4
BW, BH = 0.3, 0.05


def panel(height):
    return image("Panel", PANEL_X, PANEL_Y, PANEL_W, height, 348)


def menu_button():
    return button("MenuButton", 0.01, 0.955, 0.032, 0.04, 76, art="ButtonMenu.uva")


def dialog():
    buttons = [button(f"Button{i}", 0.445, 0.575, 0.12, 0.05, ident, (text,))
               for i, (ident, text) in enumerate(((178, 1), (176, 2), (180, 3), (177, 4), (179, 5),
                                                  (184, 6), (185, 7), (186, 8)))]
    write("MessageDialog", "The message dialog (screens row 3): a text and eight buttons.",
          {0: [image("Backdrop", 0.3, 0.35, 0.4, 0.3, 1)], 1: buttons,
           2: [label("Text", 0.32, 0.38, 0.36, 0.17, 181)]})


def column(items, top=PANEL_Y + 0.03):
    return [button(name, PANEL_X + 0.05, round(top + 0.06 * n, 4), BW, BH, ident, (text,))
            for n, (name, ident, text) in enumerate(items)]


def menu():
    items = [("Resume", 343, 10), ("Load", 337, 11), ("Save", 344, 12), ("Options", 339, 13),
             ("Help", 336, 14), ("Goals", 335, 15), ("Restart", 184, 16), ("Quit", 342, 17)]
    write("ConsoleMenu", "The console menu: resume, load, save, options, help, goals, restart, quit.",
          {0: [panel(0.55)], 1: [menu_button()] + column(items)})


def tutorial_menu():
    items = [("Resume", 343, 10), ("Restart", 344, 98), ("Next", 337, 99), ("Options", 339, 13),
             ("Help", 336, 14), ("Quit", 342, 17)]
    write("TutorialMenu", "The tutorial menu (screens row 26): resume, restart, next tutorial, "
          "options, help, quit.", {0: [panel(0.4)], 1: [menu_button()] + column(items)})


def tutorial_complete():
    write("TutorialComplete", "The tutorial-complete screen (screens row 27): next tutorial, "
          "this one again, quit.",
          {0: [panel(0.3)],
           1: [menu_button()] + column([("Next", 337, 99), ("Again", 344, 98), ("Quit", 342, 17)],
                                       PANEL_Y + 0.09),
           2: [label("Complete", PANEL_X + 0.05, PANEL_Y + 0.02, BW, BH, 2, (100,))]})


def mission_end():
    items = [("MainMenu", 365, 102), ("LoadGame", 338, 11), ("QuickLoad", 340, 101),
             ("Restart", 343, 16)]
    write("MissionEnd", "The mission-end menu (screens row 23): main menu, load game, quick load, "
          "restart.",
          {0: [panel(0.35)], 1: column(items, PANEL_Y + 0.09),
           2: [label("Over", PANEL_X + 0.05, PANEL_Y + 0.02, BW, BH, 2, (103,))]})


def confirm(name, question):
    write(name, "A confirmation over the menu's panel: confirm (342) or cancel (334).",
          {0: [panel(0.25)],
           1: [menu_button()] + column([("Yes", 342, 3), ("No", 334, 4)], PANEL_Y + 0.09),
           2: [label("Question", PANEL_X + 0.05, PANEL_Y + 0.02, BW, BH, 2, (question,))]})


def notice():
    write("SaveDone", "The notice after a save: close (334).",
          {0: [panel(0.2)], 1: [menu_button()] + column([("Close", 334, 19)], PANEL_Y + 0.09),
           2: [label("Saved", PANEL_X + 0.05, PANEL_Y + 0.02, BW, BH, 2, (22,))]})


def four_lists(top):
    # The shown names column (495) lies under the list the player selects in (347), which comes
    # later so that it is drawn over it and takes the clicks and keys.
    return [list_box("Names2", PANEL_X + 0.02, top, 0.16, 0.3, 495),
            list_box("Names", PANEL_X + 0.02, top, 0.16, 0.3, 347),
            list_box("Dates", PANEL_X + 0.19, top, 0.1, 0.3, 496),
            list_box("Times", PANEL_X + 0.29, top, 0.09, 0.3, 493)]


def load_screen():
    buttons = [menu_button(),
               button("Load", PANEL_X + 0.02, 0.55, 0.11, BH, 337, (11,)),
               button("Delete", PANEL_X + 0.145, 0.55, 0.11, BH, 371, (18,)),
               button("Close", PANEL_X + 0.27, 0.55, 0.11, BH, 334, (19,))]
    write("LoadGame", "The in-game load screen: saved games newest first, load, delete, close.",
          {0: [panel(0.5)], 1: buttons, 4: four_lists(PANEL_Y + 0.05)})


def save_screen():
    buttons = [menu_button(),
               button("Save", PANEL_X + 0.02, 0.6, 0.11, BH, 344, (12,)),
               button("Delete", PANEL_X + 0.145, 0.6, 0.11, BH, 371, (18,)),
               button("Close", PANEL_X + 0.27, 0.6, 0.11, BH, 334, (19,))]
    write("SaveGame", "The in-game save screen: a name, the saved games, save, delete, close.",
          {0: [panel(0.55)], 1: buttons,
           3: [edit_box("Name", PANEL_X + 0.02, PANEL_Y + 0.02, 0.36, 0.05, 346, 64)],
           4: four_lists(PANEL_Y + 0.1)})


def overwrite():
    write("Overwrite", "The overwrite question: the name (label 1), yes (345), no (334).",
          {0: [panel(0.25)],
           1: [menu_button()] + column([("Yes", 345, 3), ("No", 334, 4)], PANEL_Y + 0.09),
           2: [label("Question", PANEL_X + 0.05, PANEL_Y + 0.02, BW, BH, 1)]})


def chat_box():
    write("ChatBox", "The chat entry over the game: one edit box (872).",
          {3: [edit_box("Line", 0.25, 0.6, 0.5, 0.05, 872, 120)]})


def goals():
    write("Goals", "The goals screen: the goal or the game's rules in a list (347), close (334).",
          {0: [panel(0.5)],
           1: [menu_button(), button("Close", PANEL_X + 0.145, 0.58, 0.11, BH, 334, (19,))],
           4: [list_box("Goals", PANEL_X + 0.02, PANEL_Y + 0.03, 0.36, 0.38, 347, text_mode=1)]})


def help_pages():
    for page, letter in enumerate("ABCD"):
        write("Help" + letter, "A help page: its text, previous (97), next (96), close (650).",
              {0: [image("Backdrop", 0.2, 0.15, 0.6, 0.6, 348)],
               1: [button("Previous", 0.24, 0.66, 0.15, BH, 97, (25,)),
                   button("Next", 0.425, 0.66, 0.15, BH, 96, (26,)),
                   button("Close", 0.61, 0.66, 0.15, BH, 650, (19,))],
               2: [label("Text", 0.24, 0.2, 0.52, 0.4, 2, (27 + page,), align=LEFT, valign=LEFT)]})


def options():
    rows = [(200, 31, "ScrollSpeed", "slider", 11), (199, 32, "GameSpeed", "slider", 9),
            (197, 33, "Maturity", "toggle", 0), (198, 34, "Difficulty", "combo", 0),
            (659, 35, "Resolution", "combo", 0), (658, 36, "Detail", "combo", 0),
            (660, 37, "Brightness", "slider", 101)]
    volumes = [(662, 654, 38, "Master"), (664, 656, 39, "Effects"), (663, 655, 40, "Music"),
               (661, 653, 41, "Dialogue")]
    labels, sliders, toggles, combos = [], [], [], []
    y = 0.12
    for ident, text, name, kind, steps in rows:
        labels.append(label(name + "Label", 0.18, y, 0.22, 0.04, 900 + text, (text,), align=LEFT))
        if kind == "slider":
            sliders.append(frontend.slider(name, 0.42, y, 0.28, ident, steps))
        elif kind == "toggle":
            toggles.append(frontend.check_box(name, 0.42, y, ident))
        else:
            combos.append(frontend.combo(name, 0.42, y, ident))
        y = round(y + 0.055, 4)
    for volume, mute, text, name in volumes:
        labels.append(label(name + "Label", 0.18, y, 0.22, 0.04, 900 + text, (text,), align=LEFT))
        sliders.append(frontend.slider(name + "Volume", 0.42, y, 0.28, volume, 101))
        toggles.append(frontend.check_box(name + "Mute", 0.74, y, mute, 42))
        y = round(y + 0.055, 4)
    buttons = [menu_button(),
               button("Apply", 0.18, 0.84, 0.14, BH, 426, (43,)),
               button("OK", 0.34, 0.84, 0.14, BH, 652, (1,)),
               button("Cancel", 0.5, 0.84, 0.14, BH, 650, (2,)),
               button("Playlist", 0.66, 0.84, 0.14, BH, 651, (44,))]
    write("OptionsMenu", "The in-game options: game, video and sound settings over the panel.",
          {0: [image("Panel", 0.15, 0.08, 0.7, 0.84, 348)], 1: buttons, 2: labels,
           5: list(reversed(combos)), 6: toggles, 7: sliders})


if __name__ == "__main__":
    dialog()
    menu()
    tutorial_menu()
    tutorial_complete()
    mission_end()
    confirm("QuitConfirm", 20)
    confirm("RestartConfirm", 21)
    notice()
    load_screen()
    save_screen()
    overwrite()
    chat_box()
    goals()
    help_pages()
    options()
