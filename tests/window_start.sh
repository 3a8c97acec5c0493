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

# The scene of row 0 at start, then the conveyor belts (last row, by '[').
screenshot "$SCRATCH/start.png"
press bracketleft
sleep 0.5
screenshot "$SCRATCH/conveyors.png"

title_text=$(lit_fraction "$SCRATCH/conveyors.png" 200x14+0+3)
at_least "$title_text" 0.02 || fail "no title text drawn ($title_text)"
world=$(lit_fraction "$SCRATCH/conveyors.png" 900x680+0+40)
at_least "$world" 0.01 || fail "no shapes drawn in the view ($world)"
panel=$(lit_fraction "$SCRATCH/conveyors.png" 220x700+925+5)
at_least "$panel" 0.02 || fail "no panel drawn ($panel)"
echo "lit: title $title_text, world $world, panel $panel"

xdotool key --window "$WIN" Escape 2>/dev/null || true  # the window may go before the key-up
for _ in $(seq 50); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$APP_PID" 2>/dev/null; then
    fail "program still running after Escape"
fi
wait "$APP_PID" && status=0 || status=$?
APP_PID=""
[[ $status -eq 0 ]] || fail "exit status $status after Escape"
echo "PASS"
