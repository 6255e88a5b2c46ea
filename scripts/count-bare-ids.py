#!/usr/bin/env python3
"""Counts the places where simulation code compares a type id, order kind or ability id with a
bare number, and the uses of unnamed m_OpenN columns of the data tables.

A comparison counts when a name that holds an id (m_Type, GetType(), a name ending in Type or
type, m_Kind/kind, an ability or effect id) stands on one side of ==, !=, <, <=, >, >= and an
integer literal other than 0 and -1 (none) on the other, or when a `case N:` label sits in a
switch over such a name. Comments are left out. Run from the repository root:
    scripts/count-bare-ids.py [folders...]   (default: Code/ai Code/buildings Code/units)
"""
import re
import sys
from pathlib import Path

ID_NAME = r"(?:\bm_Type\b|GetType\(\)|\b\w*(?:Type|type)\b(?:\(\))?|\bm_Kind\b|\bkind\b|\w*AbilityId\b|\w*EffectId\b)"
NUMBER = r"(?<![\w.])(?!0\b|-1\b)\d+\b(?!\.)"
LEFT = re.compile(ID_NAME + r"\s*(?:==|!=|<=|>=|<(?!<)|>(?!>))\s*" + NUMBER)
RIGHT = re.compile(NUMBER + r"\s*(?:==|!=|<=|>=|<|>)\s*" + ID_NAME)
SWITCH = re.compile(r"switch\s*\((.*)\)\s*\{?")
CASE = re.compile(r"\bcase\s+(\d+)\s*:")
OPEN = re.compile(r"\bm_Open\d+\w*")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def count_file(path):
    text = strip_comments(path.read_text(errors="replace"))
    compares = len(LEFT.findall(text)) + len(RIGHT.findall(text))
    cases = 0
    depth_stack = []  # brace depth at which an id switch's body opened
    depth = 0
    pending = False
    for line in text.splitlines():
        m = SWITCH.search(line)
        if m and re.search(ID_NAME, m.group(1)):
            pending = True
        for ch in line:
            if ch == "{":
                depth += 1
                if pending:
                    depth_stack.append(depth)
                    pending = False
            elif ch == "}":
                if depth_stack and depth_stack[-1] == depth:
                    depth_stack.pop()
                depth -= 1
        if depth_stack:
            cases += sum(1 for n in CASE.findall(line) if n != "0")
    opens = len(OPEN.findall(text))
    return compares, cases, opens


def main():
    folders = sys.argv[1:] or ["Code/ai", "Code/buildings", "Code/units"]
    total = [0, 0, 0]
    for folder in folders:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            c = count_file(path)
            for i in range(3):
                total[i] += c[i]
    print(f"bare id comparisons: {total[0]}")
    print(f"bare case labels in id switches: {total[1]}")
    print(f"m_OpenN uses: {total[2]}")


if __name__ == "__main__":
    main()
