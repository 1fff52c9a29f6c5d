#!/bin/sh
# Valgrind's memcheck over `moonplay render` of one music file of a kind: the
# run must show no invalid access or use of undefined memory, and no block
# definitely or indirectly lost. A few seconds of music keep it short.
#
# Usage: valgrind_render.sh KIND OUT_DIR MOONPLAY FCWRITE JCWRITE ICEPACK SOURCE_DIR SHARED_DIR [SECONDS]
#   KIND     fc13, fc14, jam, sndh or sndh_ice
#   SECONDS  whole seconds of music to render (5 unless given)
# A real file of the kind from SHARED_DIR/music is taken when there is one
# (the first by name); otherwise one made here: fc13 tools/fcwrite/example.fcs
# written in the 1.3 layout, fc14 the intro's tune, jam from
# tools/jcwrite/example.jcs, sndh the YM tone test fixture, sndh_ice that
# fixture packed with icepack. Exit 0 when clean, 1 otherwise.
set -eu
[ $# -ge 8 ] || { echo "usage: $0 KIND OUT_DIR MOONPLAY FCWRITE JCWRITE ICEPACK SOURCE_DIR SHARED_DIR [SECONDS]" >&2; exit 2; }
kind=$1 out=$2 moonplay=$3 fcwrite=$4 jcwrite=$5 icepack=$6 source=$7 shared=$8 seconds=${9:-5}
case $seconds in '' | *[!0-9]*) echo "SECONDS must be a whole number: $seconds" >&2; exit 2 ;; esac
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
mkdir -p "$out"

# The first file of a corpus folder, or nothing.
first_real() {
    for f in "$shared/music/$1"/*; do
        if [ -f "$f" ]; then
            echo "$f"
            return 0
        fi
    done
    return 0
}

# The assembled YM tone fixture (its committed bytes) as an SNDH file.
tone_sndh() {
    perl -ne 'next if m{^\s*//}; print pack("C*", map { hex } /0x([0-9a-fA-F]{2})/g)' \
        "$source/tests/player/fixtures/ym_tone.inc" > "$out/ym_tone.sndh"
    echo "$out/ym_tone.sndh"
}

file=$(first_real "$kind")
if [ -z "$file" ]; then
    case $kind in
    fc13)
        { echo "layout smod"; cat "$source/tools/fcwrite/example.fcs"; } > "$out/example_smod.fcs"
        file=$out/example.fc13
        "$fcwrite" "$out/example_smod.fcs" "$file" ;;
    fc14) file=$source/assets/song.fc14 ;;
    jam) file=$out/example.jam; "$jcwrite" "$source/tools/jcwrite/example.jcs" "$file" ;;
    sndh) file=$(tone_sndh) ;;
    sndh_ice) file=$out/ym_tone.ice; "$icepack" pack "$(tone_sndh)" "$file" >/dev/null ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
    esac
fi

# moonplay's length option: --length TIME, or --seconds S before it had one.
help=$("$moonplay" render --help 2>&1 || true)
case $help in
*--length*) length="--length $seconds" ;;
*) length="--seconds $seconds" ;;
esac
case $help in
*--quiet*) length="$length --quiet" ;;
esac

wav=$out/$kind.wav
log=$out/$kind.valgrind.log
rm -f "$wav" "$log"
status=0
# shellcheck disable=SC2086 # $length is two or three words on purpose
valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --log-file="$log" "$moonplay" render "$file" -o "$wav" $length || status=$?

# What memcheck found, in three numbers (bytes lost are 0 when no block leaked).
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$log" | tail -n 1)
definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tail -n 1)
indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tail -n 1)
echo "$kind: $file"
echo "$kind: ${errors:-?} errors, ${definite:-0} bytes definitely lost, ${indirect:-0} bytes indirectly lost (exit $status, log $log)"

frames_bytes=$((seconds * 44100 * 4))
size=$(wc -c < "$wav" 2>/dev/null || echo 0)
if [ "$status" -ne 0 ]; then
    grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|[0-9,]+ bytes in)' "$log" | head -n 20 >&2 || true
    echo "FAILED: memcheck reported errors or moonplay failed" >&2
    exit 1
fi
if [ "$size" -lt $((44 + frames_bytes)) ]; then
    echo "FAILED: $wav holds $size bytes, less than $seconds s of frames" >&2
    exit 1
fi
exit 0
