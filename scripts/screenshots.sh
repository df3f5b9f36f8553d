#!/usr/bin/env bash
# Pictures of what the user sees: starts the window under Xvfb with a window
# manager (openbox), loads a generated project and writes PNGs of the main
# window at three sizes, an open popup and each dialog, the window at its
# start-up size with the German language file of the tests, then a generated
# ladder project, a row's right-click menu and its oracle chart, and Full
# Creation of a ladder of the clip the ladder project was made of.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]    (defaults: build, BUILD_DIR/screenshots)
set -euo pipefail

build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
tour="$build/tests/screenshot_tour"
[ -x "$tour" ] || { echo "screenshots: build $tour first (cmake --build $build)" >&2; exit 1; }
for tool in Xvfb openbox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Two encodings of one clip: 250 frames, key frames every 25, with sound.
encode() {
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
    -f lavfi -i "sine=frequency=$3:sample_rate=22050" -t 10 \
    -c:v msmpeg4 -vtag DIV3 -q:v "$2" -g 25 -c:a pcm_s16le "$work/$1"
}
encode low.avi 8 440
encode fast.avi 3 660
cat > "$work/project.ini" <<INI
[Movie Settings]
Low-File=$work/low.avi
Fast-File=$work/fast.avi
StartFrame0=0
EndFrame0=75
Codec0=LOW
StartFrame1=75
EndFrame1=150
Codec1=FAST
StartFrame2=150
EndFrame2=250
Codec2=LOW
[Slider]
Value=0
INI

# A ladder of three rungs of the same clip, measured by the command line
# against the clip uncompressed, and rows from each.
for q in 2 5 12; do encode "clip_q$q.avi" "$q" 440; done
ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -t 10 -c:v rawvideo \
  -pix_fmt bgr24 "$work/clip.avi"
"$build/zembrel-cli" --quiet oracle --ladder-of "$work/clip.avi" --target-psnr 30 >/dev/null
cat > "$work/ladder.ini" <<INI
[Movie Settings]
Original-File=$work/clip.avi
[Ladder]
Movie0=$work/clip_q2.avi
Movie1=$work/clip_q5.avi
Movie2=$work/clip_q12.avi
[Ladder Rows]
Start0=0
End0=75
Movie0=2
Start1=75
End1=150
Movie1=0
Start2=150
End2=250
Movie2=1
[Slider]
Value=0
INI

# A free display number.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1600x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$out"
source=$(cd "$(dirname "$0")/.." && pwd)
env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" "$tour" "$out" "$work/project.ini" \
  "$source/tests/ui/language_de.ini" "$work/ladder.ini"
ls "$out"/*.png
