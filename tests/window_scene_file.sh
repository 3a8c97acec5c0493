#!/usr/bin/env bash
# A scene file in a real window, as a user edits one: the program starts
# with a level as its world and the level as its document (title with `*`
# once it ran); Ctrl+S writes the level itself, keeping its old text as
# level.json~; a file that failed to read is replaced only at a second
# Ctrl+S; after another scene is chosen, Ctrl+S asks and the panel's confirm
# button saves; quitting after a bomb into the level asks once; the help
# overlay comes with h and goes with Escape; a missing file leaves the
# program running with the reason on screen. The confirm and help points
# are those of a 1152 x 720 window; test_scene_files checks them.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"
SCENETOOL="$(dirname "$PROGRAM")/tools/scenetool"
CONFIRM_CLICK="1036 655"
HELP_POINT="400x200+260+200"

cp "$ROOT/tests/data/scenetool/valid.json" "$SCRATCH/level.json"
rm -f "$SCRATCH/level.json~" "$SCRATCH/broken.json~" "$SCRATCH/world.json"

title() {
    xdotool getwindowname "$WIN"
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

# The name line, the level's shapes, the document in the title.
screenshot "$SCRATCH/opened.png"
name=$(lit_fraction "$SCRATCH/opened.png" 200x14+0+3)
at_least "$name" 0.02 || fail "no name line drawn ($name)"
status=$(lit_fraction "$SCRATCH/opened.png" 400x14+0+18)
at_least 0.001 "$status" || fail "a line below the name before saving ($status)"
world=$(lit_fraction "$SCRATCH/opened.png" 900x600+0+60)
at_least "$world" 0.002 || fail "no shapes drawn ($world)"
[[ "$(title)" =~ ^Box2D\ Version\ .*\ -\ level\.json\ \*$ ]] || fail "title is '$(title)' after the level ran"
echo "title while it runs: $(title)"

# Paused, Ctrl+S writes the level itself: no star in the title, the old
# text kept beside it.
press p
press ctrl+s
sleep 0.3
grep -q "^Saved level.json: 3 bodies, 1 joint$" "$SCRATCH/program.log" || fail "no save line: $(cat "$SCRATCH/program.log")"
cmp -s "$SCRATCH/level.json~" "$ROOT/tests/data/scenetool/valid.json" || fail "level.json~ is not the old text"
[[ "$(title)" =~ ^Box2D\ Version\ .*\ -\ level\.json$ ]] || fail "title is '$(title)' after the save"
screenshot "$SCRATCH/saved.png"
status=$(lit_fraction "$SCRATCH/saved.png" 400x14+0+18)
at_least "$status" 0.02 || fail "no status line on screen ($status)"
echo "Ctrl+S: level.json written, level.json~ kept, title: $(title)"

# What was saved: the level's three bodies (no anchor added), the hinge,
# and every name.
stats=$("$SCENETOOL" stats "$SCRATCH/level.json") || fail "scenetool cannot read level.json"
grep -q "^bodies: 3 (static 1, kinematic 0, dynamic 2)$" <<<"$stats" || fail "bodies differ: $stats"
grep -q "^fixtures: 4 (circle 1, edge 1, polygon 1, chain 1)$" <<<"$stats" || fail "fixtures differ: $stats"
grep -q "^joints: 1 (revolute 1)$" <<<"$stats" || fail "joints differ: $stats"
for n in ground box ball floor hinge; do
    grep -q "\"name\" : \"$n\"" "$SCRATCH/level.json" || fail "name $n lost"
done

# Another scene, and Ctrl+S: level.json is not its file, so it asks, and
# the panel's confirm button saves.
cp "$SCRATCH/level.json" "$SCRATCH/level.before"
press bracketright
sleep 0.3
press ctrl+s
sleep 0.3
cmp -s "$SCRATCH/level.json" "$SCRATCH/level.before" || fail "the first Ctrl+S replaced level.json"
screenshot "$SCRATCH/asking.png"
confirm=$(lit_fraction "$SCRATCH/asking.png" 210x16+926+647)
at_least "$confirm" 0.3 || fail "no confirm button ($confirm)"
xdotool mousemove --window "$WIN" $CONFIRM_CLICK click 1
sleep 0.5
cmp -s "$SCRATCH/level.json~" "$SCRATCH/level.before" || fail "the confirm button did not save with a backup"
"$SCENETOOL" stats "$SCRATCH/level.json" | grep -q "^bodies: 3 " && fail "level.json still holds the level"
echo "another scene: asked, the confirm button saved it"

# h shows the help over the world; Escape closes it and the program runs on.
screenshot "$SCRATCH/before_help.png"
press h
sleep 0.3
screenshot "$SCRATCH/help.png"
differ=$(compare -metric AE -crop "$HELP_POINT" "$SCRATCH/before_help.png" "$SCRATCH/help.png" null: 2>&1 || true)
((differ > 20000)) || fail "no help drawn ($differ pixels changed)"
press Escape
sleep 0.3
kill -0 "$APP_PID" 2>/dev/null || fail "Escape ended the program while the help showed"
screenshot "$SCRATCH/help_closed.png"
echo "help: shown with h, closed with Escape"
start=$(date +%s.%N)
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit Escape
echo "Escape closed the window in $(echo "$(date +%s.%N) - $start" | bc) s"

# A file that fails to read (a comma missing): one Ctrl+S says why and
# keeps it, a second replaces it and keeps its text as broken.json~.
printf '{ "body" : [ { "type" : 2 } { "type" : 0 } ] }\n' >"$SCRATCH/broken.json"
cp "$SCRATCH/broken.json" "$SCRATCH/broken.before"
start_program broken.json
press ctrl+s
sleep 0.3
cmp -s "$SCRATCH/broken.json" "$SCRATCH/broken.before" || fail "one Ctrl+S replaced a file that failed to read"
grep -q "^Saved broken.json" "$SCRATCH/program.log" && fail "saved at the first Ctrl+S"
screenshot "$SCRATCH/broken_asking.png"
press ctrl+s
sleep 0.3
cmp -s "$SCRATCH/broken.json~" "$SCRATCH/broken.before" || fail "broken.json~ is not the old text"
grep -q "^Saved broken.json: 0 bodies, 0 joints$" "$SCRATCH/program.log" || fail "no save at the second Ctrl+S"
echo "a file that failed to read: kept at one Ctrl+S, replaced at the second"

# Quitting after a bomb into the level asks once.
press space
sleep 0.3
xdotool key --window "$WIN" Escape
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "the first Escape quit with unsaved changes"
screenshot "$SCRATCH/quit_asking.png"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit "the second Escape"
echo "quit: asked once, the second Escape quit"

# A file that is not there: the program runs on and says why.
start_program missing.json
grep -q "missing.json: error: No such file or directory" "$SCRATCH/program.log" ||
    fail "no reason given: $(cat "$SCRATCH/program.log")"
screenshot "$SCRATCH/missing.png"
reason=$(lit_fraction "$SCRATCH/missing.png" 400x14+0+18)
at_least "$reason" 0.02 || fail "no reason on screen ($reason)"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit Escape
echo "PASS"
