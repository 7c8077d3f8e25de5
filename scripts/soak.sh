#!/usr/bin/env bash
# Long soak runs: every module in the gauges folder (or the ones named), each
# in a child process, driven by a seeded random mix of tokens, presses,
# drags, named-variable writes, kills, reloads and renders. Prints the frames
# run and the faults found per module and in all; exit status 1 when any
# module faulted.
#
#   scripts/soak.sh [--frames N] [--seed S] [--release] [MODULE...]
#
# N frames in all (default 100000), shared between the modules. Runs the
# sanitizer build (build-sanitize/, built first) unless --release is given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames=100000
seed=1
release=0
modules=()
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --release) release=1; shift ;;
    -*) echo "usage: scripts/soak.sh [--frames N] [--seed S] [--release] [MODULE...]" >&2; exit 2 ;;
    *) modules+=("$1"); shift ;;
  esac
done
"$root/scripts/install-deps.sh"
if [ "$release" = 1 ]; then
  export BUILD_DIR="$root/build"
  "$root/scripts/build.sh"
else
  export BUILD_DIR="$root/build-sanitize"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  "$root/scripts/build.sh" -DCORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
fi
"$BUILD_DIR/bin/corvane_soak" --modules "$BUILD_DIR/gauges" --frames "$frames" --seed "$seed" "${modules[@]}"
