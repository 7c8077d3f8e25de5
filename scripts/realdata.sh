# Sourced by the scripts that play the real G1000 flight: sets g1000_log to
# the log in the repository's samples/ (CORVANE_REALDATA names another
# folder), or stops with status 2. Needs $root, the clone.
g1000_log="${CORVANE_REALDATA:-$root/samples}/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv"
if [[ ! -f "$g1000_log" ]]; then
    echo "$(basename "$0"): the G1000 log is not at $g1000_log" >&2
    exit 2
fi
