#!/usr/bin/env bash
# Turns the recorded G1000 flight (samples/) into a video of the
# default panel: build/replay-g1000.mp4, the whole flight at 8x speed, 30 fps.
# Extra arguments go to `corvane replay` (e.g. --from 13:00:00 --to 13:10:00).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/realdata.sh
source "$root/scripts/realdata.sh"
[[ -x "$root/build/bin/corvane" ]] || "$root/scripts/build.sh"
"$root/build/bin/corvane" replay "$g1000_log" --panel "$root/panels/default.cfg" --speed 8 --fps 30 \
    -o "$root/build/replay-g1000.mp4" "$@"
