#!/usr/bin/env bash
# The ladder's result quality: at three sizes between its smallest and its
# largest mix, the PSNR-Y over the whole movie (ffmpeg's psnr summary against
# the original as yuv420p) of the final that `auto` writes from 8 DIV3 rungs,
# beside ffmpeg's DIV3 two-pass at the same video bytes with its own key-frame
# placement (-g 250, scene cuts on) and with the ladder's key frames. The
# rungs and the two-pass encodes use the encoder's default motion estimation.
#
# ladder_quality.sh BUILD ORIGINAL WORKDIR LABEL [COMPRESS OPTIONS...] prints
# one line per row: what, ours, peer, ours - peer in dB, goal; tab-separated.
# The options go to `compress --ladder` (e.g. --key-offset 1).
set -euo pipefail

cli=$1/zembrel-cli
orig=$2
dir=$3/ladder_quality
label=$4
shift 4
quantizers=(2 3 4 5 6 8 10 12)

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video_bytes() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" |
    awk '{ s += $1 } END { printf "%d", s }'
}
psnr_y() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$orig" \
    -lavfi "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p' | tail -1
}
# Two-pass DIV3 of the original's video at BITS per second; the rest of the
# arguments go to both passes.
two_pass() {  # OUT BITS ARGS...
  local out=$1 bits=$2
  shift 2
  ff -i "$orig" -an -c:v msmpeg4 -vtag DIV3 -b:v "$bits" -pass 1 -passlogfile "$dir/pass" "$@" -f null -
  ff -i "$orig" -an -c:v msmpeg4 -vtag DIV3 -b:v "$bits" -pass 2 -passlogfile "$dir/pass" "$@" "$out"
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

rm -rf "$dir"
mkdir -p "$dir"
list=$(IFS=,; echo "${quantizers[*]}")
"$cli" --quiet compress --input "$orig" --ladder msmpeg4:fourcc=DIV3 --quantizers "$list" \
  --out-dir "$dir" "$@" >/dev/null
stem=$(basename "${orig%.*}")
movies=()
for q in "${quantizers[@]}"; do movies+=(--movie "$dir/${stem}_q$q.avi"); done
mix_bytes() {  # KBYTES: the estimated size of the mix chosen for that limit
  "$cli" --quiet oracle "${movies[@]}" --original "$orig" --metrics-file "$dir/ladder.metrics" \
    --max-size "$1" --json 2>/dev/null | sed -n 's/.*"estimated_bytes":\([0-9]*\).*/\1/p'
}
smallest=$(mix_bytes 1)
largest=$(mix_bytes 100000000)
rung="$dir/${stem}_q${quantizers[0]}.avi"
keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 "$rung" |
  awk -F, '$2 ~ /K/ { printf "%s%s", sep, $1; sep="," }')
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
  -of csv=p=0 "$rung")
rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$rung")
for share in 0.25 0.5 0.75; do
  kbytes=$(awk -v a="$smallest" -v b="$largest" -v s="$share" 'BEGIN { printf "%.3f", (a + (b - a) * s) / 1000 }')
  final=$dir/final.avi
  "$cli" --quiet auto "${movies[@]}" --original "$orig" --metrics-file "$dir/ladder.metrics" \
    --max-size "$kbytes" --out "$final" >/dev/null
  ours_bytes=$(video_bytes "$final")
  ours=$(psnr_y "$final")
  bits=$(awk -v b="$ours_bytes" -v f="$frames" -v r="$rate" 'BEGIN { split(r, q, "/"); printf "%d", b * 8 * q[1] / q[2] / f }')
  two_pass_at "$dir/free.avi" "$ours_bytes" "$bits" -g 250
  two_pass_at "$dir/keys.avi" "$ours_bytes" "$bits" -g 100000 -sc_threshold 1000000000 \
    -force_key_frames "$keys"
  for peer in free keys; do
    peer_bytes=$(video_bytes "$dir/$peer.avi")
    peer_psnr=$(psnr_y "$dir/$peer.avi")
    what="DIV3 two-pass, -g 250"
    goal=">= -0.1 dB"
    if [ "$peer" = keys ]; then
      what="DIV3 two-pass, the ladder's key frames"
      goal=">= +0.2 dB"
    fi
    diff=$(awk -v a="$ours" -v b="$peer_psnr" 'BEGIN { printf "%+.2f", a - b }')
    printf 'ladder final PSNR-Y dB, %s, %s of the way up (%s video bytes; vs %s, %s bytes)\t%s\t%s\t%s\t%s\n' \
      "$label" "$share" "$ours_bytes" "$what" "$peer_bytes" "$ours" "$peer_psnr" "$diff" "$goal"
  done
done
rm -rf "$dir"
