# Shared by the window tests (tests/window_*.sh): a private Xvfb, the program started in a
# scratch folder with the race track beside it, screenshots and pixel counts.
# Source it with: PROGRAM and SCRATCH set.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$SCRATCH"
cp "$ROOT/data/racetrack.json" "$SCRATCH/" 2>/dev/null || true

# A home of its own, empty at the start of each script, so that the program
# never reads or writes the settings of the person running the tests.
export HOME="$SCRATCH/home"
export XDG_CONFIG_HOME="$HOME/.config"
rm -rf "$HOME"
mkdir -p "$HOME"

# A failure says what the program printed and which windows there were, so
# that a failure on another machine can be read from its log.
fail() {
    echo "FAIL: $*" >&2
    if [[ -s "$SCRATCH/program.log" ]]; then
        echo "--- the program's output (last 20 lines):" >&2
        tail -n 20 "$SCRATCH/program.log" >&2
    fi
    if [[ -n "${DISPLAY:-}" ]]; then
        echo "--- windows on $DISPLAY:" >&2
        xdotool search --name '.' 2>/dev/null | while read -r w; do xdotool getwindowname "$w" 2>/dev/null; done |
            head -n 10 >&2 || true
    fi
    if [[ -n "${APP_PID:-}" ]]; then
        echo "--- program $APP_PID: $(kill -0 "$APP_PID" 2>/dev/null && echo running || echo ended)" >&2
    fi
    exit 1
}

# Xvfb picks a free display itself and writes its number to the pipe
# (-displayfd), so that window tests run side by side never share a server,
# as they could when each looked for a free lock file and then started one.
start_xvfb() {
    local fifo="$SCRATCH/xvfb.display"
    rm -f "$fifo"
    mkfifo "$fifo"
    # -noreset: by default the server resets when its last client leaves,
    # and a program started during the reset cannot open the display.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo" >"$SCRATCH/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local n=""
    read -r -t 20 n <"$fifo" || true
    rm -f "$fifo"
    [[ -n "$n" ]] || fail "could not start Xvfb: $(cat "$SCRATCH/xvfb.log")"
    export DISPLAY=":$n"
    answers() { xdpyinfo >/dev/null 2>&1; }
    wait_until 5 "Xvfb on $DISPLAY does not answer" answers
}

cleanup() {
    [[ -n "${APP_PID:-}" ]] && kill "$APP_PID" 2>/dev/null || true
    [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# Waits until a condition holds: runs the command every 50 ms until it
# succeeds, and fails with the message when SECONDS pass first. SECONDS are
# what the wait takes on a quiet machine; the whole suite runs the window
# tests beside benchmarks and fuzzers, so each wait may take WAIT_SCALE
# (default 4) times as long. A wait that passes returns at once.
#     wait_until SECONDS MESSAGE COMMAND [ARGS...]
wait_until() {
    local seconds=$(($1 * ${WAIT_SCALE:-4})) what="$2"
    shift 2
    local deadline=$(($(date +%s%N) + seconds * 1000000000))
    until "$@"; do
        (($(date +%s%N) < deadline)) || fail "$what (after $seconds s)"
        sleep 0.05
    done
}

# Takes screenshots into FILE until the check passes on it (called as
# CHECK FILE ARGS...), for up to SECONDS.
#     screenshot_until SECONDS MESSAGE FILE CHECK [ARGS...]
screenshot_until() {
    local seconds="$1" what="$2" file="$3"
    shift 3
    shot_passes() {
        local file="$1" check="$2"
        shift 2
        import -window "$WIN" "$file" 2>/dev/null && "$check" "$file" "$@"
    }
    wait_until "$seconds" "$what" shot_passes "$file" "$@"
}

# Conditions for wait_until.
title_matches() { [[ "$(xdotool getwindowname "$WIN" 2>/dev/null)" =~ $1 ]]; }
log_has() { grep -q -- "$1" "$SCRATCH/program.log"; }
program_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
files_equal() { cmp -s "$1" "$2"; }

# Starts the program (with the arguments given) and waits for its window
# and its first frames (the scene's name drawn, the panel drawn); sets
# APP_PID and WIN.
start_program() {
    (cd "$SCRATCH" && exec "$PROGRAM" "$@") >"$SCRATCH/program.log" 2>&1 &
    APP_PID=$!
    WIN=""
    find_window() {
        WIN=$(xdotool search --name '^Box2D Version' 2>/dev/null | head -1 || true)
        [[ -n "$WIN" ]]
    }
    wait_until 10 "no window appeared" find_window
    drawn() { at_least "$(lit_fraction "$1" 200x14+0+3)" 0.02; }
    screenshot_until 10 "no frame drawn in the window" "$SCRATCH/first_frame.png" drawn
}

# Waits for the program to end and checks it ended with status 0.
#     wait_exit WHAT_ENDED_IT
wait_exit() {
    wait_until 10 "program still running after $1" program_ended
    local code=0
    wait "$APP_PID" || code=$?
    APP_PID=""
    [[ $code -eq 0 ]] || fail "exit status $code after $1"
}

screenshot() {
    import -window "$WIN" "$1"
}

# Fraction of pixels brighter than black in a region WxH+X+Y of an image.
lit_fraction() {
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 8% -format '%[fx:mean]' info:
}

at_least() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'
}

# Whether a region WxH+X+Y of the image is lit at least this much.
lit_at_least() { at_least "$(lit_fraction "$1" "$2")" "$3"; }

# Pixels of one colour (within a few percent) in a region WxH+X+Y.
count_colour() {
    convert "$1" -crop "$2" +repage -fuzz 4% -fill white -opaque "$3" -fill black +opaque white \
        -colorspace Gray -format '%[fx:round(mean*w*h)]' info:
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
text_lines_are() { (($(text_lines "$1") == $2)); }

# Pixels that differ between two images in a region WxH+X+Y.
pixels_differing() {
    compare -metric AE -crop "$3" "$1" "$2" null: 2>&1 || true
}
# Whether more than N pixels of the region differ from the other image.
differs_from() { (($(pixels_differing "$1" "$2" "$3") > $4)); }

# Whether the view stands still: a screenshot into FILE and another half a
# second later show the same world (the left 900 x 700 pixels).
view_still() {
    import -window "$WIN" "$1" 2>/dev/null || return 1
    sleep 0.5
    import -window "$WIN" "$1.later.png" 2>/dev/null || return 1
    [[ "$(pixels_differing "$1" "$1.later.png" 900x700+0+0)" == "0" ]]
}

# Sends keys to the window. What they do is checked by waiting for it.
press() {
    xdotool key --window "$WIN" "$@"
}
