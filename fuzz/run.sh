#!/bin/bash
# Runs the fuzz targets built in BUILD side by side, FUZZ_JOBS at a time (the
# machine's cores unless set), each for FUZZ_SECONDS seconds (default 60), on
# BUILD/fuzz-corpus/<target> (kept between runs) and the seeds that
# fuzz/seeds.sh lays out (from FUZZ_SHARED/music too, ../shared unless set).
# Crashes, leaks, timeouts and out-of-memory inputs are written to
# BUILD/fuzz-artifacts/; each target's log is BUILD/fuzz-<target>.log.
# Exits non-zero when any target reported a finding.
#
# usage: fuzz/run.sh BUILD [TARGET...]   (default: every *_fuzz in BUILD/fuzz)
set -u
build=${1:?usage: fuzz/run.sh BUILD [TARGET...]}
shift
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
"$source_dir/fuzz/seeds.sh" "$build" ${FUZZ_SHARED:+"$FUZZ_SHARED"} || exit 1
if [ $# -eq 0 ]; then
    set -- $(cd "$build/fuzz" && ls *_fuzz)
fi

# -max_len per target: whole music files, a register image and 64 KiB of
# code, chip access records, bitmaps.
max_len() {
    case "$1" in
    cpu_fuzz) echo 65606 ;;
    st_chips_fuzz) echo 8192 ;;
    dib_fuzz) echo 262144 ;;
    *) echo 614400 ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# One target's run; its exit status is libFuzzer's.
fuzz_one() {
    local target=$1
    local corpus=$build/fuzz-corpus/$target
    local artifacts=$build/fuzz-artifacts
    mkdir -p "$corpus" "$artifacts"
    local dict=
    case "$target" in
    player_fuzz | ice_fuzz | sndh_fuzz) dict=-dict=$source_dir/fuzz/music.dict ;;
    esac
    # An input whose every tick stays within the engine's bounds still takes
    # well under a second; -timeout reports one that takes longer.
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 $dict \
        -artifact_prefix="$artifacts/$target-" "$corpus" "$build/fuzz-seeds/$target" \
        > "$build/fuzz-$target.log" 2>&1
}

declare -A pid_of
failed=
echo "== $* for $seconds s, $jobs at a time"
for target in "$@"; do
    while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n; done
    fuzz_one "$target" &
    pid_of[$target]=$!
done
for target in "$@"; do
    wait "${pid_of[$target]}" || failed="$failed $target"
    echo "== $target"
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
        "$build/fuzz-$target.log" | sed "s/^/   /"
done
if [ -n "$failed" ]; then
    echo "findings in:$failed (see $build/fuzz-*.log and $build/fuzz-artifacts/)"
    exit 1
fi
