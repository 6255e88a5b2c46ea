#!/usr/bin/env python3
"""Writes the demo's lobby screens (kdata layout sources) into
content/demo/archives/interface/Interface: the local-network lobby (screens row 138), the
internet lobby (137) and the file-transfer screen ("\\Interface\\Network2_File_Transfer.ksr").
The control records are the front-end screens' own (scripts/frontend-layouts.py); captions are
texts 120.. of FrontEnd.ktE. Run from the top folder after changing a layout here."""

from sibling import load

fl = load("frontend-layouts.py")

base, label, button, image, slider, list_box, write = (
    fl.base, fl.label, fl.button, fl.image, fl.slider, fl.list_box, fl.write)


def layered(record, layer):
    """The record drawn on a draw layer (the base record's layer word)."""
    record = list(record)
    record[11] = f"u {layer}"
    return record


def edit_box(name, x, y, w, ident, max_length=32):
    return base(name, x, y, w, 0.05, ident, (1,)) + [
        "u 1", "c 0xFF3060C0", "c 0xFFFFFFFF", "f 0.04", "f 0.05", "u 0", "c 0xFFFFFFFF",
        "c 0xFF808080", "f 0.01", "f 0.01", f"u {max_length}", "c 0xFFFFFFFF", "f 0.04", "i 1",
        "i 0", fl.FONT, 's ""', 's ""', 's ""']


def hidden_list(x, y, w, h):
    """The list that carries the selection: over the rows, its own text never drawn."""
    record = list_box("Rows", x, y, w, h, 497)
    start = len(base("Rows", x, y, w, h, 497))
    for i in range(start, start + 8):
        if record[i] == "c 0xFFFFFFFF":
            record[i] = "c 0x00FFFFFF"
    return record


# Captions: 120 Local network games, 121 Internet lobby, 122..128 the columns (Game, Players,
# Map, Type, Ping, Version, Password), 129 Host, 130 Join, 131 Host expansion game, 132 Game
# name, 133 Password, 134 Profile, 135 Chat room, 136 Private messages, 137 Game list, 138 Send,
# 139 Whisper, 140 File transfers, 141 Cancel transfer, 142 Player, 143 State, 144 File,
# 145 Amount, 146 Percent, 147 Army, 148 Resources, 149 Horses, 150 Peasants, 151 Rice,
# 152 Yin-yang, 153 Speed.
COLUMNS = [(495, 122, 0.2), (499, 123, 0.1), (496, 124, 0.14), (494, 125, 0.1), (612, 126, 0.07),
           (500, 127, 0.08), (498, 128, 0.08)]


def game_list(top, layer_rows, layer_details):
    """The columns with their headers, the hidden list, the details, host and join."""
    lists, headers, labels, edits, buttons, sliders, images = [], [], [], [], [], [], []
    x = 0.05
    for i, (ident, caption, width) in enumerate(COLUMNS):
        headers.append(layered(button(f"Header{i}", x, top, width, 0.04, 7 + i, (caption,)), layer_rows))
        lists.append(layered(list_box(f"Column{i}", x, top + 0.05, width, 0.4, ident), layer_rows))
        x = round(x + width + 0.005, 4)
    lists.append(layered(hidden_list(0.05, top + 0.05, round(x - 0.055, 4), 0.4), layer_rows))
    details = [(591, 125), (629, 147), (630, 148), (592, 149), (641, 150), (620, 151), (642, 152)]
    y = top
    for ident, caption in details:
        labels.append(layered(label(f"DetailName{ident}", 0.82, y, 0.08, 0.035, 900 + caption, (caption,)), layer_details))
        labels.append(layered(label(f"Detail{ident}", 0.9, y, 0.08, 0.035, ident), layer_details))
        y = round(y + 0.04, 4)
    labels.append(layered(label("DetailsTitle", 0.82, y, 0.16, 0.035, 97, (153,)), layer_details))
    labels.append(layered(label("DetailsFrame", 0.82, top - 0.05, 0.16, 0.04, 96), layer_details))
    sliders.append(layered(slider("Speed", 0.82, round(y + 0.04, 4), 0.16, 164, 9), layer_details))
    images.append(layered(image("Thumbnail", 0.84, round(y + 0.1, 4), 0.12, 0.12, 445), layer_details))
    bottom = round(top + 0.47, 4)
    labels.append(layered(label("GameNameLabel", 0.05, bottom, 0.12, 0.05, 900 + 132, (132,)), layer_rows))
    edits.append(layered(edit_box("GameName", 0.18, bottom, 0.25, 490), layer_rows))
    labels.append(layered(label("PasswordLabel", 0.45, bottom, 0.12, 0.05, 900 + 133, (133,)), layer_rows))
    edits.append(layered(edit_box("Password", 0.58, bottom, 0.15, 492, 16), layer_rows))
    row = round(bottom + 0.07, 4)
    buttons += [layered(button("Host", 0.05, row, 0.15, 0.06, 485, (129,)), layer_rows),
                layered(button("HostExpansion", 0.22, row, 0.22, 0.06, 665, (131,)), layer_rows),
                layered(button("Join", 0.46, row, 0.15, 0.06, 487, (130,)), layer_rows)]
    return lists, headers, labels, edits, buttons, sliders, images


