#!/bin/sh
# Merges what fuzzing found in BUILD/fuzz-corpus/<target> into the minimised
# corpus kept in the tree, fuzz/corpus/<target>: libFuzzer's -set_cover_merge keeps a
# smallest set of inputs that covers what both cover. Run it only after
# fuzzing without the outside music (FUZZ_SHARED=/nonexistent make fuzz), so
# that every input kept is one of ours or grown from ours.
#
# usage: fuzz/keep-corpus.sh BUILD [TARGET...]
set -eu
build=${1:?usage: fuzz/keep-corpus.sh BUILD [TARGET...]}
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
    set -- $(cd "$build/fuzz" && ls *_fuzz)
fi
for target in "$@"; do
    kept=$source_dir/fuzz/corpus/$target
    mkdir -p "$kept"
    "$build/fuzz/$target" -set_cover_merge=1 -use_counters=0 -max_len=614400 "$kept" "$build/fuzz-corpus/$target" \
        > "$build/fuzz-merge-$target.log" 2>&1
    echo "fuzz/keep-corpus.sh: $(ls "$kept" | wc -l) inputs in $kept"
done
