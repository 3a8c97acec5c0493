#!/usr/bin/env bash
# The panel in a real window: it shows its defaults, a click on a check box
# or a button changes the setting it is bound to, p pauses (the pause line
# comes and the world stands still), the Pause button runs the world again
# (the line goes and the world moves), Escape ends the program with status 0.
# Each step waits for what it checks. The click points and check box places are those of
# a 1152 x 720 window with a scene that has no controls of its own;
# test_panel checks that they hit these controls.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"

# Check boxes: label, x, y of the box's top-left corner, default state.
BOXES=(
    "Sleep 930 121 1"
    "Warm_Starting 930 144 1"
    "Time_of_Impact 930 167 1"
    "Sub-Stepping 930 190 0"
    "Shapes 938 242 1"
    "Joints 938 265 1"
    "AABBs 938 288 0"
    "Contact_Points 938 311 0"
    "Contact_Normals 938 334 0"
    "Contact_Impulses 938 357 0"
    "Friction_Impulses 938 380 0"
    "Center_of_Masses 938 403 0"
    "Statistics 938 426 0"
    "Profile 938 449 0"
)
STATISTICS_CLICK="960 435"
PAUSE_CLICK="980 678"

# A check box is ticked when its tick mark (ImGui's dark style) shows.
ticked() {
    local n
    n=$(count_colour "$1" "19x19+$2+$3" "rgb(66,150,250)")
    ((n > 10))
}

click() {
    xdotool mousemove --window "$WIN" "$1" "$2" click 1
}

start_xvfb
start_program
# Buoyancy: a scene without controls of its own, so that the panel's
# settings sit where test_panel's scenes have them.
screenshot "$SCRATCH/first.png"
press bracketright
screenshot_until 5 "] did not change the scene" "$SCRATCH/defaults.png" differs_from "$SCRATCH/first.png" \
    200x14+0+3 10

# The panel is drawn with its defaults.
panel=$(lit_fraction "$SCRATCH/defaults.png" 220x700+925+5)
at_least "$panel" 0.02 || fail "no panel drawn ($panel)"
for entry in "${BOXES[@]}"; do
    read -r label x y on <<<"$entry"
    if ticked "$SCRATCH/defaults.png" "$x" "$y"; then state=1; else state=0; fi
    [[ $state == "$on" ]] || fail "check box ${label//_/ } shows $state, not its default $on"
done
echo "defaults: check boxes as expected"
running=$(text_lines "$SCRATCH/defaults.png")
view_still "$SCRATCH/moving.png" && fail "the world does not move while running"
echo "text lines while running: $running, the world moves"

# p pauses: the pause line comes, and the world stands still.
press p
screenshot_until 5 "pause line missing after p ($running lines before)" "$SCRATCH/paused.png" \
    text_lines_are $((running + 1))
view_still "$SCRATCH/still.png" || fail "the world moved while paused"
echo "p: pause line shown, world still"

# The "Statistics" box brings up the two statistics lines and shows ticked.
click $STATISTICS_CLICK
read -r _ x y _ <<<"${BOXES[12]}"
screenshot_until 5 "statistics lines missing ($((running + 1)) lines before)" "$SCRATCH/statistics.png" \
    text_lines_are $((running + 3))
ticked "$SCRATCH/statistics.png" "$x" "$y" || fail "Statistics does not show ticked after the click"
echo "Statistics: ticked, two more lines"

# The "Pause" button runs the world again: the pause line goes, and the
# world moves again.
click $PAUSE_CLICK
screenshot_until 5 "the Pause button did not take the pause line away" "$SCRATCH/resumed.png" \
    text_lines_are $((running + 2))
view_still "$SCRATCH/moving.png" && fail "the Pause button did not resume: the world stands still"
echo "Pause button: resumed, the world moves"

xdotool key --window "$WIN" Escape 2>/dev/null || true # the window may go before the key-up
wait_exit Escape
echo "PASS"
