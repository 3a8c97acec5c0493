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
wait_until 5 "no save line: $(cat "$SCRATCH/program.log")" log_has "^Saved level.json: 3 bodies, 1 joint$"
cmp -s "$SCRATCH/level.json~" "$ROOT/tests/data/scenetool/valid.json" || fail "level.json~ is not the old text"
[[ "$(title)" =~ ^Box2D\ Version\ .*\ -\ level\.json$ ]] || fail "title is '$(title)' after the save"
screenshot_until 5 "no status line on screen" "$SCRATCH/saved.png" lit_at_least 400x14+0+18 0.02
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
wait_until 5 "] did not leave the level" title_matches '^Box2D Version [0-9.]+$'
press ctrl+s
screenshot_until 5 "no confirm button" "$SCRATCH/asking.png" lit_at_least 210x16+926+647 0.3
cmp -s "$SCRATCH/level.json" "$SCRATCH/level.before" || fail "the first Ctrl+S replaced level.json"
xdotool mousemove --window "$WIN" $CONFIRM_CLICK click 1
wait_until 5 "the confirm button did not save with a backup" files_equal "$SCRATCH/level.json~" "$SCRATCH/level.before"
wait_until 5 "no save line after the confirm button" log_has "^Saved level.json: .* bodies"
"$SCENETOOL" stats "$SCRATCH/level.json" | grep -q "^bodies: 3 " && fail "level.json still holds the level"
echo "another scene: asked, the confirm button saved it"

# h shows the help over the world; Escape closes it and the program runs on.
screenshot "$SCRATCH/before_help.png"
press h
screenshot_until 5 "no help drawn" "$SCRATCH/help.png" differs_from "$SCRATCH/before_help.png" "$HELP_POINT" 20000
press Escape
screenshot_until 5 "Escape did not close the help" "$SCRATCH/help_closed.png" \
    differs_from "$SCRATCH/help.png" "$HELP_POINT" 20000
kill -0 "$APP_PID" 2>/dev/null || fail "Escape ended the program while the help showed"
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
screenshot "$SCRATCH/broken_opened.png"
press ctrl+s
# The first Ctrl+S asks, with a line of its own (over the confirm button).
screenshot_until 5 "the first Ctrl+S did not ask" "$SCRATCH/broken_asking.png" lit_at_least 210x16+926+647 0.3
cmp -s "$SCRATCH/broken.json" "$SCRATCH/broken.before" || fail "one Ctrl+S replaced a file that failed to read"
grep -q "^Saved broken.json" "$SCRATCH/program.log" && fail "saved at the first Ctrl+S"
press ctrl+s
wait_until 5 "no save at the second Ctrl+S" log_has "^Saved broken.json: 0 bodies, 0 joints$"
cmp -s "$SCRATCH/broken.json~" "$SCRATCH/broken.before" || fail "broken.json~ is not the old text"
echo "a file that failed to read: kept at one Ctrl+S, replaced at the second"

# Quitting after a bomb into the level asks once.
screenshot "$SCRATCH/before_bomb.png"
press space
screenshot_until 5 "no bomb in the view" "$SCRATCH/bomb.png" differs_from "$SCRATCH/before_bomb.png" 900x600+0+60 50
xdotool key --window "$WIN" Escape
screenshot_until 5 "the first Escape did not ask" "$SCRATCH/quit_asking.png" lit_at_least 210x16+926+647 0.3
kill -0 "$APP_PID" 2>/dev/null || fail "the first Escape quit with unsaved changes"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit "the second Escape"
echo "quit: asked once, the second Escape quit"

# A file that is not there: the program runs on and says why.
start_program missing.json
wait_until 5 "no reason given: $(cat "$SCRATCH/program.log")" log_has "^Could not open file missing.json for reading$"
[[ $(grep -c "missing.json" "$SCRATCH/program.log") -eq 1 ]] || fail "the reason is said more than once: $(cat "$SCRATCH/program.log")"
screenshot_until 5 "no reason on screen" "$SCRATCH/missing.png" lit_at_least 400x14+0+18 0.02
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_exit Escape
echo "PASS"
