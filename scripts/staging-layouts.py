#!/usr/bin/env python3
"""Writes the demo's network set-up layouts (kdata layout sources) into
content/demo/archives/interface/Interface: the online name menu (screens row 24), the game
settings page (78), the host's and the joiner's staging pages (82, 83) and the direct-IP screen
(136). Captions are in FrontEnd.ktE (ids 60 to 79). Run from the top folder after changing a
layout here."""

from sibling import load

fe = load("frontend-layouts.py")
menus = load("menu-layouts.py")
button, label, image, combo = fe.button, fe.label, fe.image, fe.combo
check_box, slider, list_box, edit_box = fe.check_box, fe.slider, fe.list_box, menus.edit_box
FONT = "DejaVuSans.kfr"


def write(name, comment, lists):
    # Combos last, so that an open list is drawn over the rows below it.
    lists = dict(lists)
    if 5 in lists:
        lists[5] = list(reversed(lists[5]))
    fe.write(name, comment, lists)


# Captions: 60 Host a game, 61 Host an expansion game, 62 Join, 63 Profiles, 64 Host address,
# 65 Password, 66 Your name, 67 Internet lobby, 68 Start, 69 Leave, 70 Settings, 71 Ready,
# 72 OK, 73 Store as my defaults, 74 Password protected, 75 Game name, 76 Difficulty choice,
# 77 Fixed start positions, 78 Team 5 allowed, 79 Team 6 allowed; 3 Back.
def online_name():
    write("OnlineName", "The online name menu (screens row 24): a profile name, the internet lobby.",
          {1: [button("Lobby", 0.35, 0.45, 0.3, 0.07, 644, (67,)),
               button("Profiles", 0.35, 0.55, 0.3, 0.07, 482, (63,)),
               button("Back", 0.35, 0.7, 0.3, 0.07, 368, (3,))],
           2: [label("NameLabel", 0.2, 0.3, 0.14, 0.05, 901, (66,))],
           5: [combo("Name", 0.35, 0.3, 488)]})


def direct_ip():
    write("DirectIP", "The direct-IP screen (screens row 136): host, or join a typed address.",
          {0: [image("OnlineOnly", 0.0, 0.0, 0.0001, 0.0001, 370)],
           1: [button("HostBase", 0.15, 0.62, 0.22, 0.07, 485, (60,)),
               button("HostExpansion", 0.39, 0.62, 0.22, 0.07, 665, (61,)),
               button("Join", 0.63, 0.62, 0.22, 0.07, 487, (62,)),
               button("Profiles", 0.15, 0.75, 0.22, 0.07, 486, (63,)),
               button("Back", 0.63, 0.75, 0.22, 0.07, 484, (3,))],
           2: [label("NameLabel", 0.15, 0.2, 0.18, 0.05, 901, (66,)),
               label("AddressLabel", 0.15, 0.3, 0.18, 0.05, 902, (64,)),
               label("PasswordLabel", 0.15, 0.4, 0.18, 0.05, 903, (65,)),
               label("LocalAddress", 0.35, 0.5, 0.3, 0.05, 1)],
           3: [edit_box("Address", 0.35, 0.3, 0.3, 0.05, 490, 64),
               edit_box("Password", 0.35, 0.4, 0.3, 0.05, 492, 20)],
           5: [combo("Name", 0.35, 0.2, 488)]})


