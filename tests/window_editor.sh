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
}

# Conditions on a screenshot: the selection drawn in the view (more than N
# pixels of its colour), or none of it.
selection_shown() { (($(highlighted "$1" "$VIEW") > $2)); }
no_selection() { (($(highlighted "$1" "$VIEW") < 5)); }

start_xvfb
start_program level.json
press p
screenshot_until 5 "no pause line after p" "$SCRATCH/paused.png" lit_at_least 120x13+0+19 0.05
no_selection "$SCRATCH/paused.png" || fail "something is highlighted before any click"
editor=$(lit_fraction "$SCRATCH/paused.png" "$EDITOR")

# A click on the ground's line selects it: highlighted, and inspected.
click "$GROUND_POINT"
screenshot_until 5 "the ground is not drawn highlighted" "$SCRATCH/ground.png" selection_shown 200
lit=$(highlighted "$SCRATCH/ground.png" "$VIEW")
shown=$(lit_fraction "$SCRATCH/ground.png" "$EDITOR")
at_least "$shown" 0.15 || fail "no outline and inspector beside the panel ($shown, before $editor)"
echo "click on the ground: $lit pixels highlighted, the inspector shown"

# The box picked in the outline; a density typed and Enter.
click "$OUTLINE_BUTTON"
click "$BOX_ROW"
ground_only() { (($(highlighted "$1" "$VIEW") < lit - 50)); }
screenshot_until 5 "the box is not drawn highlighted instead of the ground" "$SCRATCH/box.png" ground_only
selection_shown "$SCRATCH/box.png" 20 || fail "the box is not drawn highlighted"
click "$DENSITY_FIELD"
xdotool type --delay 50 "5"
press Return
screenshot "$SCRATCH/typed.png"
echo "box picked in the outline, density 5 typed"

# Delete takes the box and its hinge; Ctrl+Z brings them back, selected;
# Ctrl+Shift+Z and Ctrl+Y redo.
press Delete
screenshot_until 5 "something is still highlighted after Delete" "$SCRATCH/deleted.png" no_selection
differs_from "$SCRATCH/typed.png" "$SCRATCH/deleted.png" "$VIEW" 100 || fail "the view did not change at Delete"
press ctrl+z
screenshot_until 5 "the box did not come back selected" "$SCRATCH/undone.png" selection_shown 20
press ctrl+shift+z
screenshot_until 5 "Ctrl+Shift+Z did not delete again" "$SCRATCH/redone.png" no_selection
press ctrl+z
screenshot_until 5 "the second Ctrl+Z did not bring the box back" "$SCRATCH/undone_again.png" selection_shown 20
press ctrl+y
screenshot_until 5 "Ctrl+Y did not delete again" "$SCRATCH/redone_y.png" no_selection
press ctrl+z
screenshot_until 5 "the third Ctrl+Z did not bring the box back" "$SCRATCH/restored.png" selection_shown 20
echo "Delete, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y"

# Ctrl+S writes the level as edited: the three bodies and the hinge, the
# box with its new density, every name.
press ctrl+s
wait_until 5 "no save: $(cat "$SCRATCH/program.log")" log_has "^Saved level.json: 3 bodies, 1 joint$"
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
screenshot_until 5 "Escape did not clear the selection" "$SCRATCH/cleared.png" no_selection
kill -0 "$APP_PID" 2>/dev/null || fail "the first Escape ended the program"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit "Escape"
echo "PASS"
