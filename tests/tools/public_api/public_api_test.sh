#!/bin/sh
# moonplay built on the public interface alone against moonplay itself: the
# same listing (text and JSON), the same WAV render and the same trace of
# our tune; and it has no engine code of its own (its engine symbols all
# come from libmoonsweep).
#   public_api_test.sh PUBLIC_MOONPLAY MOONPLAY TUNE
set -eu
public=$1
moonplay=$2
tune=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/moonplay-public.XXXXXX")
trap 'rm -rf "$work"' EXIT

compare() {
    "$public" "$@" > "$work/public.out"
    "$moonplay" "$@" > "$work/own.out"
    cmp -s "$work/public.out" "$work/own.out" || { echo "moonplay $* differs:"; diff "$work/own.out" "$work/public.out" | head; exit 1; }
}
compare info "$tune"
compare info "$tune" --json
compare trace "$tune" --ticks 50 --format tsv
"$public" render "$tune" -o "$work/public.wav" --length 5 --quiet
"$moonplay" render "$tune" -o "$work/own.wav" --length 5 --quiet
cmp "$work/public.wav" "$work/own.wav" || { echo "the renders differ"; exit 1; }
test "$(stat -c %s "$work/own.wav")" -gt 800000 || { echo "the render is too short"; exit 1; }

if nm --defined-only "$public" | grep -q ' [Tt] .*\(cpu_run_routine\|paula_mix\|ym_render\)'; then
    echo "the public-interface build holds engine code of its own"
    exit 1
fi
ldd "$public" | grep -q libmoonsweep || { echo "not linked with libmoonsweep"; exit 1; }
echo "moonplay on the public interface lists, traces and renders as moonplay does"
