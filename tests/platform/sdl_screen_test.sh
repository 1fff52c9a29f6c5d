#!/bin/sh
# A person's view of the SDL intro: run it on an X server of its own
# (800x600x24), take a screenshot, check that the logo sits over the
# landscape where it belongs with black margins, press Escape, and expect
# exit code 0.
#   sdl_screen_test.sh <intro executable> <logo.bmp> <folder for the screenshot> [WxH]
# On a screen other than 800x600 (WxH) the picture is scaled to the height
# and centred: only its black side bars and the landscape are checked.
# Exit code 77 (skipped) when a needed tool is missing.
set -u
exe=$1 logo=$2 out=$3 screen=${4:-800x600}
for tool in xvfb-run xdotool import convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done
mkdir -p "$out"
if [ -z "${INSIDE_XVFB:-}" ]; then
    INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi

: "${SDL_AUDIODRIVER:=dummy}"
export SDL_AUDIODRIVER
"$exe" &
pid=$!
sleep 3
shot="$out/sdl-intro-$screen.png"
import -window root "$shot"
# The window carries the intro's title.
title_found=0
xdotool search --name '^Remake by talvenor$' >/dev/null 2>&1 && title_found=1
xdotool key Escape
status=124
for i in $(seq 1 50); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        break
    fi
    sleep 0.1
done
if [ "$status" = 124 ]; then
    kill "$pid" 2>/dev/null
    echo "FAIL: the intro did not end on Escape"
    exit 1
fi
echo "screenshot: $shot"
failed=0

if [ "$screen" != 800x600 ]; then
    w=${screen%x*} h=${screen#*x}
    # Scaled by h/600 and centred; the picture's own margins scale with it.
    left=$(( (w - h * 800 / 600) / 2 + 70 * h / 600 - 1 ))
    right=$(( w - (w - h * 800 / 600) / 2 - 66 * h / 600 + 1 ))
    for region in ${left}x${h}+0+0 $((w - right))x${h}+${right}+0; do
        max=$(convert "$shot" -crop "$region" +repage -format "%[fx:maxima]" info:)
        if [ "$max" != 0 ]; then
            echo "FAIL: side bar $region is not black ($max)"
            failed=1
        fi
    done
    mean=$(convert "$shot" -crop "$((right - left))x$((h / 5))+${left}+0" +repage -format "%[fx:mean>0.1]" info:)
    if [ "$mean" != 1 ]; then
        echo "FAIL: no landscape at the top of the scaled picture"
        failed=1
    fi
else
    # The logo's upper part (rows 0-94, above the text band) doubled at column
    # 70, row 146 of the screen, pixel for pixel.
    convert "$logo" -crop 332x95+0+0 +repage -sample 200% "$out/expected-logo.png"
    convert "$shot" -crop 664x190+70+146 +repage "$out/shown-logo.png"
    differ=$(compare -metric AE "$out/expected-logo.png" "$out/shown-logo.png" null: 2>&1)
    if [ "$differ" != 0 ]; then
        echo "FAIL: $differ logo pixels differ from the logo"
        failed=1
    fi
    # Black margins: 70 columns left, 66 right, 32 rows at the bottom.
    for region in 70x600+0+0 66x600+734+0 800x32+0+568; do
        max=$(convert "$shot" -crop "$region" +repage -format "%[fx:maxima]" info:)
        if [ "$max" != 0 ]; then
            echo "FAIL: margin $region is not black ($max)"
            failed=1
        fi
    done
    # The landscape fills the rows above and below the logo.
    for region in 664x130+70+0 664x130+70+432; do
        mean=$(convert "$shot" -crop "$region" +repage -format "%[fx:mean>0.1]" info:)
        if [ "$mean" != 1 ]; then
            echo "FAIL: no landscape in $region"
            failed=1
        fi
    done
fi
if [ "$title_found" != 1 ]; then
    echo "FAIL: no window titled \"Remake by talvenor\""
    failed=1
fi
if [ "$status" != 0 ]; then
    echo "FAIL: exit code $status after Escape"
    failed=1
fi
exit $failed
