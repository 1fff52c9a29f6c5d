#!/bin/sh
# The intro as a person hears it: run it on an X server of its own
# (800x600x24) with a PulseAudio server of its own whose only output is a
# null sink, record that sink's monitor, take a screenshot, press Escape.
# Passes when the intro exits 0, showed the landscape and played sound
# (enough loud samples) into the sink.
#   sound_sink_test.sh sdl  <intro executable> <work folder>
#   sound_sink_test.sh wine <moonsweep.exe>    <work folder>
# Exit code 77 (skipped) when a needed tool is missing.
set -u
mode=$1 exe=$2 work=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
tools="xvfb-run xdotool import convert pulseaudio pactl parec od awk"
[ "$mode" = wine ] && tools="$tools wine"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done
if [ -z "${INSIDE_XVFB:-}" ]; then
    INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi

run=$(mktemp -d)
pa_pid=""
rec_pid=""
app_pid=""
cleanup() {
    for p in $app_pid $rec_pid $pa_pid; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$run"
}
trap cleanup EXIT

# A private sound server: its socket, cookie and state live in $run.
export XDG_RUNTIME_DIR="$run/xdg" PULSE_RUNTIME_PATH="$run/xdg/pulse" PULSE_STATE_PATH="$run/state"
export PULSE_COOKIE="$run/cookie" PULSE_SERVER="unix:$run/xdg/pulse/native"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$run/xdg/pulse/native" \
    --load="module-null-sink sink_name=moon rate=44100 channels=2" \
    --load="module-always-sink" >"$work/pulseaudio.log" 2>&1 &
pa_pid=$!
for i in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
    echo "FAIL: the test's PulseAudio server did not start (see $work/pulseaudio.log)"
    exit 1
fi
pactl set-default-sink moon
record() {
    parec -d moon.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=50 \
        >"$run/sink.raw" 2>"$work/parec.log" &
    rec_pid=$!
}

case $mode in
sdl)
    record
    SDL_AUDIODRIVER=pulseaudio "$exe" >"$work/intro.log" 2>&1 &
    wait_seconds=5
    ;;
wine)
    # One prefix per build folder: it is made on the first run only.
    export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -d "$WINEPREFIX" ]; then
        wineboot --init >"$work/wineboot.log" 2>&1 || wine wineboot --init >>"$work/wineboot.log" 2>&1
        wineserver -w 2>/dev/null
    fi
    record
    wine "$exe" >"$work/intro.log" 2>&1 &
    wait_seconds=8
    ;;
*)
    echo "usage: $0 sdl|wine <executable> <work folder>"
    exit 2
    ;;
esac
app_pid=$!
sleep "$wait_seconds"
shot="$work/intro-$mode.png"
import -window root "$shot"
# Held as a person holds a key: a host that polls the key's state between
# frames sees it down.
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
status=124
for i in $(seq 1 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        app_pid=""
        break
    fi
    sleep 0.1
done
kill "$rec_pid" 2>/dev/null
wait "$rec_pid" 2>/dev/null
rec_pid=""
failed=0
if [ "$status" = 124 ]; then
    echo "FAIL: the intro did not end on Escape"
    failed=1
elif [ "$status" != 0 ]; then
    echo "FAIL: exit code $status after Escape"
    failed=1
fi
# The landscape fills the rows above the logo.
mean=$(convert "$shot" -crop 664x130+70+0 +repage -format "%[fx:mean>0.1]" info:)
if [ "$mean" != 1 ]; then
    echo "FAIL: no landscape on the screen ($shot)"
    failed=1
fi
# Sound: at least a second's worth of samples (88,200) in the sink are louder
# than -30 dBFS (1,000 of 32,767).
od -An -v -t d2 "$run/sink.raw" | awk '
    { for (i = 1; i <= NF; ++i) { n++; v = $i < 0 ? -$i : $i; if (v > 1000) loud++; if (v > peak) peak = v } }
    END {
        printf "sink: %d samples (%.2f s), %d loud, peak %d\n", n, n / 88200, loud, peak
        exit !(loud >= 88200)
    }' || { echo "FAIL: no sound reached the sink"; failed=1; }
exit $failed
