#!/usr/bin/env bash
# What lasts and what fits, in a real window: a message reaches standard
# output (a file here) while the program runs; at 800 x 500 the Quit button
# shows and a click on it ends the program with 0; the next start has the
# window size and the scene of the last run; a broken settings file is
# ignored with one message, on standard output and in the window, and kept
# as settings.json.bad; --reset-settings starts from the defaults; -geometry
# wins over the kept size; a size larger than the screen gives a window the
# size of the screen; a FIFO where the file should be never freezes the
# window.
# The Quit point is that of an 800 x 500 window; test_panel checks it.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"

SETTINGS="$XDG_CONFIG_HOME/physics-demos/settings.json"
QUIT_CLICK="740 481"
QUIT_BOX="100x16+692+474"
PANEL_TOP="230x160+570+0"

keys() {
    xdotool windowfocus --sync "$WIN" 2>/dev/null || true
    for k in "$@"; do
        xdotool key "$k"
    done
}

geometry() {
    xwininfo -id "$WIN" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}
geometry_is() { [[ $(geometry) == "$1" ]]; }

# p, then a screenshot once the pause line has come (one line more).
pause_and_screenshot() {
    screenshot "$1"
    local before
    before=$(text_lines "$1")
    xdotool key --window "$WIN" p
    screenshot_until 5 "no pause line after p" "$1" text_lines_are $((before + 1))
}

quit_by_escape() {
    xdotool key --window "$WIN" Escape 2>/dev/null || true
    wait_exit Escape
}

start_xvfb

# 1. Without its track the race says so on standard output at once.
rm -f "$SCRATCH/racetrack.json"
start_program
[[ ! -e "$SETTINGS" ]] || fail "a settings file before the first run"
keys bracketright bracketright bracketright bracketright bracketright
wait_until 5 "the message is not in the log while the program runs: $(cat "$SCRATCH/program.log")" \
    log_has "Could not open file racetrack.json for reading"
kill -0 "$APP_PID" || fail "program ended"
echo "message: in the log while running"

# 2. Sticky projectiles in an 800 x 500 window: Quit shows and works.
keys bracketright bracketright
wait_until 5 "not at Sticky projectiles" title_matches '^Box2D Version [0-9.]+$'
xdotool windowsize "$WIN" 800 500
wait_until 5 "window is $(geometry), not 800x500" geometry_is 800x500
screenshot_until 5 "no Quit button at the bottom of the panel" "$SCRATCH/small.png" lit_at_least "$QUIT_BOX" 0.5
quit=$(lit_fraction "$SCRATCH/small.png" "$QUIT_BOX")
xdotool mousemove --window "$WIN" $QUIT_CLICK
# Hovered, the button is drawn lighter: then the click goes to it.
hovered() { differs_from "$1" "$SCRATCH/small.png" "$QUIT_BOX" 100; }
screenshot_until 5 "the Quit button does not show the pointer over it" "$SCRATCH/hover.png" hovered
xdotool click 1
wait_exit "a click on Quit"
echo "800x500: Quit button shown ($quit lit), the click ended the program with 0"

grep -q '"scene" : "Sticky projectiles"' "$SETTINGS" || fail "scene not kept: $(cat "$SETTINGS")"
grep -q '"windowWidth" : 800' "$SETTINGS" || fail "window width not kept: $(cat "$SETTINGS")"

# 3. The next start: the same size and scene, the panel as it was left.
start_program
[[ $(geometry) == "800x500" ]] || fail "second start: window is $(geometry), not 800x500"
screenshot "$SCRATCH/second.png"
differ=$(compare -metric AE -crop "$PANEL_TOP" "$SCRATCH/small.png" "$SCRATCH/second.png" null: 2>&1 || true)
[[ "$differ" == "0" ]] || fail "second start does not show the panel of the first ($differ pixels differ)"
quit_by_escape
echo "second start: 800x500 with Sticky projectiles chosen"

