#!/usr/bin/env bash
# Starts FlightGear headless as a live source for the panel: Xvfb, a D-Bus
# session, all drawing masked off, our output protocol found through
# --terrasync-dir (nothing is written into FlightGear's installed data), its
# HTTP server for the panel's property writes, and an in-air start on the
# PHNL runway 08L ILS approach (8 nm out, 2500 ft, 100 kt, NAV 1 on 111.70).
# Waits until datagrams flow (corvane-fg listening), then serves the panel
# flown by it in the browser (corvane serve --flightgear) until Ctrl-C, and
# stops FlightGear with it.
#
#   scripts/flightgear.sh [--aircraft c172p|c172p-amphibious] [--udp PORT] [--http PORT] [--log FILE]
#                         [--port HTTP_PORT_OF_THE_PAGE] [--bind ADDRESS] [--no-serve]
#
# With --no-serve FlightGear is left running in the background once data
# flows; its process group id is written to $FG_PIDFILE (default
# /tmp/corvane-fg.pid), stop it with
#   kill -- -$(cat /tmp/corvane-fg.pid)
# and point the panel at it with
#   build/bin/corvane serve --flightgear 127.0.0.1:5500:5501 --aircraft c172p
set -euo pipefail
export PATH="$PATH:/usr/games"  # where Debian installs fgfs
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
aircraft=c172p
udp_port=5500
http_port=5501
log=/tmp/corvane-fg.log
serve=1
page_port=8180
bind=127.0.0.1
pidfile="${FG_PIDFILE:-/tmp/corvane-fg.pid}"
wait_s="${FG_WAIT_S:-90}"
while [ $# -gt 0 ]; do
  case "$1" in
    --aircraft) aircraft="$2"; shift 2 ;;
    --udp) udp_port="$2"; shift 2 ;;
    --http) http_port="$2"; shift 2 ;;
    --log) log="$2"; shift 2 ;;
    --port) page_port="$2"; shift 2 ;;
    --bind) bind="$2"; shift 2 ;;
    --no-serve) serve=0; shift ;;
    *) echo "flightgear.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$aircraft" in
  c172p) protocol=corvane ;;
  c172p-amphibious) protocol=corvane-amphibious ;;
  *) echo "flightgear.sh: no profile for aircraft $aircraft" >&2; exit 2 ;;
esac
command -v fgfs >/dev/null || { echo "flightgear.sh: fgfs not installed (apt-get install flightgear xvfb)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "flightgear.sh: Xvfb not installed" >&2; exit 1; }
[ -x "$build_dir/bin/corvane-fg" ] || { echo "flightgear.sh: build corvane-fg first (scripts/build.sh)" >&2; exit 1; }
[ "$serve" -eq 0 ] || [ -x "$build_dir/bin/corvane" ] ||
  { echo "flightgear.sh: build corvane first (scripts/build.sh)" >&2; exit 1; }

# A display of our own: the first free number from 91.
display=91
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done

options=(
  --fdm=jsb "--aircraft=$aircraft" --disable-sound --disable-ai-traffic --disable-real-weather-fetch
  --disable-terrasync --disable-fgcom --disable-splash-screen --disable-save-on-exit --disable-hud
  --disable-random-objects --disable-random-vegetation --disable-random-buildings --disable-clouds
  --disable-clouds3d --fog-fastest --prop:/sim/rendering/shaders/quality-level=0
  --prop:/sim/rendering/draw-mask/terrain=false --prop:/sim/rendering/draw-mask/models=false
  --prop:/sim/rendering/draw-mask/aircraft=false --prop:/sim/rendering/draw-mask/clouds=false
  --geometry=320x240 --prop:/sim/frame-rate-throttle-hz=30 --timeofday=noon
  --airport=PHNL --runway=08L --offset-distance=8 --altitude=2500 --vc=100 --nav1=090:111.70
  "--terrasync-dir=$root/flightgear"
  "--httpd=$http_port"
  "--generic=socket,out,20,127.0.0.1,$udp_port,udp,$protocol"
)

start=$(date +%s.%N)
# setsid: FlightGear, Xvfb and the D-Bus session form one process group to stop together.
setsid bash -c "Xvfb :$display -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 & xvfb=\$!
  sleep 1
  DISPLAY=:$display dbus-run-session -- fgfs $(printf '%q ' "${options[@]}")
  kill \$xvfb" >"$log" 2>&1 &
echo $! >"$pidfile"
echo "FlightGear starting ($aircraft, display :$display, log $log, process group $(cat "$pidfile"))"

stop_flightgear() { kill -- -"$(cat "$pidfile")" 2>/dev/null || true; }

# Wait for data: corvane-fg listens in short rounds until a datagram comes.
deadline=$(( $(date +%s) + wait_s ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    echo "flightgear.sh: FlightGear exited; the end of its log:" >&2; tail -20 "$log" >&2; exit 1
  fi
  if "$build_dir/bin/corvane-fg" --aircraft "$aircraft" --listen --udp "$udp_port" --http 0 --seconds 2 \
      --every 2 >/tmp/corvane-fg-wait.txt 2>&1; then
    now=$(date +%s.%N)
    printf 'FlightGear sends data to UDP %s (HTTP writes on %s), %.1f s after start\n' "$udp_port" "$http_port" \
      "$(echo "$now - $start" | bc)"
    [ "$serve" -eq 1 ] || exit 0
    # The panel in the foreground; FlightGear goes down with it.
    serve_pid=""
    trap '[ -z "$serve_pid" ] || { kill "$serve_pid" 2>/dev/null; wait "$serve_pid" 2>/dev/null; }; stop_flightgear' EXIT
    trap 'exit 0' INT TERM
    "$build_dir/bin/corvane" serve --flightgear "127.0.0.1:$udp_port:$http_port" --aircraft "$aircraft" \
      --port "$page_port" --bind "$bind" &
    serve_pid=$!
    wait "$serve_pid" || true
    exit 0
  fi
done
echo "flightgear.sh: no data within $wait_s s; the end of its log:" >&2
tail -20 "$log" >&2
stop_flightgear
exit 1
