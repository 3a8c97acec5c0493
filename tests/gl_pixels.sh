#!/usr/bin/env bash
# The batched drawing against the drawing it replaced, pixel for pixel, in a
# window on a private Xvfb. Differing frames are left in the scratch folder
# as PNG pictures.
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