# 4. A broken file: one message, the defaults.
echo '{ "scene" : ' >"$SETTINGS"
start_program
[[ $(geometry) == "1152x720" ]] || fail "broken file: window is $(geometry), not the default"
pause_and_screenshot "$SCRATCH/refused.png"
quit_by_escape
messages=$(grep -c "Ignored the settings file" "$SCRATCH/program.log" || true)
[[ $messages -eq 1 ]] || fail "broken file: $messages messages: $(cat "$SCRATCH/program.log")"
[[ "$(cat "$SETTINGS.bad")" == '{ "scene" : ' ]] || fail "broken file: not kept as settings.json.bad"
grep -q "kept it as $SETTINGS.bad" "$SCRATCH/program.log" || fail "broken file: the message does not say it was kept"
echo "broken file: one message, defaults, kept as settings.json.bad"

# 5. --reset-settings: the defaults, whatever the file says.
printf '{ "scene" : "Conveyor belts", "windowWidth" : 700, "windowHeight" : 450 }\n' >"$SETTINGS"
start_program --reset-settings
[[ $(geometry) == "1152x720" ]] || fail "--reset-settings: window is $(geometry), not the default"
pause_and_screenshot "$SCRATCH/defaults.png"
quit_by_escape
# The same scene, paused: the refused file's start has the message's lines
# more (one, or two for a long path).
refused=$(text_lines "$SCRATCH/refused.png")
defaults=$(text_lines "$SCRATCH/defaults.png")
((refused > defaults)) || fail "the refused file is not said in the window: $refused lines, $defaults without"
echo "refused file said in the window: $refused lines of text, $defaults without"
grep -q '"scene" : "Explosions"' "$SETTINGS" || fail "--reset-settings left: $(cat "$SETTINGS")"
echo "--reset-settings: defaults"

# 6. A size on the command line wins over the kept one, and the file named
# after it is still the one opened (its message names it).
printf '{ "scene" : "Conveyor belts", "windowWidth" : 700, "windowHeight" : 450 }\n' >"$SETTINGS"
start_program -geometry 900x560 missing.json
[[ $(geometry) == "900x560" ]] || fail "-geometry: window is $(geometry), not 900x560"
quit_by_escape
grep -q "missing.json" "$SCRATCH/program.log" ||
    fail "-geometry: the file was not opened: $(cat "$SCRATCH/program.log")"
echo "-geometry: 900x560 over the kept 700x450"

# 7. A FIFO where the file should be: a change of size and the end of the
# program each try to write it; each is refused at once, and the window goes
# on and ends as asked.
rm -f "$SETTINGS"
mkfifo "$SETTINGS"
start_program
xdotool windowsize "$WIN" 820 520
wait_until 5 "FIFO: window is $(geometry), not 820x520" geometry_is 820x520
# The size is written a moment after the last change.
wait_until 5 "FIFO: no refusal in the log: $(cat "$SCRATCH/program.log")" \
    log_has "Could not open file $SETTINGS for writing (is a FIFO, not a regular file)"
screenshot_until 5 "FIFO: nothing drawn after the change of size" "$SCRATCH/fifo.png" lit_at_least 200x14+0+3 0.02
quit_by_escape
[[ -p "$SETTINGS" ]] || fail "FIFO: it is no FIFO any more"
grep -q "Could not open file $SETTINGS for writing (is a FIFO, not a regular file)" "$SCRATCH/program.log" ||
    fail "FIFO: no refusal in the log: $(cat "$SCRATCH/program.log")"
rm -f "$SETTINGS"
echo "FIFO: refused, the window went on and ended"

# 8. A size the settings may ask for, larger than the screen (1280 x 800
# here): the window is as large as the screen, no larger.
printf '{ "windowWidth" : 16384, "windowHeight" : 16384 }\n' >"$SETTINGS"
start_program
fromSettings=$(geometry)
read -r w h <<<"${fromSettings/x/ }"
((w <= 1280 && h <= 800)) || fail "16384 x 16384 asked: the window is $fromSettings, larger than the screen"
quit_by_escape
start_program -geometry 5000x4000
fromOption=$(geometry)
read -r w h <<<"${fromOption/x/ }"
((w <= 1280 && h <= 800)) || fail "-geometry 5000x4000: the window is $fromOption, larger than the screen"
quit_by_escape
echo "larger than the screen: 16384 x 16384 asked gave $fromSettings, -geometry 5000x4000 gave $fromOption"
echo "PASS"
