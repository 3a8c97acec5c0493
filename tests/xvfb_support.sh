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

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Xvfb picks a free display itself and writes its number to the pipe
# (-displayfd), so that window tests run side by side never share a server,
# as they could when each looked for a free lock file and then started one.
start_xvfb() {
    local fifo="$SCRATCH/xvfb.display"
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >"$SCRATCH/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local n=""
    read -r -t 20 n <"$fifo" || true
    rm -f "$fifo"
    [[ -n "$n" ]] || fail "could not start Xvfb: $(cat "$SCRATCH/xvfb.log")"
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "Xvfb on $DISPLAY does not answer"
}

cleanup() {
    [[ -n "${APP_PID:-}" ]] && kill "$APP_PID" 2>/dev/null || true
    [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# Starts the program (with the arguments given) and waits for its window;
# sets APP_PID and WIN.
start_program() {
    (cd "$SCRATCH" && exec "$PROGRAM" "$@") >"$SCRATCH/program.log" 2>&1 &
    APP_PID=$!
    WIN=""
    for _ in $(seq 100); do
        WIN=$(xdotool search --name '^Box2D Version' 2>/dev/null | head -1 || true)
        [[ -n "$WIN" ]] && break
        sleep 0.1
    done
    [[ -n "$WIN" ]] || fail "no window appeared"
    sleep 1  # a few frames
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

press() {
    xdotool key --window "$WIN" "$@"
    sleep 0.3
}
