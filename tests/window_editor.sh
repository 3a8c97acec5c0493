#!/usr/bin/env bash
# The window as a world editor, as a user edits a level: paused, a click on
# the ground selects it, drawn highlighted and inspected beside the panel;
# the box picked in the outline, a density typed into the inspector is
# taken, Delete removes the box with its hinge and Ctrl+Z brings them back,
# Ctrl+Shift+Z and Ctrl+Y redo; Ctrl+S writes the level as edited; Escape
# clears the selection before it quits. The points clicked are those of a
# 1152 x 720 window; test_editor checks them.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"
SCENETOOL="$(dirname "$PROGRAM")/tools/scenetool"
OUTLINE_BUTTON="1036 556"
BOX_ROW="787 79"
DENSITY_FIELD="836 609"
GROUND_POINT="250 469"
VIEW="625x720+0+0"
EDITOR="280x720+637+0"

cp "$ROOT/tests/data/scenetool/valid.json" "$SCRATCH/level.json"
rm -f "$SCRATCH/level.json~"

# Pixels of the selection's colour (1, 0.8, 0.2) in a region.
highlighted() {
    convert "$1" -crop "$2" +repage -fuzz 12% -fill white -opaque "rgb(255,204,51)" -fill black +opaque white \
        -format '%[fx:round(mean*w*h)]' info:
}

click() {
    xdotool mousemove --window "$WIN" $1 click 1
    sleep 0.4
}

wait_exit() {
    for _ in $(seq 50); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "program still running after $1"
    wait "$APP_PID" && code=0 || code=$?
    APP_PID=""
    [[ $code -eq 0 ]] || fail "exit status $code after $1"
}

start_xvfb
start_program level.json
press p
screenshot "$SCRATCH/paused.png"
[[ $(highlighted "$SCRATCH/paused.png" "$VIEW") -lt 5 ]] || fail "something is highlighted before any click"
editor=$(lit_fraction "$SCRATCH/paused.png" "$EDITOR")

# A click on the ground's line selects it: highlighted, and inspected.
click "$GROUND_POINT"
screenshot "$SCRATCH/ground.png"
lit=$(highlighted "$SCRATCH/ground.png" "$VIEW")
((lit > 200)) || fail "the ground is not drawn highlighted ($lit pixels)"
shown=$(lit_fraction "$SCRATCH/ground.png" "$EDITOR")
at_least "$shown" 0.15 || fail "no outline and inspector beside the panel ($shown, before $editor)"
echo "click on the ground: $lit pixels highlighted, the inspector shown"

# The box picked in the outline; a density typed and Enter.
click "$OUTLINE_BUTTON"
click "$BOX_ROW"
screenshot "$SCRATCH/box.png"
lit=$(highlighted "$SCRATCH/box.png" "$VIEW")
((lit > 20)) || fail "the box is not drawn highlighted ($lit pixels)"
click "$DENSITY_FIELD"
xdotool type --delay 50 "5"
press Return
screenshot "$SCRATCH/typed.png"
echo "box picked in the outline, density 5 typed"

# Delete takes the box and its hinge; Ctrl+Z brings them back, selected;
# Ctrl+Shift+Z and Ctrl+Y redo.
press Delete
screenshot "$SCRATCH/deleted.png"
lit=$(highlighted "$SCRATCH/deleted.png" "$VIEW")
((lit < 5)) || fail "something is still highlighted after Delete ($lit pixels)"
differ=$(compare -metric AE -crop "$VIEW" "$SCRATCH/typed.png" "$SCRATCH/deleted.png" null: 2>&1 || true)
((differ > 100)) || fail "the view did not change at Delete ($differ pixels)"
press ctrl+z
screenshot "$SCRATCH/undone.png"
lit=$(highlighted "$SCRATCH/undone.png" "$VIEW")
((lit > 20)) || fail "the box did not come back selected ($lit pixels)"
press ctrl+shift+z
screenshot "$SCRATCH/redone.png"
[[ $(highlighted "$SCRATCH/redone.png" "$VIEW") -lt 5 ]] || fail "Ctrl+Shift+Z did not delete again"
press ctrl+z
press ctrl+y
screenshot "$SCRATCH/redone_y.png"
[[ $(highlighted "$SCRATCH/redone_y.png" "$VIEW") -lt 5 ]] || fail "Ctrl+Y did not delete again"
press ctrl+z
echo "Delete, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y"

# Ctrl+S writes the level as edited: the three bodies and the hinge, the
# box with its new density, every name.
press ctrl+s
sleep 0.3
grep -q "^Saved level.json: 3 bodies, 1 joint$" "$SCRATCH/program.log" || fail "no save: $(cat "$SCRATCH/program.log")"
stats=$("$SCENETOOL" stats "$SCRATCH/level.json") || fail "scenetool cannot read level.json"
grep -q "^bodies: 3 (static 1, kinematic 0, dynamic 2)$" <<<"$stats" || fail "bodies differ: $stats"
grep -q "^joints: 1 (revolute 1)$" <<<"$stats" || fail "joints differ: $stats"
"$SCENETOOL" check "$SCRATCH/level.json" >/dev/null || fail "the saved level has problems"
python3 - "$SCRATCH/level.json" <<'PY' || fail "the box's density is not 5"
import re, sys
text = re.sub(r"//[^\n]*", "", open(sys.argv[1]).read())
import json
doc = json.loads(text)
box = [b for b in doc["body"] if b.get("name") == "box"][0]
assert box["fixture"][0]["density"] == 5, box["fixture"][0]
PY
for n in ground box ball floor hinge; do
    grep -q "\"name\" : \"$n\"" "$SCRATCH/level.json" || fail "name $n lost"
done
echo "Ctrl+S: the level as edited"

# Escape clears the selection and the program runs on; then it quits
# (asking once, since the level was edited since it was read).
press Escape
screenshot "$SCRATCH/cleared.png"
[[ $(highlighted "$SCRATCH/cleared.png" "$VIEW") -lt 5 ]] || fail "Escape did not clear the selection"
kill -0 "$APP_PID" 2>/dev/null || fail "the first Escape ended the program"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit "Escape"
echo "PASS"
