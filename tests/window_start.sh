#!/usr/bin/env bash
# The program starts in a real window: size, title, the world and the title
# text drawn; then it ends on Escape with status 0.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"

start_xvfb
start_program

title=$(xdotool getwindowname "$WIN")
[[ "$title" =~ ^Box2D\ Version\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "title is '$title'"
echo "title: $title"

geometry=$(xwininfo -id "$WIN" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$geometry" == "1152x720" ]] || fail "window is $geometry, not 1152x720"
echo "size: $geometry"

# The scene of row 0 at start, then the conveyor belts (last row, by '['):
# the title text changes.
screenshot "$SCRATCH/start.png"
press bracketleft
screenshot_until 5 "[ did not change the scene" "$SCRATCH/conveyors.png" differs_from "$SCRATCH/start.png" 200x14+0+3 10

title_text=$(lit_fraction "$SCRATCH/conveyors.png" 200x14+0+3)
at_least "$title_text" 0.02 || fail "no title text drawn ($title_text)"
world=$(lit_fraction "$SCRATCH/conveyors.png" 900x680+0+40)
at_least "$world" 0.01 || fail "no shapes drawn in the view ($world)"
panel=$(lit_fraction "$SCRATCH/conveyors.png" 220x700+925+5)
at_least "$panel" 0.02 || fail "no panel drawn ($panel)"
echo "lit: title $title_text, world $world, panel $panel"

xdotool key --window "$WIN" Escape 2>/dev/null || true  # the window may go before the key-up
wait_exit Escape
echo "PASS"
