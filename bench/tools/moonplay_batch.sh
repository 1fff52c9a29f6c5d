#!/bin/sh
# moonplay render of every track of every file below a folder, N files at a
# time, into /dev/null: the wall time and the files and tracks per second.
# A measurement to run by hand, not a test.
#
# Usage: bench/tools/moonplay_batch.sh [MOONPLAY [FOLDER [JOBS]]]
#   MOONPLAY  the program (build/tools/moonplay/moonplay)
#   FOLDER    the music (../shared/music)
#   JOBS      files at once (the core count)
set -eu
moonplay=${1:-build/tools/moonplay/moonplay}
folder=${2:-../shared/music}
jobs=${3:-$(nproc)}
if [ ! -d "$folder" ]; then
    echo "no music folder $folder: nothing to measure" >&2
    exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s.%N)
status=0
"$moonplay" render "$folder" --all-tracks -j "$jobs" -o /dev/null 2>"$log" || status=$?
end=$(date +%s.%N)
summary=$(grep '^moonplay: [0-9]* tracks\? of' "$log" | tail -n 1)
echo "$summary (exit $status)"
echo "$start $end $summary" | awk -v jobs="$jobs" '{
    wall = $2 - $1
    tracks = $4; files = $7
    printf "-j %d: %.1f s wall, %.1f files/s, %.1f tracks/s\n", jobs, wall, files / wall, tracks / wall
}'
