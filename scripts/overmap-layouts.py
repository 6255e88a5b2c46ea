#!/usr/bin/env python3
"""Writes the demo's campaign overmap: its five map layouts (screens rows 84, 85 and 86 for map
types 0..2, 140 and 139 for types 3 and 4) as kdata layout sources into
content/demo/archives/interface/Interface, their text table Overmap.ktE.txt (1000, the hover
text when no province has its own; 1001..1047 the province names) and the 47 Data_Provinces
rows (ids 0..46: name, region, owning clan 0..4, the map control that shows the province).
Each province is the province model (a tile whose first part takes the owner's colour) on a
grid; the label 1 at the bottom shows the hover text. Run from the top folder after changing
the map here."""

import os

from sibling import load

fl = load("frontend-layouts.py")
OUT = fl.OUT
PROVINCES = "content/demo/data/46_Data_Provinces.tsv"

# Map types 0..2 show provinces 0..17 as controls 666..683; types 3 and 4 show provinces
# 36..46 as controls 720, 721, 710 and 722..729.
SMALL_IDS = [720, 721, 710] + list(range(722, 730))
REGIONS = ["North", "River", "Coast"]


def control_of(province):
    if province < 18:
        return 666 + province
    if province >= 36:
        return SMALL_IDS[province - 36]
    return -1


def model(name, x, z, ident, path):
    # x and z on the ground plane of the interface's view, as the main menu model stands.
    return [f's "{name}"', f"f {x}", "f 29.3", f"f {z}", "f 1", "f 0", "f 0", "f 0", "f 0.1", "f 0.1",
            f"u {ident}", "u 0"] + fl.COLOURS + ["i -1", "i -1", "u 1", "L 1 1", "f 0.45", "f 0.45",
                                                 "f 0.45", "u 1", f's "{path}"']


def tiles(ids, columns):
    out = []
    for i, ident in enumerate(ids):
        column, row = i % columns, i // columns
        out.append(model(f"Province{ident}", round((column - (columns - 1) / 2) * 1.2, 3),
                         round(((len(ids) - 1) // columns / 2 - row) * 1.2, 3), ident, "Models\\province.mdf"))
    return out


def write(name, record, ids, columns):
    out = [f"# The campaign overmap (screens row {record}): a province tile per province control and "
           "the hover text (1).", "# Written by scripts/overmap-layouts.py.", "version 2",
           'texttable "Overmap.txt"',
           "list 2", "record"] + fl.label("HoverText", 0.25, 0.9, 0.5, 0.06, 1, (1000,), "DejaVuSans.kfr") + [
           "list 11"]
    for tile in tiles(ids, columns):
        out.append("record")
        out.extend(tile)
    with open(os.path.join(OUT, name + ".ksr.src"), "w") as f:
        f.write("\n".join(out) + "\n")


def texts():
    lines = ["1000\tChoose a province"]
    lines += [f"{1001 + p}\tProvince {p + 1}" for p in range(47)]
    with open(os.path.join(OUT, "Overmap.ktE.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def provinces():
    rows = ["Id:int\tOpen2:string\tOpen3:string\tOpen4:int\tOpen5:int"]
    for p in range(47):
        rows.append(f"{p}\tProvince {p + 1}\t{REGIONS[p % 3]}\t{p % 5}\t{control_of(p)}")
    with open(PROVINCES, "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    large = [666 + p for p in range(18)]
    write("OvermapA", 84, large, 6)
    write("OvermapB", 85, large, 6)
    write("OvermapC", 86, large, 6)
    write("OvermapD", 140, SMALL_IDS, 4)
    write("OvermapE", 139, SMALL_IDS, 4)
    texts()
    provinces()
