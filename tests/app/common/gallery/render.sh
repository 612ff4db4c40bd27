#!/usr/bin/env bash
# Renders the shared-control gallery (light and dark side by side) to a PNG under Xvfb with the
# xcb platform, where shader effects and the real font rendering are available.
#   tests/app/common/gallery/render.sh BUILD_DIR [OUT.png]
set -euo pipefail
build="${1:?build folder}"
out="${2:-$build/common-gallery.png}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 3000x2400x24" "$build/tests/common_gallery" "$out"
echo "$out"
