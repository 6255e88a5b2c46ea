#!/usr/bin/env bash
# Seeds for ScriptPartDumpFuzz: the scripts parts the game's loader is fuzzed from (a base and an
# expansion part with one script, a part without a script).
exec "$(dirname "$0")/ScriptPartFuzz.seeds.sh" "$@"
