#!/usr/bin/env bash
# Checks the FlightGear link against a real headless FlightGear (not part of
# CI: it needs about 1.8 GB of packages, installed here when missing, and
# about 2 GB of memory while it runs). The simulator is not repeatable, so
# everything is checked as ranges and trends:
#   1. c172p: datagrams flow at about 20 a second, none dropped; with the
#      autopilot on in HDG and ALT, forty clicks of the heading knob turn the
#      aircraft towards the new bug.
#   2. c172p-amphibious: the gear lever moves the gear all the way.
# Prints the figures: start time, data rate, write-to-stream latency.
set -euo pipefail
export PATH="$PATH:/usr/games"  # where Debian installs fgfs
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
fg="$build_dir/bin/corvane-fg"
out="${OUT_DIR:-/tmp/corvane-fg-test}"
mkdir -p "$out"

if ! command -v fgfs >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "Installing FlightGear and Xvfb (about 1.8 GB, a few minutes)"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq flightgear xvfb
fi
[ -x "$fg" ] || { cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null; cmake --build "$build_dir" -j2 --target corvane-fg; }

failures=0
check() {  # check "what" condition-as-awk-expression value...
  local what="$1"; shift
  if awk "BEGIN { exit !($1) }"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
# The value of token $2 on the last status line of file $1.
last_token() { grep '^t ' "$1" | tail -1 | tr ' ' '\n' | awk -F= -v id="$2" '$1 == id { print $2 }'; }
# (awk, not head: under pipefail a grep cut short by head fails the script)
first_token() { awk '/^t / { print; exit }' "$1" | tr ' ' '\n' | awk -F= -v id="$2" '$1 == id { print $2 }'; }
stop_fg() { [ -f /tmp/corvane-fg.pid ] && kill -- -"$(cat /tmp/corvane-fg.pid)" 2>/dev/null || true; sleep 2; }
trap stop_fg EXIT

# ---- 1. c172p: data and the heading knob ---------------------------------------------
"$root/scripts/flightgear.sh" --no-serve --aircraft c172p --log "$out/fgfs-c172p.log" | tee "$out/start-c172p.txt"
"$fg" --aircraft c172p --listen --seconds 10 --every 1 >"$out/rate.txt"
cat "$out/rate.txt" | tail -2
rate=$(awk '/^summary/ { for (i = 1; i < NF; i++) if ($i == "rate") print $(i + 1) + 0 }' "$out/rate.txt")
dropped=$(grep '^t ' "$out/rate.txt" | tail -1 | awk '{ print $6 }')
# FlightGear sends at most one datagram a frame of its own: 20 a second when
# it keeps its 30 Hz frame rate, fewer when other work shares the cores.
check "data rate $rate/s is 8..25 (20 unloaded)" "$rate >= 8 && $rate <= 25"
check "no datagram dropped ($dropped)" "$dropped == 0"
ias=$(last_token "$out/rate.txt" 61); alt=$(last_token "$out/rate.txt" 74); power=$(last_token "$out/rate.txt" 769)
check "airspeed $ias kt is 60..140" "$ias >= 60 && $ias <= 140"
check "altitude $alt ft is 1000..4000" "$alt >= 1000 && $alt <= 4000"
check "panel powered ($power)" "$power == 1"

heading=$(last_token "$out/rate.txt" 84); bug=$(last_token "$out/rate.txt" 107)
# Clicks to put the bug 40 degrees right of the heading, from where it is.
clicks=$(awk -v h="$heading" -v b="$bug" 'BEGIN { d = h + 40 - b; d = d - 360 * int(d / 360); if (d < 0) d += 360; print int(d + 0.5) }')
target=$(awk -v h="$heading" 'BEGIN { t = h + 40; if (t >= 360) t -= 360; print t }')
# AP first; HDG and ALT once the KAP140 has taken the engagement (a mode
# written in the same moment can be undone by it on a slow machine).
events=(--event 0x10100@0.5 --event 0x10106@3.0 --event 0x10107@3.5)
for ((i = 0; i < clicks; i++)); do events+=(--event "0x10157@$(awk -v i="$i" 'BEGIN { print 4 + i * 0.05 }')"); done
"$fg" --aircraft c172p --listen --seconds 60 --every 2 "${events[@]}" --token 84 --token 107 --token 103 \
  --token 106 --token 108 --token 74 >"$out/heading.txt"
awk '/^(answer|summary)/ && shown++ < 5' "$out/heading.txt"
final_bug=$(last_token "$out/heading.txt" 107); final_heading=$(last_token "$out/heading.txt" 84)
hdg_mode=$(last_token "$out/heading.txt" 106)
off=$(awk -v a="$final_heading" -v b="$target" 'BEGIN { d = a - b; while (d > 180) d -= 360; while (d < -180) d += 360; print d < 0 ? -d : d }')
check "heading bug $final_bug reached the target $target" "$(awk -v a="$final_bug" -v b="$target" 'BEGIN{d=a-b; if(d<0)d=-d; print (d<1.5||d>358.5)}') == 1"
check "HDG mode on ($hdg_mode)" "$hdg_mode == 1"
check "aircraft turned from $heading to $final_heading, within 15 deg of $target" "$off <= 15"
latency=$(awk '/^answer 0x10157/ { print $3; exit }' "$out/heading.txt")
check "heading write seen in the stream after ${latency:-?} s (under 1 s)" "${latency:-99} < 1"
stop_fg

# ---- 2. c172p-amphibious: the gear lever ----------------------------------------------
"$root/scripts/flightgear.sh" --no-serve --aircraft c172p-amphibious --log "$out/fgfs-amphibious.log" | tee "$out/start-amphibious.txt"
# The aircraft's own start-up sets its gear command for a while after data
# begins to flow, so the lever is moved once that is over.
"$fg" --aircraft c172p-amphibious --listen --seconds 26 --every 1 --event 0x10022@16 --token 331 --token 332 \
  >"$out/gear.txt"
grep -E '^(answer|summary)' "$out/gear.txt"
gear_start=$(first_token "$out/gear.txt" 332); gear_end=$(last_token "$out/gear.txt" 332)
lever_start=$(first_token "$out/gear.txt" 331); lever_end=$(last_token "$out/gear.txt" 331)
check "gear lever moved ($lever_start -> $lever_end)" "$lever_start != $lever_end"
check "nose gear travelled all the way ($gear_start -> $gear_end)" \
  "($gear_end - $gear_start) > 15000 || ($gear_start - $gear_end) > 15000"
gear_latency=$(awk '/^answer 0x10022/ { print $3; exit }' "$out/gear.txt")
check "gear write seen in the stream after ${gear_latency:-?} s (under 1 s)" "${gear_latency:-99} < 1"

echo "figures: start to data $(grep -o '[0-9.]* s after start' "$out/start-c172p.txt"), rate $rate/s," \
  "heading write to stream ${latency:-?} s, gear write to stream ${gear_latency:-?} s"
[ "$failures" -eq 0 ] && echo "all checks passed" || { echo "$failures checks failed"; exit 1; }
