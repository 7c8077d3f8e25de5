#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for a
# bounded time from its seed corpus in fuzz/corpus/ (copied, so the
# repository's corpus stays as it is). Stops with status 1 on the first
# crash, leak, sanitizer report or timeout; the input is left in
# build-fuzz/findings/.
#
#   scripts/fuzz.sh [--seconds N]     (default 20 per target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=20
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: scripts/fuzz.sh [--seconds N]" >&2; exit 2 ;;
  esac
done
"$root/scripts/install-deps.sh"
build="$root/build-fuzz"
targets=(layout script module replay scenario recording server)  # fuzz/fuzz_NAME.cpp
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]/#/fuzz_}"

# The script target loads the main build's modules when they are there.
export CORVANE_FUZZ_MODULES="$root/build/gauges"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd "$root"
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$root/fuzz/corpus/$target/"* "$work/"
  max_len=4096
  [ "$target" = module ] && max_len=32768
  echo "fuzzing the $target reader for $seconds s"
  "$build/bin/fuzz_$target" "$work" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=4096 -artifact_prefix="$build/findings/$target-" -print_final_stats=1 2>"$build/fuzz_$target.log" \
    || { tail -60 "$build/fuzz_$target.log"; echo "fuzz_$target found a fault" >&2; exit 1; }
  grep -E "stat::number_of_executed_units|Done" "$build/fuzz_$target.log" | head -2
done
echo "fuzzing: ${#targets[@]} targets, no faults"
