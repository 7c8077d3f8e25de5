#!/usr/bin/env bash
# How much faster than the flight `corvane replay -o x.mp4` makes a debrief
# video: 20 s of the G1000 flight (samples/) through the default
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
# shellcheck source=scripts/realdata.sh
source "$root/scripts/realdata.sh"
[[ -x "$root/build/bin/corvane" ]] || "$root/scripts/build.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$root/build/bin/corvane" "$g1000_log" "$root/panels/default.cfg" "$from" "$to" "$work" <<'PY'
import os, resource, subprocess, sys, time
corvane, log, panel, start_at, end_at, work = sys.argv[1:]
def seconds(text):
    parts = [float(p) for p in text.split(":")]
    return sum(p * 60 ** (len(parts) - 1 - i) for i, p in enumerate(parts))
load = os.getloadavg()[0]
video = os.path.join(work, "clip.mp4")
start = time.monotonic()
run = subprocess.run([corvane, "replay", log, "--panel", panel, "--from", start_at, "--to", end_at, "--fps", "30",
                      "-o", video], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wall = time.monotonic() - start
if run.returncode != 0:
    sys.stderr.write(run.stderr)
    sys.exit(2)
used = resource.getrusage(resource.RUSAGE_CHILDREN)  # corvane and its ffmpeg
cpu = used.ru_utime + used.ru_stime
flight = seconds(end_at) - seconds(start_at)
print(f"{flight:.0f} s of flight in {wall:.1f} s: {flight / wall:.2f} x real time "
      f"(load average {load:.2f} before; {os.path.getsize(video) / 1e6:.1f} MB)")
print(f"CPU {cpu:.1f} s: on two free cores {flight / (cpu / 2):.2f} x real time at most")
PY
