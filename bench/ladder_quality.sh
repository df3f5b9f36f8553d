#!/usr/bin/env bash
# The ladder's result quality: at three sizes between its smallest and its
# largest mix, the PSNR-Y over the whole movie (ffmpeg's psnr summary against
# the original as yuv420p) of the final that `auto` writes from the rungs of one
# codec, beside that codec's two-pass encode by ffmpeg at the same video bytes
# with its own key-frame placement (-g 250, scene cuts on) and with the
# ladder's key frames. The rungs and the two-pass encodes use the same encoder
# options (the encoder's defaults; no B-frames, as the rungs have none; DIV3
# and XviD on one thread, as each rung's chunk is: more threads are slices,
# 1 % more bytes; x264 on four, whose frame threads change little). For
# DIV3 also the best mix of the LOW and FAST presets at those bytes: the
# two-codec pass and the equal-slope fit of `auto` by PSNR.
#
# ladder_quality.sh BUILD ORIGINAL WORKDIR LABEL CODEC [COMPRESS OPTIONS...]
# prints one line per row: what, ours, peer, ours - peer in dB, goal;
# tab-separated. CODEC is div3, xvid or x264 (x264 rungs and two-pass with
# -tune psnr). The options go to `compress --ladder` (e.g. --keyint 5);
# LADDER_QUANTIZERS="2 3 4" takes other rungs than the codec's eight.
set -euo pipefail

cli=$1/zembrel-cli
orig=$2
work=$(cd "$3" && pwd)
label=$4
codec=$5
shift 5
stem=$(basename "${orig%.*}")
dir=$work/ladder_quality_${codec}_$stem

case $codec in
  div3)
    name=DIV3
    ladder_codec=msmpeg4:fourcc=DIV3
    quantizers=(2 3 4 5 6 8 10 12)
    encoder=(-c:v msmpeg4 -vtag DIV3 -threads 1)
    same_keys() { echo -g 100000 -sc_threshold 1000000000 -force_key_frames "$1"; }
    ;;
  xvid)
    # Xvid finds scene cuts itself and ffmpeg cannot turn that off: the
    # two-pass "with the ladder's key frames" may add a few of its own.
    name=XviD
    ladder_codec=libxvid
    quantizers=(2 3 4 5 6 8 10 12)
    encoder=(-c:v libxvid -bf 0 -threads 1)
    same_keys() { echo -g 100000 -force_key_frames "$1"; }
    ;;
  x264)
    name=x264
    ladder_codec=libx264:tune=psnr
    quantizers=(16 18 20 22 24 26 28 31)
    encoder=(-c:v libx264 -tune psnr -bf 0 -pix_fmt yuv420p -threads 4)
    same_keys() { echo -force_key_frames "$1" -forced-idr 1 -x264-params keyint=infinite:scenecut=0; }
    ;;
  *)
    echo "ladder_quality.sh: codec $codec is not div3, xvid or x264" >&2
    exit 2
    ;;
esac
if [ -n "${LADDER_QUANTIZERS:-}" ]; then
  read -r -a quantizers <<<"$LADDER_QUANTIZERS"
fi

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -threads 4 "$@"; }
video_bytes() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" |
    awk '{ s += $1 } END { printf "%d", s }'
}
# The frame numbers of a movie's key frames, comma-separated.
key_frames() {
  ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 "$1" |
    awk '$1 ~ /K/ { printf "%s%d", sep, NR - 1; sep="," }'
}
psnr_y() {
  ffmpeg -nostdin -hide_banner -threads 4 -i "$1" -i "$orig" \
    -lavfi "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p' | tail -1
}
diff_db() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.2f", a - b }'; }

# Two-pass of the original's video at BITS per second; the rest of the
# arguments go to both passes.
two_pass() {  # OUT BITS ARGS...
  local out=$1 bits=$2
  shift 2
  (cd "$dir" && ff -i "$orig" -an "${encoder[@]}" -b:v "$bits" -pass 1 -passlogfile pass "$@" -f null -)
  (cd "$dir" && ff -i "$orig" -an "${encoder[@]}" -b:v "$bits" -pass 2 -passlogfile pass "$@" "$out")
}

# The same, aimed once more with the rate scaled by how far the first run
# missed BYTES, so that both sides spend nearly the same bytes.
two_pass_at() {  # OUT BYTES BITS ARGS...
  local out=$1 bytes=$2 bits=$3 got
  shift 3
  two_pass "$out" "$bits" "$@"
  got=$(video_bytes "$out")
  bits=$(awk -v b="$bits" -v want="$bytes" -v got="$got" 'BEGIN { printf "%d", b * want / got }')
  two_pass "$out" "$bits" "$@"
}

orig=$(cd "$(dirname "$orig")" && pwd)/$(basename "$orig")
rm -rf "$dir"
mkdir -p "$dir"
list=$(IFS=,; echo "${quantizers[*]}")
"$cli" --quiet compress --input "$orig" --ladder "$ladder_codec" --quantizers "$list" \
  --out-dir "$dir" "$@" >/dev/null
movies=()
for q in "${quantizers[@]}"; do movies+=(--movie "$dir/${stem}_q$q.avi"); done
mix_bytes() {  # KBYTES: the estimated size of the mix chosen for that limit
  "$cli" --quiet oracle "${movies[@]}" --original "$orig" --metrics-file "$dir/ladder.metrics" \
    --max-size "$1" --json 2>/dev/null | sed -n 's/.*"estimated_bytes":\([0-9]*\).*/\1/p'
}
smallest=$(mix_bytes 1)
largest=$(mix_bytes 100000000)
rung="$dir/${stem}_q${quantizers[0]}.avi"
keys=$(key_frames "$rung")
key_count=$(awk -F, '{ print NF }' <<<"$keys")
force="expr:$(awk -F, '{ for (i = 1; i <= NF; i++) printf "%seq(n,%s)", (i > 1 ? "+" : ""), $i }' <<<"$keys")"
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
  -of csv=p=0 "$rung")
rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$rung")

# The LOW and FAST movies of the presets, for the DIV3 rows.
if [ "$codec" = div3 ]; then
  "$cli" --quiet compress --input "$orig" --low-codec Low-Motion --fast-codec Fast-Motion \
    --low-out "$dir/low.avi" --fast-out "$dir/fast.avi" >/dev/null
  low_bytes=$(video_bytes "$dir/low.avi")
  fast_bytes=$(video_bytes "$dir/fast.avi")
fi

row() {  # WHERE BYTES OURS WHAT PEER_BYTES PEER GOAL
  printf 'ladder final PSNR-Y dB, %s %s, %s (%s video bytes; vs %s, %s bytes)\t%s\t%s\t%s\t%s\n' \
    "$name" "$label" "$1" "$2" "$4" "$5" "$3" "$6" "$(diff_db "$3" "$6")" "$7"
}

for share in 0.25 0.5 0.75; do
  kbytes=$(awk -v a="$smallest" -v b="$largest" -v s="$share" 'BEGIN { printf "%.3f", (a + (b - a) * s) / 1000 }')
  final=$dir/final.avi
  "$cli" --quiet auto "${movies[@]}" --original "$orig" --metrics-file "$dir/ladder.metrics" \
    --max-size "$kbytes" --out "$final" >/dev/null
  ours_bytes=$(video_bytes "$final")
  ours=$(psnr_y "$final")
  bits=$(awk -v b="$ours_bytes" -v f="$frames" -v r="$rate" 'BEGIN { split(r, q, "/"); printf "%d", b * 8 * q[1] / q[2] / f }')
  # shellcheck disable=SC2046 # same_keys gives words
  two_pass_at "$dir/keys.avi" "$ours_bytes" "$bits" $(same_keys "$force")
  two_pass_at "$dir/free.avi" "$ours_bytes" "$bits" -g 250
  goal_free="-"
  goal_keys="-"
  if [ "$codec" = div3 ]; then
    goal_free=">= -0.1 dB"
    goal_keys=">= +0.2 dB"
  fi
  free_keys=$(key_frames "$dir/free.avi" | awk -F, '{ print NF }')
  got_keys=$(key_frames "$dir/keys.avi" | awk -F, '{ print NF }')
  row "$share of the way up" "$ours_bytes" "$ours" "$name two-pass, -g 250 ($free_keys key frames)" \
    "$(video_bytes "$dir/free.avi")" "$(psnr_y "$dir/free.avi")" "$goal_free"
  row "$share of the way up" "$ours_bytes" "$ours" "$name two-pass, the ladder's $key_count key frames ($got_keys)" \
    "$(video_bytes "$dir/keys.avi")" "$(psnr_y "$dir/keys.avi")" "$goal_keys"
  if [ "$codec" = div3 ]; then
    # The fit counts the movie's audio as the ladder's limit does.
    "$cli" --quiet auto --low "$dir/low.avi" --fast "$dir/fast.avi" --original "$orig" \
      --fit equal-slope --metric psnr --max-size "$kbytes" --out "$dir/mix.avi" >/dev/null 2>&1 || true
    mix_bytes=$(video_bytes "$dir/mix.avi")
    mix=$(psnr_y "$dir/mix.avi")
    # Outside the sizes the two movies span the mix cannot spend the same bytes.
    goal_mix="-"
    if awk -v a="$mix_bytes" -v b="$ours_bytes" 'BEGIN { exit !(a > b * 1.01 || a < b * 0.99) }'; then
      goal_mix="- (not the same bytes: the mix spans $low_bytes-$fast_bytes)"
    fi
    row "$share of the way up" "$ours_bytes" "$ours" "best LOW/FAST mix of the presets" "$mix_bytes" "$mix" "$goal_mix"
    rm -f "$dir/mix.avi"
  fi
done
# The presets' mix spends its own range of bytes: beside it also the ladder
# at the middle of that range, where both can spend the same bytes.
if [ "$codec" = div3 ]; then
  kbytes=$(awk -v a="$(stat -c %s "$dir/low.avi")" -v b="$(stat -c %s "$dir/fast.avi")" \
    'BEGIN { printf "%.3f", (a + b) / 2000 }')
  "$cli" --quiet auto "${movies[@]}" --original "$orig" --metrics-file "$dir/ladder.metrics" \
    --max-size "$kbytes" --out "$dir/final.avi" >/dev/null
  "$cli" --quiet auto --low "$dir/low.avi" --fast "$dir/fast.avi" --original "$orig" \
    --fit equal-slope --metric psnr --max-size "$kbytes" --out "$dir/mix.avi" >/dev/null 2>&1 || true
  ours_bytes=$(video_bytes "$dir/final.avi")
  mix_bytes=$(video_bytes "$dir/mix.avi")
  goal_mix="-"
  if awk -v a="$mix_bytes" -v b="$ours_bytes" 'BEGIN { exit !(a > b * 1.01 || a < b * 0.99) }'; then
    goal_mix="- (not the same bytes: the ladder spans $smallest-$largest with audio)"
  fi
  row "at the middle of the LOW/FAST mix's sizes" "$ours_bytes" "$(psnr_y "$dir/final.avi")" \
    "best LOW/FAST mix of the presets" "$mix_bytes" "$(psnr_y "$dir/mix.avi")" "$goal_mix"
fi
rm -rf "$dir"
