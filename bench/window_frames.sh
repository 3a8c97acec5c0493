#!/usr/bin/env bash
# Runs the window benchmark on a private Xvfb, with its scene files in the
# scratch folder; further arguments go to the benchmark. Run it in data/,
# where the race scene finds its track:
#   (cd data && ../bench/window_frames.sh ../build/bench/window_frames /tmp/frames \
#        --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true)
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
shift 2
source "$(dirname "$0")/../tests/xvfb_support.sh"

start_xvfb
"$PROGRAM" --scratch="$SCRATCH" "$@"
