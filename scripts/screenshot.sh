#!/usr/bin/env bash
# The README's picture of the live panel, docs/panel.png: builds what is
# missing, then serves the 16:9 layout flown by the tour, standing still on its
# ILS approach, and takes the page in headless Chromium
# (tests/browser/readme_screenshot.py). Run it again when the page or the panel
# changes how they look, and commit the picture with the change.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/panel.png)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
output="${1:-$root/docs/panel.png}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
/usr/bin/python3 "$root/tests/browser/readme_screenshot.py" "$root/build/bin/corvane" "$output"