def lan_lobby():
    lists, headers, labels, edits, buttons, sliders, images = game_list(0.15, 0, 0)
    buttons += [button("Profile", 0.63, 0.74, 0.15, 0.06, 486, (134,)),
                button("Back", 0.8, 0.86, 0.15, 0.06, 484, (3,))]
    labels += [label("Title", 0.3, 0.03, 0.4, 0.07, 900 + 120, (120,), "DejaVuSans.kfr"),
               label("Version", 0.05, 0.93, 0.4, 0.04, 1)]
    combos = [fl.combo("Profiles", 0.63, 0.81, 488)]
    write("LanLobby", "The local-network lobby (screens row 138): advertised games, host, join.",
          {0: images, 1: headers + buttons, 2: labels, 3: edits, 4: lists, 5: combos, 7: sliders})


def internet_lobby():
    # Panels: the chat room on draw layers 2 and 3, private messages on 4 and 5, the game list
    # on 6 and 7; the panel buttons, the title and back stay on layer 0.
    lists, headers, labels, edits, buttons, sliders, images = game_list(0.2, 6, 7)
    buttons += [button("RoomPanel", 0.05, 0.1, 0.2, 0.05, 4, (135,)),
                button("PrivatePanel", 0.27, 0.1, 0.2, 0.05, 3, (136,)),
                button("ListPanel", 0.49, 0.1, 0.2, 0.05, 2, (137,)),
                button("Back", 0.8, 0.9, 0.15, 0.06, 484, (3,)),
                layered(button("Whisper", 0.58, 0.8, 0.12, 0.05, 319, (139,)), 2),
                layered(button("RoomSend", 0.72, 0.8, 0.12, 0.05, 320, (138,)), 2),
                layered(button("PrivateSend", 0.72, 0.8, 0.12, 0.05, 304, (138,)), 4)]
    labels += [label("Title", 0.3, 0.02, 0.4, 0.07, 900 + 121, (121,), "DejaVuSans.kfr"),
               label("Version", 0.05, 0.95, 0.4, 0.04, 1),
               layered(label("RoomNote", 0.05, 0.17, 0.3, 0.03, 318), 2),
               layered(label("PrivateNote1", 0.05, 0.17, 0.3, 0.03, 302), 4),
               layered(label("PrivateNote2", 0.4, 0.17, 0.3, 0.03, 303), 4),
               label("Status", 0.5, 0.95, 0.3, 0.04, 286)]
    lists += [layered(list_box("RoomUsers", 0.7, 0.2, 0.25, 0.55, 321), 2),
              layered(list_box("RoomHistory", 0.05, 0.2, 0.63, 0.55, 322), 3),
              layered(list_box("Partners", 0.7, 0.2, 0.25, 0.55, 305), 4),
              layered(list_box("Conversation", 0.05, 0.2, 0.63, 0.55, 306), 5)]
    edits += [layered(edit_box("RoomInput", 0.05, 0.8, 0.5, 323, 200), 3),
              layered(edit_box("PrivateInput", 0.05, 0.8, 0.65, 307, 200), 5)]
    write("InternetLobby", "The internet lobby (screens row 137): chat room, private messages, game list.",
          {0: images, 1: headers + buttons, 2: labels, 3: edits, 4: lists, 7: sliders})


def file_transfer():
    columns = [(495, 142, 0.2), (499, 143, 0.15), (496, 144, 0.25), (494, 145, 0.15), (498, 146, 0.1)]
    lists, labels = [], [label("Title", 0.3, 0.05, 0.4, 0.07, 900 + 140, (140,), "DejaVuSans.kfr")]
    x = 0.05
    for ident, caption, width in columns:
        labels.append(label(f"Caption{ident}", x, 0.15, width, 0.04, 900 + caption, (caption,)))
        lists.append(list_box(f"Column{ident}", x, 0.2, width, 0.5, ident))
        x = round(x + width + 0.01, 4)
    lists.append(hidden_list(0.05, 0.2, round(x - 0.06, 4), 0.5))
    write("Network2_File_Transfer", "The file-transfer screen: every running transfer, cancel one.",
          {1: [button("CancelTransfer", 0.3, 0.78, 0.2, 0.06, 371, (141,)),
               button("Back", 0.55, 0.78, 0.15, 0.06, 368, (3,))],
           2: labels, 4: lists})


if __name__ == "__main__":
    lan_lobby()
    internet_lobby()
    file_transfer()
