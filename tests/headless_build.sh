#!/usr/bin/env bash
# The scene file library and scenetool without the window:
#   headless_build.sh CMAKE SOURCE FOLDER LEVEL
# configures SOURCE in FOLDER with PHYSICS_DEMOS_WINDOW=OFF, builds the
# library and scenetool, and checks that nothing of OpenGL, GLUT, Dear ImGui
# or freetype was looked for, compiled in or linked, and that scenetool
# draws LEVEL. Makefiles keep the compiler's dependency files, which tell
# what each object included.
set -euo pipefail
cmake="$1"
source="$2"
folder="$3"
level="$4"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$folder"
"$cmake" -G "Unix Makefiles" -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHYSICS_DEMOS_WINDOW=OFF \
    -DBUILD_TESTING=OFF >/dev/null
jobs=$(nproc)
"$cmake" --build "$folder" -j"$((jobs < 4 ? jobs : 4))" --target sarnex sarnex_static scenetool

# Not looked for: none of their variables is in the cache.
if grep -E '^(OPENGL|GLUT|IMGUI|FREETYPE)_' "$folder/CMakeCache.txt"; then
    fail "the configuration looked for a window library"
fi
# Not compiled in: the compiler's dependency files name every header each
# object read.
mapfile -t depfiles < <(find "$folder" -name '*.o.d')
((${#depfiles[@]} > 10)) || fail "only ${#depfiles[@]} dependency files: the check would see nothing"
if grep -lE '/GL/|imgui|freetype' "${depfiles[@]}"; then
    fail "these objects include a window library's header"
fi
# Not linked.
for binary in "$folder/scenefile/libsarnex.so" "$folder/tools/scenetool"; do
    if objdump -p "$binary" | grep -E 'NEEDED.*(libGL|libglut|imgui|freetype)'; then
        fail "$binary needs a window library"
    fi
done

svg="$folder/level.svg"
"$folder/tools/scenetool" render "$level" -o "$svg"
grep -q '<svg' "$svg" || fail "scenetool render wrote no SVG picture"
echo "built libsarnex and scenetool without a window library (${#depfiles[@]} objects checked)"
