#!/usr/bin/env bash
# Turns the recorded G1000 flight (../shared/realdata) into a video of the
# default panel: build/replay-g1000.mp4, the whole flight at 8x speed, 30 fps.
# Extra arguments go to `corvane replay` (e.g. --from 13:00:00 --to 13:10:00).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log=""
for candidate in "$root/../shared/realdata" "$root/../../shared/realdata"; do
    if [[ -f "$candidate/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv" ]]; then
        log="$candidate/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv"
        break
    fi
done
if [[ -z "$log" ]]; then
    echo "replay-demo: the G1000 log is not in ../shared/realdata" >&2
    exit 2
fi
[[ -x "$root/build/bin/corvane" ]] || "$root/scripts/build.sh"
"$root/build/bin/corvane" replay "$log" --panel "$root/panels/default.cfg" --speed 8 --fps 30 \
    -o "$root/build/replay-g1000.mp4" "$@"
