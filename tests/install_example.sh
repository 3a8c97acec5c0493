#!/usr/bin/env bash
# The installed scene file library as another program sees it.
#   install_example.sh install BUILD PREFIX LIBDIR HEADER...
#       installs the build into PREFIX (emptied first) and checks the tree:
#       the shared library's SONAME, the static library, the CMake package,
#       the pkg-config module, scenetool, the schema, and that the public
#       headers (HEADER..., the whole list) are all that is under
#       include/sarnex/, include nothing else of this tree and compile alone.
#   install_example.sh find_package PREFIX LIBDIR WORK LEVEL
#   install_example.sh pkg-config PREFIX LIBDIR WORK LEVEL
#       copy examples/load_level to WORK, build it there against PREFIX
#       (with CMake's find_package, shared and static, or with a plain
#       compiler line from pkg-config), and run it on LEVEL and on what it
#       wrote.
# Every build runs in an empty environment with a minimal PATH, so that it
# finds the library through PREFIX alone.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="$1"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A command in a clean environment: nothing of the caller's shell (no pyenv,
# no CMAKE_PREFIX_PATH, no PKG_CONFIG_PATH) but what is given here.
clean() {
    env -i PATH=/usr/bin:/bin HOME="${WORK:-/nonexistent}" LANG=C.UTF-8 "$@"
}

# Runs the example on the level and on the file it wrote: the names must come
# back, and the bodies and joints with them.
run_example() {
    local program="$1" out="$WORK/$2"
    local first second
    first="$(clean "${@:3}" "$program" "$LEVEL" "$out.json")" || fail "$program $LEVEL: exit $?"
    echo "$first"
    grep -q '12 named "barrel" around' <<<"$first" || fail "$program did not find the race track's 12 barrels"
    grep -qx 'stepped 60 times' <<<"$first" || fail "$program did not step the world"
    grep -qx "wrote $out.json" <<<"$first" || fail "$program did not say it wrote $out.json"
    second="$(clean "${@:3}" "$program" "$out.json" "$out.again.json")" || fail "$program $out.json: exit $?"
    echo "$second"
    local a b
    a="$(grep -o ': [0-9]* bodies, [0-9]* joints, [0-9]* named "barrel"' <<<"$first")"
    b="$(grep -o ': [0-9]* bodies, [0-9]* joints, [0-9]* named "barrel"' <<<"$second")"
    [[ -n "$a" && "$a" == "$b" ]] || fail "the written file reads back as '$b', not '$a'"
}

