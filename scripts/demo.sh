#!/usr/bin/env bash
# The whole job on a generated sample: an uncompressed movie whose scenes
# change between calm and fast motion is compressed with the "Low-Motion" and
# the "Fast-Motion" preset, the oracle decides per key-frame interval which of
# the two the final AVI takes, and the final AVI is written. Everything goes
# to demo-output/ in the repository.
#
# Usage: scripts/demo.sh BUILD_DIR   (make demo passes "build")
set -euo pipefail

build_dir="${1:-build}"
cli="$(realpath -m "$build_dir")/zembrel-cli"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$repo/demo-output"

if [ ! -x "$cli" ]; then
  echo "demo: $cli is missing; build it first (make build)" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "demo: ffmpeg is needed to make the sample" >&2; exit 1; }

# A fresh folder: an oracle file left from an earlier run would be reused
# for movies it does not belong to.
rm -rf "$out"
mkdir -p "$out"

original="$out/original.avi"
# The oracle value (bias in percent towards LOW). The window's default of 5
# hands nearly every interval to FAST, whose higher bitrate is closer to the
# original everywhere; 15 lets the calm scenes, where LOW comes close, go to LOW.
oracle_value="${DEMO_ORACLE_VALUE:-15}"
scene_seconds=6
size=320x240
rate=25

echo "demo: making a $((4 * scene_seconds)) s sample ($size, $rate fps, uncompressed) ..."
# Calm: a slow zoom into the Mandelbrot set, slowly turning colour gradients.
# Fast: a cellular automaton scrolling a row per frame, the game of life.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "mandelbrot=size=$size:rate=$rate" \
  -f lavfi -i "cellauto=size=$size:rate=$rate:rule=30:random_fill_ratio=0.5" \
  -f lavfi -i "gradients=size=$size:rate=$rate:speed=0.02:nb_colors=3" \
  -f lavfi -i "life=size=$size:rate=$rate:mold=10:ratio=0.3:life_color=#ffcc33:death_color=#102040" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$((4 * scene_seconds))" \
  -filter_complex "
    [0]trim=duration=$scene_seconds,setpts=PTS-STARTPTS,format=bgr24,setsar=1[calm1];
    [1]trim=duration=$scene_seconds,setpts=PTS-STARTPTS,format=bgr24,setsar=1[fast1];
    [2]trim=duration=$scene_seconds,setpts=PTS-STARTPTS,format=bgr24,setsar=1[calm2];
    [3]trim=duration=$scene_seconds,setpts=PTS-STARTPTS,format=bgr24,setsar=1[fast2];
    [calm1][fast1][calm2][fast2]concat=n=4:v=1:a=0[video]" \
  -map "[video]" -map 4:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$original"

echo "demo: zembrel-cli full --low-codec Low-Motion --fast-codec Fast-Motion" \
  "--oracle-value $oracle_value ..."
start=$(date +%s)
"$cli" full --input "$original" --low-codec Low-Motion --fast-codec Fast-Motion \
  --oracle-value "$oracle_value" --json >"$out/oracle.json"
seconds=$(($(date +%s) - start))

count() { grep -o "\"choice\":\"$1\"" "$out/oracle.json" | wc -l | tr -d ' '; }
bytes() { stat -c %s "$1"; }

final_size=$(grep -o '"final_size":"[^"]*"' "$out/oracle.json" | cut -d'"' -f4)

# "LOW 5, FAST 1" per scene, from each interval's start frame and choice.
per_scene() {
  grep -o '"start":[0-9]*,[^}]*"choice":"[a-z]*"' "$out/oracle.json" |
    sed -E 's/"start":([0-9]+),.*"choice":"([a-z]+)"/\1 \2/' |
    awk -v frames=$((scene_seconds * rate)) '
      BEGIN { split("calm (Mandelbrot zoom)|fast (cellular automaton)|calm (colour gradients)|fast (game of life)", name, "|") }
      { s = int($1 / frames) + 1; if ($2 == "low") low[s]++; else fast[s]++ }
      END { for (s = 1; s <= 4; s++) printf "    scene %d, %-26s LOW %d, FAST %d\n", s, name[s] ":", low[s], fast[s] }'
}

echo
echo "Zembrel demo ($seconds s for compression, oracle and final AVI)"
printf '  %-34s %12s bytes\n' "original (uncompressed)" "$(bytes "$original")"
printf '  %-34s %12s bytes\n' "LOW movie (Low-Motion)" "$(bytes "$out/original_low.avi")"
printf '  %-34s %12s bytes\n' "FAST movie (Fast-Motion)" "$(bytes "$out/original_fast.avi")"
printf '  %-34s %12s bytes\n' "final AVI" "$(bytes "$out/original_final.avi")"
echo "  intervals from LOW: $(count low), from FAST: $(count fast) (oracle value $oracle_value)"
per_scene
echo "  the oracle's estimate of the final size: $final_size"
echo "  files in $out"
