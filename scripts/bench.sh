#!/usr/bin/env bash
# Builds the benchmarks in release mode (into BUILD_DIR, default
# build-release/) and runs corvane_bench, then prints each figure as a ratio
# to BM_Floor/memset, in CPU time (the machine is shared: wall time is
# noisy). Extra arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter=PanelFrame
#   scripts/bench.sh --benchmark_min_time=0     (each benchmark once, as CI does)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build-release}"
# -O2: GCC 12 at -O3 raises a false -Wrestrict in libstdc++'s string code.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCORVANE_BENCHMARKS=ON -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "${JOBS:-2}" --target corvane_bench
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$build_dir/bin/corvane_bench" --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
floor = runs.get("BM_Floor/memset")
print("\n%-26s %12s %10s" % ("benchmark", "time (us)", "x memset"))
for name, ns in runs.items():
    print("%-26s %12.1f %10s" % (name, ns / 1e3, "%.2f" % (ns / floor) if floor else "-"))
changing = runs.get("BM_PanelFrame/changing")
if changing:
    print("\nunchanged / changing %.1f %%, module work / changing %.1f %%, night / changing %.2f, scale2 / changing %.2f,"
          " model step / changing %.2f %%" % (
              100 * runs.get("BM_PanelFrame/unchanged", 0) / changing, 100 * runs.get("BM_ModuleWork", 0) / changing,
              runs.get("BM_PanelFrame/night", 0) / changing, runs.get("BM_PanelRender/scale2", 0) / changing,
              100 * runs.get("BM_ModelStep", 0) / changing))
PY
