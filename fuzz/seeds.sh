#!/bin/sh
# Builds the seed corpora of the fuzz targets under BUILD/fuzz-seeds/<target>:
# our fixtures, the intro's tune, modules written by fcwrite and jcwrite from
# their examples, ICE files packed by icepack, the regression inputs of
# tests/player/fuzz_inputs, the minimised corpus of fuzz/corpus, and the real music in SHARED/music (read in
# place; the repository never holds a copy).
#
# usage: fuzz/seeds.sh BUILD [SHARED]
set -eu
build=${1:?usage: fuzz/seeds.sh BUILD [SHARED]}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
shared=${2:-$source_dir/../shared}
seeds=$build/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds/player_fuzz" "$seeds/ice_fuzz" "$seeds/sndh_fuzz" "$seeds/cpu_fuzz" \
         "$seeds/st_chips_fuzz" "$seeds/dib_fuzz"

# The bytes of a generated .inc file (lines of 0x.. values) as a binary file.
inc_to_bin() {
    grep -v '^ *//' "$1" | grep -o '0x[0-9a-fA-F][0-9a-fA-F]' | sed 's/^0x//' | xxd -r -p > "$2"
}

# A register image for the CPU target: D0-D7, A0-A6 zero, A7 and USP below
# the top of RAM, SR supervisor with mask 7.
cpu_header() {
    printf '%060d' 0 | sed 's/0/\x00/g' | head -c 60
    printf '\000\007\377\360\000\007\377\000\047\000'
}

# Fixtures: SNDH files of our own and the built-in routines.
for inc in "$source_dir"/tests/player/fixtures/*.inc; do
    name=$(basename "$inc" .inc)
    inc_to_bin "$inc" "$seeds/player_fuzz/fixture-$name.sndh"
    head -c 4096 "$seeds/player_fuzz/fixture-$name.sndh" > "$seeds/sndh_fuzz/fixture-$name.sndh"
    cp "$seeds/player_fuzz/fixture-$name.sndh" "$seeds/ice_fuzz/plain-$name.bin"
    { cpu_header; cat "$seeds/player_fuzz/fixture-$name.sndh"; } > "$seeds/cpu_fuzz/fixture-$name.bin"
done
for inc in "$source_dir"/player/routines/*.inc; do
    name=$(basename "$inc" .inc)
    inc_to_bin "$inc" "$build/fuzz-routine.bin"
    { cpu_header; cat "$build/fuzz-routine.bin"; } > "$seeds/cpu_fuzz/routine-$name.bin"
done
rm -f "$build/fuzz-routine.bin"

cp "$source_dir/assets/song.fc14" "$seeds/player_fuzz/song.fc14"
tools=$build/tools
if [ -x "$tools/fcwrite/fcwrite" ]; then
    "$tools/fcwrite/fcwrite" "$source_dir/tools/fcwrite/example.fcs" "$seeds/player_fuzz/example.fc14" >/dev/null
fi
if [ -x "$tools/jcwrite/jcwrite" ]; then
    "$tools/jcwrite/jcwrite" "$source_dir/tools/jcwrite/example.jcs" "$seeds/player_fuzz/example.jam" >/dev/null
fi
if [ -x "$tools/icepack/icepack" ]; then
    for f in "$seeds/player_fuzz/song.fc14" "$seeds/player_fuzz/fixture-ym_tone.sndh"; do
        "$tools/icepack/icepack" pack "$f" "$seeds/player_fuzz/$(basename "$f").ice" >/dev/null
        cp "$seeds/player_fuzz/$(basename "$f").ice" "$seeds/ice_fuzz/"
    done
else
    echo "fuzz/seeds.sh: icepack is not built; no ICE file of our own among the seeds"
fi
cp "$seeds/player_fuzz/song.fc14" "$seeds/ice_fuzz/plain-song.fc14"
# A first byte with bit 7 set asks the ICE target for the picture step,
# which wants more than 122,888 bytes.
{
    printf '\200'
    while [ "$(wc -c < "$seeds/ice_fuzz/picture-song.bin")" -lt 130000 ]; do
        cat "$seeds/player_fuzz/song.fc14"
    done
} > "$seeds/ice_fuzz/picture-song.bin"

# The minimised corpus kept in the tree (fuzz/corpus/<target>, our own
# inputs only: fuzz/keep-corpus.sh).
for d in "$source_dir"/fuzz/corpus/*; do
    [ -d "$d" ] || continue
    target=$(basename "$d")
    [ -d "$seeds/$target" ] && cp "$d"/* "$seeds/$target/" 2>/dev/null
done

# Regression inputs: each goes back to the target it was found with.
for f in "$source_dir"/tests/player/fuzz_inputs/*.bin; do
    [ -e "$f" ] || continue
    target=$(basename "$f" | sed 's/-.*//')
    [ -d "$seeds/$target" ] && cp "$f" "$seeds/$target/"
done

if [ -d "$shared/music" ]; then
    for f in "$shared"/music/*/*; do
        [ -f "$f" ] || continue
        base=$(basename "$f")
        cp "$f" "$seeds/player_fuzz/$base"
        case "$f" in
        */sndh/*) head -c 4096 "$f" > "$seeds/sndh_fuzz/$base" ;;
        */sndh_ice/*) cp "$f" "$seeds/ice_fuzz/$base" ;;
        esac
    done
else
    echo "fuzz/seeds.sh: no $shared/music; the real music is left out of the seeds"
fi
chmod -R u+w "$seeds"
for d in "$seeds"/*; do echo "fuzz/seeds.sh: $(ls "$d" | wc -l) seeds in $d"; done
