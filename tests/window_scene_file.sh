#!/usr/bin/env bash
# A scene file in a real window: the program starts with a level as its
# world, Ctrl+S saves the running world to world.json, which holds the
# level's bodies, joint and names; a missing file leaves the program running
# with the reason on screen.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"
SCENETOOL="$(dirname "$PROGRAM")/tools/scenetool"

cp "$ROOT/tests/data/scenetool/valid.json" "$SCRATCH/level.json"
rm -f "$SCRATCH/world.json"

start_xvfb
start_program level.json

# The name line and the level's shapes; no status line yet.
screenshot "$SCRATCH/opened.png"
name=$(lit_fraction "$SCRATCH/opened.png" 200x14+0+3)
at_least "$name" 0.02 || fail "no name line drawn ($name)"
status=$(lit_fraction "$SCRATCH/opened.png" 400x14+0+18)
at_least 0.001 "$status" || fail "a line below the name before saving ($status)"
world=$(lit_fraction "$SCRATCH/opened.png" 900x600+0+60)
at_least "$world" 0.002 || fail "no shapes drawn ($world)"

press ctrl+s
sleep 0.5
[[ -f "$SCRATCH/world.json" ]] || fail "Ctrl+S wrote no world.json"
grep -q "^Saved world.json: 4 bodies, 1 joint$" "$SCRATCH/program.log" || fail "no save line: $(cat "$SCRATCH/program.log")"
screenshot "$SCRATCH/saved.png"
status=$(lit_fraction "$SCRATCH/saved.png" 400x14+0+18)
at_least "$status" 0.02 || fail "no status line on screen ($status)"

# What was saved: the level's three bodies and the origin body, the hinge,
# and every name.
stats=$("$SCENETOOL" stats "$SCRATCH/world.json") || fail "scenetool cannot read world.json"
echo "$stats"
grep -q "^bodies: 4 (static 2, kinematic 0, dynamic 2)$" <<<"$stats" || fail "bodies differ"
grep -q "^fixtures: 4 (circle 1, edge 1, polygon 1, chain 1)$" <<<"$stats" || fail "fixtures differ"
grep -q "^joints: 1 (revolute 1)$" <<<"$stats" || fail "joints differ"
for name in ground box ball floor hinge; do
    grep -q "\"name\" : \"$name\"" "$SCRATCH/world.json" || fail "name $name lost"
done

xdotool key --window "$WIN" Escape 2>/dev/null || true
wait "$APP_PID" && code=0 || code=$?
APP_PID=""
[[ $code -eq 0 ]] || fail "exit status $code after Escape"

# A file that is not there: the program runs on and says why.
start_program missing.json
grep -q "missing.json: error: No such file or directory" "$SCRATCH/program.log" ||
    fail "no reason given: $(cat "$SCRATCH/program.log")"
screenshot "$SCRATCH/missing.png"
reason=$(lit_fraction "$SCRATCH/missing.png" 400x14+0+18)
at_least "$reason" 0.02 || fail "no reason on screen ($reason)"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait "$APP_PID" && code=0 || code=$?
APP_PID=""
[[ $code -eq 0 ]] || fail "exit status $code after Escape"
echo "PASS"
