#!/bin/sh
# Adopts the pictures that failing golden-image tests drew as the new references.
# Usage: scripts/accept-golden.sh [BUILD_DIR]   (default: build)
# Run the tests first; look at every picture you adopt before committing it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
found=0
for out in $(find "$build" -type d -name golden-output 2>/dev/null); do
    rel=${out#"$build"/}
    refs="$root/${rel%/golden-output}/golden"
    for actual in "$out"/*.actual.png; do
        [ -e "$actual" ] || continue
        name=$(basename "$actual" .actual.png)
        mkdir -p "$refs"
        cp "$actual" "$refs/$name.png"
        echo "accepted $refs/$name.png"
        found=1
    done
done
[ "$found" = 1 ] || echo "no pictures to accept under $build (all golden tests pass?)"
