#!/usr/bin/env bash
# The panel in a real window: it shows its defaults, a click on a check box
# or a button changes the setting it is bound to, p pauses, Escape ends the
# program with status 0. The click points and check box places are those of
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

# Pixels of one colour (within a few percent) in a region WxH+X+Y.
count_colour() {
    convert "$1" -crop "$2" +repage -fuzz 4% -fill white -opaque "$3" -fill black +opaque white \
        -colorspace Gray -format '%[fx:round(mean*w*h)]' info:
}

# A check box is ticked when its tick mark (ImGui's dark style) shows.
ticked() {
    local n
    n=$(count_colour "$1" "19x19+$2+$3" "rgb(66,150,250)")
    ((n > 10))
}

# Lines of text in the view's text column: the framework's lines are drawn
# 15 pixels apart from y = 30, in the text colour.
text_lines() {
    local lines=0 y
    for k in $(seq 0 30); do
        y=$((30 + 15 * k - 11))
        if (($(count_colour "$1" "420x13+0+$y" "rgb(230,153,153)") > 15)); then
            lines=$((k + 1))
        else
            break
        fi
    done
    echo "$lines"
}

click() {
    xdotool mousemove --window "$WIN" "$1" "$2" click 1
    sleep 0.5
}

start_xvfb
start_program
# Buoyancy: a scene without controls of its own, so that the panel's
# settings sit where test_panel's scenes have them.
press bracketright
sleep 0.5

# The panel is drawn with its defaults.
screenshot "$SCRATCH/defaults.png"
panel=$(lit_fraction "$SCRATCH/defaults.png" 220x700+925+5)
at_least "$panel" 0.02 || fail "no panel drawn ($panel)"
for entry in "${BOXES[@]}"; do
    read -r label x y on <<<"$entry"
    if ticked "$SCRATCH/defaults.png" "$x" "$y"; then state=1; else state=0; fi
    [[ $state == "$on" ]] || fail "check box ${label//_/ } shows $state, not its default $on"
done
echo "defaults: check boxes as expected"
running=$(text_lines "$SCRATCH/defaults.png")
echo "text lines while running: $running"

# p pauses: the pause line comes, and the world stands still.
press p
sleep 0.3
screenshot "$SCRATCH/paused.png"
sleep 0.5
screenshot "$SCRATCH/paused_later.png"
paused=$(text_lines "$SCRATCH/paused.png")
((paused == running + 1)) || fail "pause line missing: $paused lines after p, $running before"
moved=$(compare -metric AE -crop 920x700+0+0 "$SCRATCH/paused.png" "$SCRATCH/paused_later.png" null: 2>&1 || true)
[[ "$moved" == "0" ]] || fail "the world moved while paused ($moved pixels)"
echo "p: pause line shown, world still"

# The "Statistics" box brings up the two statistics lines and shows ticked.
click $STATISTICS_CLICK
screenshot "$SCRATCH/statistics.png"
read -r _ x y _ <<<"${BOXES[12]}"
ticked "$SCRATCH/statistics.png" "$x" "$y" || fail "Statistics does not show ticked after the click"
stats=$(text_lines "$SCRATCH/statistics.png")
((stats == paused + 2)) || fail "statistics lines missing: $stats lines, $paused before"
echo "Statistics: ticked, two more lines"

# The "Pause" button runs the world again: the pause line goes.
click $PAUSE_CLICK
screenshot "$SCRATCH/resumed.png"
resumed=$(text_lines "$SCRATCH/resumed.png")
((resumed == stats - 1)) || fail "Pause button did not resume: $resumed lines, $stats before"
sleep 0.5
screenshot "$SCRATCH/resumed_later.png"
moved=$(compare -metric AE -crop 920x700+0+0 "$SCRATCH/resumed.png" "$SCRATCH/resumed_later.png" null: 2>&1 || true)
echo "Pause button: resumed ($moved pixels changed in the view)"

xdotool key --window "$WIN" Escape 2>/dev/null || true # the window may go before the key-up
for _ in $(seq 50); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "program still running after Escape"
wait "$APP_PID" && status=0 || status=$?
APP_PID=""
[[ $status -eq 0 ]] || fail "exit status $status after Escape"
echo "PASS"
