#!/usr/bin/env bash
# The window's batched drawing against the drawing it replaced, pixel for
# pixel, in a window on a private Xvfb (gl_pixels.cpp). With every shape drawn
# whole and the text in place, every pixel is the old one. As the window draws
# it, two places may differ, and only they: the dark bands under the text
# lines (darker or text there), and around shapes smaller than the level of
# detail (GLDrawOutput::kDetailPixels, two pixels across) and segments
# shorter than a pixel, which are dots; each such dot must show its colour
# unless something may lie over it. Differing frames are left in the scratch
# folder as PNG pictures.
set -euo pipefail
PROGRAM="$1"
SCRATCH="$2"
source "$(dirname "$0")/xvfb_support.sh"

start_xvfb
rm -f "$SCRATCH"/*.ppm "$SCRATCH"/*_reference.png "$SCRATCH"/*_batched.png
(cd "$SCRATCH" && "$PROGRAM" "$SCRATCH") && status=0 || status=$?
for f in "$SCRATCH"/*.ppm; do
    [[ -e "$f" ]] || continue
    convert "$f" "${f%.ppm}.png" && rm -f "$f"
done
[[ $status -eq 0 ]] || fail "pictures differ (see $SCRATCH)"
echo "PASS"
