#!/usr/bin/env bash
# The main job: installs what is missing, builds, and renders the default
# panel in its default state (build/panel.png) and flown by the aircraft
# model from each scenario for a minute (build/panel-SCENARIO.png).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root"
build/bin/corvane render --panel panels/default.cfg -o build/panel.png
for scenario in scenarios/*.scn; do
    name="$(basename "$scenario" .scn)"
    build/bin/corvane render --scenario "$name" --at 60 -o "build/panel-$name.png"
done
