#!/bin/sh
# Runs the fuzz targets built in BUILD, one after the other, each for
# FUZZ_SECONDS seconds (default 60), on BUILD/fuzz-corpus/<target> (kept
# between runs) and the seeds that fuzz/seeds.sh lays out. Crashes, leaks,
# timeouts and out-of-memory inputs are written to BUILD/fuzz-artifacts/.
# Exits non-zero when any target reported a finding.
#
# usage: fuzz/run.sh BUILD [TARGET...]   (default: every *_fuzz in BUILD/fuzz)
set -u
build=${1:?usage: fuzz/run.sh BUILD [TARGET...]}
shift
seconds=${FUZZ_SECONDS:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
"$source_dir/fuzz/seeds.sh" "$build" || exit 1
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
failed=
for target in "$@"; do
    corpus=$build/fuzz-corpus/$target
    artifacts=$build/fuzz-artifacts
    mkdir -p "$corpus" "$artifacts"
    dict=
    case "$target" in
    player_fuzz | ice_fuzz | sndh_fuzz) dict=-dict=$source_dir/fuzz/music.dict ;;
    esac
    echo "== $target for $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
            -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 $dict \
            -artifact_prefix="$artifacts/$target-" "$corpus" "$build/fuzz-seeds/$target" \
            2> "$build/fuzz-$target.log"; then
        failed="$failed $target"
    fi
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
        "$build/fuzz-$target.log" | sed "s/^/   /"
done
if [ -n "$failed" ]; then
    echo "findings in:$failed (see $build/fuzz-*.log and $build/fuzz-artifacts/)"
    exit 1
fi
