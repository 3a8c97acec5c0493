#!/usr/bin/env bash
# Builds and runs the scene file fuzzers.
#   run_fuzz.sh build <folder> [clang++]     configure and build in <folder>
#   run_fuzz.sh run <folder> <seconds> [target] [libFuzzer options...]
# The target is fuzz_scenefile unless named (fuzz_scenefile_steps,
# fuzz_scenefile_grab, fuzz_differential). A run starts from the seed corpus in fuzz/corpus
# (never written to) and keeps what it finds in <folder>/found (the
# default target) or <folder>/found-<target>; a crash leaves its input in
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
    target=fuzz_scenefile
    found="$dir/found"
    prefix="$dir/"
    if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
        target="$1"
        found="$dir/found-$target"
        prefix="$dir/$target-"
        shift
    fi
    mkdir -p "$found"
    exec "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$HERE/scenefile.dict" -artifact_prefix="$prefix" "$@" "$found" \
        "$HERE/corpus"
    ;;
*)
    echo "usage: $0 build <folder> [clang++] | run <folder> <seconds> [options]" >&2
    exit 2
    ;;
esac
