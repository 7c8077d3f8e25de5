#!/usr/bin/env bash
# The main job: installs what is missing, builds, and serves the live panel to
# web browsers: the default panel, flown by the aircraft model from a scenario
# that flies by itself. Prints the URL to open; Ctrl-C stops it.
# Extra arguments go to `corvane serve` (e.g. --bind 0.0.0.0 for a tablet on the
# desk, --port 8080, --scenario runway).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root"
scenario=(--scenario tour)  # flies itself: climb, a route with turns, an ILS approach, and again
for argument in "$@"; do
    case "$argument" in --scenario|--scenario=*) scenario=() ;; esac
done
echo
echo "Starting the live panel. Open the URL below in a web browser; each further"
echo "window of the layout has its own page (/window/1, ...). Ctrl-C stops the server."
exec build/bin/corvane serve "${scenario[@]}" "$@"
