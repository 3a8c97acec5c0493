#!/usr/bin/env bash
# Builds and runs the scene file fuzzers.
#   run_fuzz.sh build <folder> [clang++]     configure and build in <folder>
#   run_fuzz.sh run <folder> <seconds> [libFuzzer options...]
#       runs fuzz_scenefile, or the target FUZZ_TARGET names
# A run starts from the seed corpus in fuzz/corpus (never written to) and
# keeps what it finds in <folder>/found-<target>; a crash leaves its input in
# <folder> and fails the run.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mode="$1"
dir="$2"

case "$mode" in
build)
    cxx="${3:-clang++}"
    cmake -S "$HERE" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
    jobs=$(nproc)
    cmake --build "$dir" -j"$((jobs < 6 ? jobs : 6))"
    ;;
run)
    seconds="$3"
    shift 3
    target="${FUZZ_TARGET:-fuzz_scenefile}"
    mkdir -p "$dir/found-$target"
    exec "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$HERE/scenefile.dict" -artifact_prefix="$dir/$target-" "$@" "$dir/found-$target" \
        "$HERE/corpus"
    ;;
*)
    echo "usage: $0 build <folder> [clang++] | run <folder> <seconds> [options]" >&2
    exit 2
    ;;
esac