def settings():
    options = [(448, "GameType"), (451, "ArmySize"), (452, "Resources"), (449, "Horses"),
               (455, "PeasantCap"), (450, "RiceRegrowth"), (456, "YinYang")]
    combos = []
    y = 0.08
    for ident, name in options:
        combos.append(combo(name, 0.55, y, ident))
        y = round(y + 0.06, 4)
    checks = [check_box("StoreDefaults", 0.55, 0.86, 464, 73),
              check_box("PasswordBox", 0.05, 0.2, 447, 74),
              check_box("DifficultyChoice", 0.75, 0.08, 523, 76),
              check_box("FixedStarts", 0.75, 0.14, 522, 77),
              check_box("Team5", 0.75, 0.2, 873, 78),
              check_box("Team6", 0.75, 0.26, 874, 79)]
    write("NetSettings", "The game settings page (screens row 78): map, name, password, options.",
          {0: [image("Thumbnail", 0.3, 0.32, 0.15, 0.15, 445),
               image("OnlineOnly", 0.0, 0.0, 0.0001, 0.0001, 370)],
           1: [button("OK", 0.8, 0.9, 0.15, 0.06, 446, (72,))],
           2: [label("GameNameLabel", 0.05, 0.08, 0.2, 0.05, 901, (75,))],
           3: [edit_box("GameName", 0.05, 0.13, 0.4, 0.05, 458, 40),
               edit_box("Password", 0.1, 0.25, 0.3, 0.05, 459, 20),
               edit_box("ChatEntry", 0.05, 0.92, 0.45, 0.05, 457, 99)],
           4: [list_box("Maps", 0.05, 0.32, 0.24, 0.3, 461),
               list_box("Chat", 0.05, 0.66, 0.45, 0.24, 460)],
           5: combos,
           6: checks,
           7: [slider("Speed", 0.55, 0.52, 0.3, 199, 9)]})


def staging(host):
    columns = [(0.02, "Name", 603, 549), (0.18, "Ping", 612, None), (0.25, "Difficulty", 621, 557),
               (0.41, "Clan", 575, 525), (0.57, "Colour", 583, 533), (0.73, "Team", 632, 565)]
    labels, combos, images = [], [], []
    for row in range(8):
        y = round(0.08 + 0.06 * row, 4)
        for x, name, first_label, first_combo in columns:
            width = 0.06 if name == "Ping" else 0.15
            labels.append(label(f"{name}{row}", x, y, width, 0.045, first_label + row))
            if first_combo is not None and (host or name != "Name"):
                combos.append(combo(f"{name}Choice{row}", x, y, first_combo + row))
        images.append(image(f"Ready{row}", 0.9, y + 0.01, 0.025, 0.025, 502 + row))
    y = 0.58
    for ident, name in [(591, "GameType"), (629, "ArmySize"), (630, "Resources"), (592, "Horses"),
                        (641, "PeasantCap"), (620, "RiceRegrowth"), (642, "YinYang")]:
        labels.append(label(name, 0.6, y, 0.2, 0.04, ident))
        y = round(y + 0.045, 4)
    labels += [label("MapName", 0.02, 0.58, 0.3, 0.04, 594), label("MapInfo", 0.02, 0.63, 0.3, 0.04, 593)]
    images += [image("Thumbnail", 0.33, 0.58, 0.1, 0.1, 445), image("OnlineOnly", 0.0, 0.0, 0.0001, 0.0001, 370)]
    layout = 82 if host else 83
    write("StagingHost" if host else "StagingJoin",
          f"The {'host' if host else 'joiner'}'s staging page (screens row {layout}): rows, settings, chat, start.",
          {0: images,
           1: [button("Start", 0.55, 0.86, 0.13, 0.06, 520, (68,)),
               button("Leave", 0.7, 0.86, 0.13, 0.06, 518, (69,)),
               button("Settings", 0.85, 0.86, 0.13, 0.06, 519, (70,))],
           2: labels,
           3: [edit_box("ChatEntry", 0.02, 0.93, 0.4, 0.05, 573, 99)],
           4: [list_box("Chat", 0.02, 0.7, 0.4, 0.22, 574)],
           5: combos,
           6: [check_box("Ready", 0.45, 0.93, 521, 71), check_box("LocalFlag", 0.45, 0.86, 524)],
           7: [slider("Speed", 0.6, 0.93, 0.2, 164, 9)]})


if __name__ == "__main__":
    online_name()
    direct_ip()
    settings()
    staging(1)
    staging(0)
