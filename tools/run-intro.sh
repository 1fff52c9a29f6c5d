#!/bin/sh
# Starts the intro from build folder <builddir>: in an SDL window when a
# display is there, else headless, writing frames at 1 s, 5 s and 30 s and
# the 30 s of the tune it played (tune-30s.wav) into out/.
#   tools/run-intro.sh <builddir>
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(cd "${1:-build}" 2>/dev/null && pwd || echo "${1:-build}")
sdl="$build/intro/moonsweep"
headless="$build/intro/moonsweep-headless"

if [ ! -x "$sdl" ] && [ ! -x "$headless" ]; then
    echo "The intro is not built in $build: it needs the music library (audio/) as well."
    echo "Its picture side is tested without it: ctest --test-dir $build -R 'Scene|IntroSdl'"
    exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$sdl" ]; then
    echo "Starting the intro; press Escape to end it."
    exec "$sdl"
fi

out="$root/out"
mkdir -p "$out"
echo "No display: running the intro headless for 30 seconds of intro time."
cd "$out"
sound="$out/tune-30s.wav"
status=0
"$headless" --out "$out" --shot 1 --shot 5 --shot 30 --seconds 30.5 --wav "$sound" >/dev/null || status=$?
if [ "$status" != 0 ]; then
    echo "The intro ended with exit code $status: its music or display did not start."
    exit "$status"
fi
echo "Frames and the tune written to $out:"
ls -1 "$out" | sed 's/^/  /'
