#!/usr/bin/env python3
"""Writes the call table of the script interface's members for the whole-game fuzz target.

Usage: script-member-calls.py HEADER OUTPUT

Reads the public declarations of RiziruScriptInterface in HEADER and writes OUTPUT, a C++ file
included by tests/fuzz/ScriptMembersFuzz.cpp: one row per member a script may call, each row a
name and a function that draws every argument from the fuzz input (in order, into locals, so the
draws do not depend on the compiler's order of evaluating arguments) and makes the call.

The kind of each argument comes from its type; the parameter's name adds a hint (a unit, a
building, a player, a position, ...) that lets the input pick live ids of the running game as
well as arbitrary values. A type this script does not know stops the build: a new member must get
a way to be fuzzed rather than be left out silently."""

import os
import re
import sys

# Members that are the manager's side of the interface, not the script's: the entry points and
# their calls, the saved game's step (fuzzed by ScriptPartFuzz), the event list's internals, and
# the counters the tests read.
SKIPPED = {
    "RiziruScriptInterface", "~RiziruScriptInterface", "operator=", "Init", "Update",
    "GetSetupFunc", "GetEventFunc", "GetSkipFunc", "GetAbortFunc",
    "SetSetupFunction", "SetEventFunction", "SetSkipFunction", "SetAbortFunction",
    "CallSetup", "CallEvent", "CallSkip", "CallAbort",
    "AppendEvent", "GetEvents", "PeekScriptGlobal", "Save", "Load",
    "GetCommands", "CountRefusal", "GetRefusedCalls",
}

# Argument kinds by type: the local's type and the draw of ScriptCallArgs that fills it.
TYPES = {
    "unsigned int": ("unsigned int", "Uint"),
    "uint32_t": ("uint32_t", "Uint"),
    "int": ("int", "Int"),
    "float": ("float", "Float"),
    "K_String": ("K_String", "String"),
    "K_Color": ("K_Color", "Color"),
    "BSE_OPERATORS": ("BSE_OPERATORS", "Operator"),
}
POINTERS = {"unsigned int", "uint32_t"}  # the ten parameters of a loaded script

# Hints by parameter name (whole name, or the name's start for "unit..." and the like).
HINTS = [
    (r"^(unit|target|leader|wolf|horse|cameraUnit)$", "kUnit"),
    (r"^(building|tower)$", "kBuilding"),
    (r"^(object|boulder)$", "kObject"),
    (r"^magicObject$", "kMagicObject"),
    (r"^(player|other|from|to)$", "kPlayer"),
    (r"^(waypoint|fromVector|toVector|vector)$", "kWaypoint"),
    (r"^(x|y|z|dx|dy|dz)$", "kPosition"),
    (r"^(seconds|cameraSeconds|f|amount|factor|volume|height|radius|angle|degrees|"
     r"red|green|blue|alpha|a|b)$", "kSmall"),
    (r"^(type|unitType|buildingType|gearType|gear|hero|technique|item|state|level)$", "kType"),
    (r"^(percent|value|count|max|n|h|humidity)$", "kSmall"),
    (r"^(index|tag|id|party|effect|handle|actor|line|speaker|track|theme|province|clan|"
     r"goal|text|textId|roadblock|event|t\d+)$", "kSmall"),
]


def hint(name):
    for pattern, value in HINTS:
        if re.match(pattern, name):
            return value
    return "kAny"


def declarations(text):
    start = text.index("class RiziruScriptInterface {")
    body = text[start:]
    body = body[body.index("public:") + len("public:"):body.index("private:")]
    body = re.sub(r"//[^\n]*", "", body)
    # Inline bodies become plain declarations.
    while True:
        reduced = re.sub(r"\)\s*(const\s*)?\{[^{}]*\}", ");", body)
        if reduced == body:
            break
        body = reduced
    for item in body.split(";"):
        item = " ".join(item.split())
        if "(" not in item or item.startswith("static constexpr"):
            continue
        yield item


def parse(item):
    m = re.match(r"^(static\s+)?(.*?)\b(~?\w+|operator=)\s*\((.*)\)\s*(const)?\s*(= delete)?$",
                 item)
    if not m:
        raise SystemExit("script-member-calls.py: cannot read the declaration: " + item)
    is_static, ret, name, params = m.group(1), m.group(2).strip(), m.group(3), m.group(4)
    args = []
    if name in SKIPPED:
        return name, bool(is_static), ret, args
    for param in [p.strip() for p in params.split(",") if p.strip()]:
        pm = re.match(r"^(const\s+)?([\w ]+?)\s*([&*]?)\s*(\w+)$", param)
        if not pm:
            raise SystemExit("script-member-calls.py: %s: cannot read the parameter '%s'"
                             % (name, param))
        base, sigil, pname = pm.group(2).strip(), pm.group(3), pm.group(4)
        if sigil == "*":
            if base not in POINTERS:
                raise SystemExit("script-member-calls.py: %s: no draw for the pointer '%s'"
                                 % (name, param))
            args.append(("unsigned int*", "Params", "kAny"))
            continue
        if base not in TYPES:
            raise SystemExit("script-member-calls.py: %s: no draw for the type '%s' (add one)"
                             % (name, base))
        local, draw = TYPES[base]
        args.append((local, draw, hint(pname)))
    return name, bool(is_static), ret, args


def main():
    header, output = sys.argv[1], sys.argv[2]
    with open(header, encoding="utf-8") as f:
        text = f.read()
    rows = []
    for item in declarations(text):
        name, _static, _ret, args = parse(item)
        if name in SKIPPED:
            continue
        lines = []
        for i, (local, draw, h) in enumerate(args):
            lines.append("%s p%d = a.%s(ScriptCallArgs::%s);" % (local, i, draw, h))
        call = "s.%s(%s);" % (name, ", ".join("p%d" % i for i in range(len(args))))
        rows.append((name, lines, call))
    if len(rows) < 300:
        raise SystemExit("script-member-calls.py: only %d members read from %s" % (len(rows), header))
    out = ["// Written by scripts/script-member-calls.py from Code/script/RiziruScriptInterface.h",
           "// at build time: every member a script may call. Do not edit.",
           "static const ScriptMemberCall kScriptMemberCalls[] = {"]
    for name, lines, call in rows:
        out.append("    {\"%s\", [](RiziruScriptInterface& s, ScriptCallArgs& a) {" % name)
        # Unused when the member takes no argument.
        out.append("         (void)a;")
        for line in lines:
            out.append("         " + line)
        out.append("         (void)" + call)
        out.append("     }},")
    out.append("};")
    out.append("static constexpr uint32_t kScriptMemberCallCount = %d;" % len(rows))
    text = "\n".join(out) + "\n"
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
