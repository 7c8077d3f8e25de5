#!/usr/bin/env bash
# How much faster than the flight `corvane replay -o x.mp4` makes a debrief
# video: 20 s of the G1000 flight (../shared/realdata) through the default
# panel at 30 fps, 600 frames of 1920 x 1300. Prints the seconds of flight
# per second of wall time (above 1: faster than the flight), the CPU time of
# corvane and ffmpeg together, and the load average before the run, since
# the machine may be shared (a busy machine gives a lower ratio); and the
# ratio the CPU time allows on two free cores (drawing and encoding run side
# by side), which a shared machine does not change.
#   scripts/replay-speed.sh [FROM [TO]]      (default 13:05:00 13:05:20)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
from="${1:-13:05:00}"
to="${2:-13:05:20}"
log=""
for candidate in "$root/../shared/realdata" "$root/../../shared/realdata"; do
    if [[ -f "$candidate/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv" ]]; then
        log="$candidate/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv"
        break
    fi
done
if [[ -z "$log" ]]; then
    echo "replay-speed: the G1000 log is not in ../shared/realdata" >&2
    exit 2
fi
[[ -x "$root/build/bin/corvane" ]] || "$root/scripts/build.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
load="$(cut -d' ' -f1 /proc/loadavg)"
start="$(date +%s.%N)"
/usr/bin/time -f "%U %S" -o "$work/cpu" "$root/build/bin/corvane" replay "$log" --panel "$root/panels/default.cfg" \
    --from "$from" --to "$to" --fps 30 -o "$work/clip.mp4" >"$work/out" 2>"$work/err" || {
    cat "$work/err" >&2
    exit 2
}
end="$(date +%s.%N)"
python3 - "$from" "$to" "$start" "$end" "$(cat "$work/cpu")" "$load" "$(stat -c %s "$work/clip.mp4")" <<'PY'
import sys
def seconds(text):
    parts = [float(p) for p in text.split(":")]
    return sum(p * 60 ** (len(parts) - 1 - i) for i, p in enumerate(parts))
flight = seconds(sys.argv[2]) - seconds(sys.argv[1])
wall = float(sys.argv[4]) - float(sys.argv[3])
user, system = (float(x) for x in sys.argv[5].split())
cpu = user + system
print(f"{flight:.0f} s of flight in {wall:.1f} s: {flight / wall:.2f} x real time "
      f"(load average {sys.argv[6]} before; {int(sys.argv[7]) / 1e6:.1f} MB)")
print(f"CPU {cpu:.1f} s: on two free cores {flight / (cpu / 2):.2f} x real time at most")
PY