case "$mode" in
install)
    BUILD="$2"
    PREFIX="$3"
    LIBDIR="$4"
    shift 4
    headers=("$@")
    rm -rf "$PREFIX"
    cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
    find "$PREFIX" | sort

    lib="$PREFIX/$LIBDIR"
    soname="$(objdump -p "$lib/libsarnex.so" | awk '$1 == "SONAME" { print $2 }')"
    [[ "$soname" =~ ^libsarnex\.so\.[0-9]+$ ]] || fail "libsarnex.so has SONAME '$soname'"
    [[ -f "$lib/$soname" ]] || fail "$soname is not installed beside libsarnex.so"
    [[ "$(readlink -f "$lib/libsarnex.so")" == "$(readlink -f "$lib/$soname")" ]] ||
        fail "libsarnex.so does not lead to $soname"
    for f in "$LIBDIR/libsarnex.a" "$LIBDIR/cmake/sarnex/sarnexConfig.cmake" \
        "$LIBDIR/cmake/sarnex/sarnexConfigVersion.cmake" "$LIBDIR/pkgconfig/sarnex.pc" bin/scenetool \
        share/sarnex/scene-file.schema.json; do
        [[ -f "$PREFIX/$f" ]] || fail "$f is not installed"
    done
    # The mapping onto Box2D 2.4 is inside the library, not part of its
    # interface.
    if nm -DC --defined-only "$lib/libsarnex.so" | grep -qw 'setEdge23'; then
        fail "libsarnex.so exports the Box2D mapping"
    fi
    # scenetool needs no libsarnex (nor a window library).
    if objdump -p "$PREFIX/bin/scenetool" | grep -E 'NEEDED.*(sarnex|GL|glut|imgui|freetype)'; then
        fail "scenetool needs a library it should not"
    fi

    # The public headers, and nothing else, under include/sarnex/.
    installed="$(cd "$PREFIX/include/sarnex" && ls | sort)"
    listed="$(printf '%s\n' "${headers[@]}" | sort)"
    [[ "$installed" == "$listed" ]] || fail "include/sarnex holds '$installed', not the public headers '$listed'"
    for h in "${headers[@]}"; do
        # Quoted includes name another public header; nothing names a folder
        # of this tree.
        while read -r name; do
            [[ -f "$PREFIX/include/sarnex/$name" ]] || fail "$h includes \"$name\", which is not a public header"
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$PREFIX/include/sarnex/$h")
        if grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](scenefile|b2compat|framework|scenes|tools)/' \
            "$PREFIX/include/sarnex/$h"; then
            fail "$h includes a header of this tree"
        fi
        WORK="$PREFIX" clean PKG_CONFIG_PATH="$lib/pkgconfig" bash -c \
            'c++ -std=c++17 -fsyntax-only -x c++ $(pkg-config --cflags sarnex) - <<<"#include <sarnex/$1>"' _ "$h" ||
            fail "<sarnex/$h> does not compile alone"
    done
    echo "installed into $PREFIX: libsarnex ($soname), ${#headers[@]} public headers"
    ;;
find_package | pkg-config)
    PREFIX="$2"
    LIBDIR="$3"
    WORK="$4"
    LEVEL="$5"
    rm -rf "$WORK"
    mkdir -p "$WORK"
    cp -r "$ROOT/examples/load_level" "$WORK/src"
    if [[ "$mode" == find_package ]]; then
        for linking in shared static; do
            static=OFF
            [[ "$linking" == static ]] && static=ON
            clean cmake -S "$WORK/src" -B "$WORK/$linking" -DCMAKE_PREFIX_PATH="$PREFIX" \
                -DLOAD_LEVEL_STATIC=$static >/dev/null || fail "configuring the example ($linking) failed"
            clean cmake --build "$WORK/$linking" || fail "building the example ($linking) failed"
        done
        objdump -p "$WORK/shared/load_level" | grep -q 'NEEDED.*libsarnex\.so\.' ||
            fail "the shared build does not link libsarnex.so"
        if objdump -p "$WORK/static/load_level" | grep -q 'NEEDED.*libsarnex'; then
            fail "the static build still needs libsarnex.so"
        fi
        # The shared build finds the library through the run path CMake gave it.
        run_example "$WORK/shared/load_level" shared
        run_example "$WORK/static/load_level" static
    else
        pc="PKG_CONFIG_PATH=$PREFIX/$LIBDIR/pkgconfig"
        clean "$pc" pkg-config --exists --print-errors sarnex || fail "pkg-config does not find sarnex"
        flags="$(clean "$pc" pkg-config --cflags --libs sarnex)"
        echo "pkg-config --cflags --libs sarnex: $flags"
        # shellcheck disable=SC2086
        (cd "$WORK" && clean c++ -std=c++17 -Wall -Wextra src/load_level.cpp -o load_level $flags) ||
            fail "compiling the example with the flags of pkg-config failed"
        libdir="$(clean "$pc" pkg-config --variable=libdir sarnex)"
        run_example "$WORK/load_level" pkgconfig LD_LIBRARY_PATH="$libdir"
    fi
    ;;
*)
    echo "usage: $0 install BUILD PREFIX LIBDIR HEADER... | find_package|pkg-config PREFIX LIBDIR WORK LEVEL" >&2
    exit 2
    ;;
esac
