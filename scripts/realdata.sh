# Sourced by the scripts that play the real G1000 flight: sets g1000_log to
# the log in ../shared/realdata beside the clone or beside the folder of work
# trees (CORVANE_REALDATA names another folder), or stops with status 2.
# Needs $root, the clone.
g1000_log=""
for candidate in ${CORVANE_REALDATA:+"$CORVANE_REALDATA"} "$root/../shared/realdata" "$root/../../shared/realdata"; do
    if [[ -f "$candidate/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv" ]]; then
        g1000_log="$candidate/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv"
        break
    fi
done
if [[ -z "$g1000_log" ]]; then
    echo "$(basename "$0"): the G1000 log is not in ../shared/realdata" >&2
    exit 2
fi
