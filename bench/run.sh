#!/usr/bin/env bash
# `make bench`: each of our operations timed beside its peer in the same run,
# printed as one table and written to docs/PERFORMANCE.md.
#
# BENCH_SCALE=1 (default) uses the sizes the goals name (tens of GB of scratch
# space, tens of minutes); BENCH_SCALE=0.1 gives a quick look at a tenth of it.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${BENCH_SCALE:-1}
work=${BENCH_DIR:-$build/bench-work}
cli=$build/zembrel-cli
media=$build/bench/media_bench
project_bench=$build/bench/project_bench
mkdir -p "$work"
rows=()

n() { awk -v s="$scale" -v v="$1" 'BEGIN { r = int(v * s); if (r < 1) r = 1; print r }'; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
# Runs a command quietly and prints its wall time in seconds.
timed() {
  local t0
  t0=$(now)
  "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
  elapsed "$t0"
}
# The best of three runs, each after the disk has caught up with earlier writes:
# copying gigabytes depends on what the kernel is still flushing.
best_of3() {
  local best="" t
  for _ in 1 2 3; do
    sync
    t=$(timed "$@")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}
# Drops the files' cached pages (fadvise, no root needed) and reads them once.
recache() {
  local f
  for f in "$@"; do
    dd if="$f" iflag=nocache count=0 status=none
    cat "$f" >/dev/null
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
row() { rows+=("| $1 | $2 | $3 | $4 | $5 |"); printf '%-58s ours %-10s peer %-10s ratio %-6s goal %s\n' "$1" "$2" "$3" "$4" "$5"; }
quality=() quality_notes=()
quality_row() { quality+=("| $1 | $2 | $3 | $4 | $5 |"); printf '%-58s ours %-10s peer %-10s dB %-6s goal %s\n' "$1" "$2" "$3" "$4" "$5"; }
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
drop_output() { rm -f "$@"; sync; }
# Bytes in use on the file system holding $1.
disk_used() { stat -f -c '%b %f %S' "$1" | awk '{ printf "%.0f", ($1 - $2) * $3 }'; }
# Runs a command in the background and prints the most bytes the file system
# holding $1 had in use beyond what it held before, sampled every 10 ms and
# once more at the end.
peak_disk() {
  local dir=$1 base peak used pid
  shift
  sync
  base=$(disk_used "$dir")
  peak=$base
  "$@" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    used=$(disk_used "$dir")
    [ "$used" -gt "$peak" ] && peak=$used
    sleep 0.01
  done
  wait "$pid" || { echo "bench: failed: $*" >&2; exit 1; }
  used=$(disk_used "$dir")
  [ "$used" -gt "$peak" ] && peak=$used
  echo $((peak - base))
}

echo "bench: scale $scale, scratch $work"

# --- Workloads -------------------------------------------------------------
orig=$work/orig_720x576.avi
low=$work/orig_720x576_low.avi
fast=$work/orig_720x576_fast.avi
frames=$(n 1500)
if [ ! -f "$orig" ]; then
  echo "bench: making the 720x576 original ($frames frames)"
  ff -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -frames:v "$frames" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -shortest "$orig"
  ff -i "$orig" -c:v msmpeg4 -vtag DIV3 -q:v 6 -g 250 -c:a copy "$low"
  ff -i "$orig" -c:v msmpeg4 -vtag DIV3 -q:v 3 -g 250 -c:a copy "$fast"
fi

# --- Opening a large uncompressed OpenDML file -------------------------------
big=$work/big_opendml.avi
if [ ! -f "$big" ]; then
  echo "bench: making the 4 GB OpenDML original"
  ff -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v "$(n 3300)" -c:v rawvideo -pix_fmt bgr24 "$big"
fi
cat_time=$(best_of3 cat "$big")
out=$("$media" open "$big")
open_time=$(awk '{print $2}' <<<"$out")
per_sample=$(sed -n 's/.*index_bytes_per_sample=\([0-9.]*\).*/\1/p' <<<"$out")
row "open $(du -h "$big" | cut -f1) OpenDML original (vs cat)" "$open_time" "$cat_time" "$(ratio "$open_time" "$cat_time")" "< 0.02"
row "index bytes per sample" "$per_sample" "32" "$(ratio "$per_sample" 32)" "<= 1"

# --- Pasting a whole movie into a new file ----------------------------------
copy_out=$work/copy.avi
cp_time=$(best_of3 cp "$orig" "$work/cp.avi"); drop_output "$work/cp.avi"
copy_time=""
for _ in 1 2 3; do
  sync
  out=$("$media" copy "$orig" "$copy_out")
  t=$(awk '{print $2}' <<<"$out")
  copy_time=$(awk -v a="$copy_time" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
peak=$(sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$out")
drop_output "$copy_out"
row "paste whole movie, video then audio (vs cp)" "$copy_time" "$cp_time" "$(ratio "$copy_time" "$cp_time")" "<= 1.3"
row "paste peak memory KiB" "$peak" "-" "-" "independent of length"

# --- Decoding -----------------------------------------------------------------
ff_decode=$(best_of3 ffmpeg -nostdin -threads 1 -i "$low" -pix_fmt bgr24 -f null -)
our_decode=""
for _ in 1 2 3; do
  t=$("$media" decode "$low" | awk '{print $2}')
  our_decode=$(awk -v a="$our_decode" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
row "decode 720x576 DIV3 to BGR24 (vs ffmpeg -threads 1)" "$our_decode" "$ff_decode" "$(ratio "$our_decode" "$ff_decode")" "<= 1.11 (>= 0.9x fps)"
out=$("$media" stepback "$low")
back=$(awk '{print $2}' <<<"$out")
interval=$(sed -n 's/.*interval_decode=\([0-9.]*\).*/\1/p' <<<"$out")
row "step back at the end of a 250-frame interval (vs decoding it)" "$back" "$interval" "$(ratio "$back" "$interval")" "<= 1"

# A key frame whose first frames are B-frames of the interval before: the jump
# decodes from the key frame before, converting only the picture asked for.
bframes=$work/orig_720x576_bframes.avi
[ -f "$bframes" ] || ff -i "$orig" -an -c:v mpeg4 -vtag XVID -bf 2 -g 250 -sc_threshold 1000000000 -q:v 4 "$bframes"
jump="" jump_interval=""
for _ in 1 2 3; do
  out=$("$media" jump "$bframes")
  t=$(awk '{print $2}' <<<"$out")
  i=$(sed -n 's/.*interval_decode=\([0-9.]*\).*/\1/p' <<<"$out")
  jump=$(awk -v a="$jump" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  jump_interval=$(awk -v a="$jump_interval" -v b="$i" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
row "jump to a key frame, MPEG-4 with B-frames (vs decoding its interval)" "$jump" "$jump_interval" "$(ratio "$jump" "$jump_interval")" "<= 1"

if [ -x "$cli" ]; then
  cores=$(nproc)
  thread_counts=(2 4 "$cores")
  # Measuring runs at 2, 4 and all threads; the goals hold with all of them on
  # 8 or more cores.
  oracle_rows() {  # LABEL LOW FAST ORIGINAL SLOWEST PSNR TIMER
    local label=$1 l=$2 f=$3 o=$4 slowest=$5 psnr=$6 timer=$7 t m goal
    local file=$work/bench_oracle.dat
    for t in "${thread_counts[@]}"; do
      m=$($timer sh -c "rm -f '$file' && '$cli' --quiet oracle --low '$l' --fast '$f' --original '$o' --oracle-file '$file' --threads $t")
      goal="scaling"; [ "$t" = "$cores" ] && goal="<= 0.3 (8+ cores)"
      row "oracle measuring run, $label, $t threads (vs slowest single decode, 1 thread)" "$m" "$slowest" "$(ratio "$m" "$slowest")" "$goal"
    done
    goal="<= 0.05 (8+ cores)"
    row "oracle measuring run, $label, $cores threads (vs ffmpeg PSNR of LOW and FAST)" "$m" "$psnr" "$(ratio "$m" "$psnr")" "$goal"
  }
  slowest_decode() {  # TIMER MOVIE...
    local timer=$1 slowest=0 t m
    shift
    for m in "$@"; do
      t=$($timer ffmpeg -nostdin -threads 1 -i "$m" -pix_fmt bgr24 -f null -)
      slowest=$(awk -v a="$slowest" -v b="$t" 'BEGIN { print (b > a) ? b : a }')
    done
    echo "$slowest"
  }
  psnr_graph() {  # TIMER ORIGINAL LOW FAST
    $1 ffmpeg -nostdin -i "$2" -i "$3" -i "$4" -lavfi \
      "[0:v]split[o1][o2];[1:v][o1]psnr[l];[2:v][o2]psnr[f]" -map "[l]" -f null - -map "[f]" -f null -
  }
  # The two-codec pass at a fixed quantiser beside two ffmpeg runs with the same
  # settings, one after the other.
  compress_rows() {  # LABEL ORIGINAL TWO_FFMPEG ONE_FFMPEG TIMER
    local label=$1 o=$2 two=$3 one=$4 timer=$5 t ours goal
    for t in "${thread_counts[@]}"; do
      ours=$($timer "$cli" --quiet compress --input "$o" --low-codec "$spec_low" --fast-codec "$spec_fast" \
        --low-out "$work/z_low.avi" --fast-out "$work/z_fast.avi" --threads "$t")
      drop_output "$work"/z_*.avi
      goal="scaling"; [ "$t" = "$cores" ] && goal="<= 0.2 (8+ cores)"
      row "compress into LOW and FAST, $label, $t threads (vs two ffmpeg runs)" "$ours" "$two" "$(ratio "$ours" "$two")" "$goal"
    done
    row "compress into LOW and FAST, $label, $cores threads (vs one ffmpeg, two outputs)" "$ours" "$one" "$(ratio "$ours" "$one")" "<= 1"
  }
  # Eight constant-quantizer DIV3 rungs of an original with the same key
  # frames (every 250 frames, no scene cuts), named as a ladder names them.
  ladder_quantizers=(2 3 4 5 6 8 10 12)
  # Encoded side by side, each under a name of its own until it is whole.
  make_rungs() {  # ORIGINAL
    local o=$1 stem=${1%.*} q pid pids=()
    for q in "${ladder_quantizers[@]}"; do
      [ -f "${stem}_q$q.avi" ] && continue
      (ff -i "$o" -c:v msmpeg4 -vtag DIV3 -q:v "$q" -g 250 -sc_threshold 1000000000 -c:a copy \
        "${stem}_q$q.part.avi" && mv "${stem}_q$q.part.avi" "${stem}_q$q.avi") &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do
      wait "$pid" || { echo "bench: failed: the rungs of $o" >&2; exit 1; }
    done
  }
  # The limit of measuring a ladder: every movie decoded once by ffmpeg on
  # one thread, the sum shared among the cores. The decodes' CPU seconds are
  # summed into $work/ladder_ffcpu_sum.
  ladder_limit() {  # TIMER ORIGINAL
    local timer=$1 stem=${2%.*} sum=0 cpu=0 t m
    for m in "$2" "${stem}"_q*.avi; do
      t=$($timer /usr/bin/time -f '%U %S' -o "$work/ladder_ffcpu" ffmpeg -nostdin -threads 1 -i "$m" -f null -)
      sum=$(awk -v a="$sum" -v b="$t" 'BEGIN { print a + b }')
      cpu=$(tail -1 "$work/ladder_ffcpu" | awk -v a="$cpu" '{ printf "%.3f", a + $1 + $2 }')
    done
    echo "$cpu" >"$work/ladder_ffcpu_sum"
    awk -v s="$sum" -v c="$cores" 'BEGIN { printf "%.3f", s / c }'
  }
  # CPU seconds of one measuring run (user + system), which other load on the
  # machine changes less than the wall clock.
  ladder_measure_cpu() {  # ORIGINAL THREADS
    local file=$work/bench_ladder.metrics
    rm -f "$file"
    /usr/bin/time -f '%U %S' -o "$work/ladder_cpu" "$cli" --quiet oracle --ladder-of "$1" \
      --max-size 1 --metrics-file "$file" --threads "$2" >/dev/null 2>&1
    tail -1 "$work/ladder_cpu" | awk '{ printf "%.3f", $1 + $2 }'
  }
  ladder_measure_rows() {  # LABEL ORIGINAL TIMER
    local label=$1 o=$2 timer=$3 limit ours ffcpu cpu t file=$work/bench_ladder.metrics
    make_rungs "$o"
    limit=$(ladder_limit "$timer" "$o")
    ffcpu=$(cat "$work/ladder_ffcpu_sum")
    ours=$($timer sh -c "rm -f '$file' && '$cli' --quiet oracle --ladder-of '$o' --max-size 1 --metrics-file '$file'")
    row "ladder measuring run, 8 rungs and the original, $label, $cores threads (vs 1-thread ffmpeg decodes / cores)" "$ours" "$limit" "$(ratio "$ours" "$limit")" "<= 1.3"
    for t in 1 "$cores"; do
      cpu=$(ladder_measure_cpu "$o" "$t")
      row "ladder measuring CPU seconds, $label, --threads $t (vs the 9 ffmpeg decodes' CPU seconds)" "$cpu" "$ffcpu" "$(ratio "$cpu" "$ffcpu")" "-"
    done
  }
  spec_low="msmpeg4:fourcc=DIV3:quality=6"
  spec_fast="msmpeg4:fourcc=DIV4:quality=3"
  # The ladder compression of 8 DIV3 rungs on every core beside its limit: the
  # 8 single-thread ffmpeg encodes at the same quantizers with the same key
  # frames (forced at the rungs' key frames, none of ffmpeg's own), summed
  # and divided by the cores.
  ladder_quantizers=(2 3 4 5 6 8 10 12)
  ladder_compress_rows() {  # LABEL ORIGINAL TIMER
    local label=$1 o=$2 timer=$3 ours peak cpu keys q sum=0 ffcpu=0 t limit
    local dir=$work/ladder
    rm -rf "$dir"; mkdir -p "$dir"
    local list
    list=$(IFS=,; echo "${ladder_quantizers[*]}")
    ours=$($timer "$cli" --quiet compress --input "$o" --ladder msmpeg4:fourcc=DIV3 \
      --quantizers "$list" --out-dir "$dir" --threads "$cores")
    /usr/bin/time -f '%M %U %S' -o "$work/ladder_peak" "$cli" --quiet compress --input "$o" \
      --ladder msmpeg4:fourcc=DIV3 --quantizers "$list" --out-dir "$dir" --threads "$cores" >/dev/null 2>&1
    peak=$(tail -1 "$work/ladder_peak" | awk '{ print $1 }')
    cpu=$(tail -1 "$work/ladder_peak" | awk '{ printf "%.3f", $2 + $3 }')
    local first
    first=$(ls "$dir"/*.avi | head -1)
    keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 "$first" |
      awk -F, '$2 ~ /K/ { printf "%s%s", sep, $1; sep="," }')
    for q in "${ladder_quantizers[@]}"; do
      t=$($timer /usr/bin/time -f '%U %S' -o "$work/ladder_ffcpu" ffmpeg -nostdin -y -loglevel error \
        -threads 1 -i "$o" -c:v msmpeg4 -vtag DIV3 -q:v "$q" -g 600 -sc_threshold 1000000000 \
        -force_key_frames "$keys" -c:a copy "$dir/ff_q$q.avi")
      sum=$(awk -v a="$sum" -v b="$t" 'BEGIN { print a + b }')
      ffcpu=$(tail -1 "$work/ladder_ffcpu" | awk -v a="$ffcpu" '{ printf "%.3f", a + $1 + $2 }')
    done
    limit=$(awk -v a="$sum" -v c="$cores" 'BEGIN { printf "%.3f", a / c }')
    # The same 8 encodes side by side: what the cores the machine gives now do.
    local side
    side=$($timer sh -c "for q in ${ladder_quantizers[*]}; do ffmpeg -nostdin -y -loglevel error \
      -threads 1 -i '$o' -c:v msmpeg4 -vtag DIV3 -q:v \$q -g 600 -sc_threshold 1000000000 \
      -force_key_frames '$keys' -c:a copy '$dir'/side_q\$q.avi & done; wait")
    rm -rf "$dir"
    row "ladder compression, 8 DIV3 rungs, $label, $cores threads (vs 8 ffmpeg -threads 1 / cores)" "$ours" "$limit" "$(ratio "$ours" "$limit")" "<= 1.2"
    row "ladder compression, $label, $cores threads (vs the 8 ffmpeg encodes side by side)" "$ours" "$side" "$(ratio "$ours" "$side")" "<= 1"
    # CPU seconds, which other load on the machine does not change much.
    row "ladder compression CPU seconds, $label (vs the 8 ffmpeg runs' CPU seconds)" "$cpu" "$ffcpu" "$(ratio "$cpu" "$ffcpu")" "-"
    row "ladder compression peak memory KiB, $label" "$peak" "-" "-" "bounded by threads"
  }

  # --- An original in MP4 -------------------------------------------------------
  # 20 s of 720p H.264 with B-frames and AAC, as a phone makes it, beside an
  # FFV1 AVI of the same pictures.
  phone=$work/phone_720p.mp4
  phone_avi=$work/phone_720p_ffv1.avi
  if [ ! -f "$phone" ]; then
    echo "bench: making the 720p H.264 original ($(n 600) frames)"
    ff -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
      -frames:v "$(n 600)" -c:v libx264 -preset fast -bf 3 -g 60 -pix_fmt yuv420p -c:a aac -ac 2 -shortest "$phone"
    ff -i "$phone" -vsync passthrough -c:v ffv1 -c:a pcm_s16le "$phone_avi"
  fi
  ff_phone=$(best_of3 ffmpeg -nostdin -threads 1 -i "$phone" -f null -)
  ff_phone_avi=$(best_of3 ffmpeg -nostdin -threads 1 -i "$phone_avi" -f null -)
  ours_phone=""
  for _ in 1 2 3; do
    t=$("$media" original "$phone" | awk '{print $2}')
    ours_phone=$(awk -v a="$ours_phone" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  row "open and decode a 720p H.264 MP4 original to BGR24 (vs ffmpeg -threads 1 -f null)" "$ours_phone" "$ff_phone" "$(ratio "$ours_phone" "$ff_phone")" "<= 1.1"
  full_run() {  # ORIGINAL THREADS: its LOW, FAST, oracle file and final beside it, made afresh
    rm -f "${1%.*}"_low* "${1%.*}"_fast.avi "${1%.*}"_final.avi
    "$cli" --quiet full --input "$1" --low-codec "$spec_low" --fast-codec "$spec_fast" --threads "$2" >/dev/null
  }
  # One thread: the peer is the run from the AVI with the decode of the MP4 in
  # place of the AVI's. All threads: the run from the AVI itself.
  for t in 1 "$cores"; do
    full_mp4=$(best_of3 full_run "$phone" "$t")
    full_avi=$(best_of3 full_run "$phone_avi" "$t")
    if [ "$t" = 1 ]; then
      peer=$(awk -v a="$full_avi" -v b="$ff_phone" -v c="$ff_phone_avi" 'BEGIN { printf "%.3f", a + b - c }')
      row "full from the 720p MP4, 1 thread (vs from its FFV1 AVI + the decodes' difference)" "$full_mp4" "$peer" "$(ratio "$full_mp4" "$peer")" "<= 1.3"
    else
      row "full from the 720p MP4, $t threads (vs from its FFV1 AVI)" "$full_mp4" "$full_avi" "$(ratio "$full_mp4" "$full_avi")" "<= 1.3"
    fi
  done
  for o in "$phone" "$phone_avi"; do drop_output "${o%.*}"_low* "${o%.*}"_fast.avi "${o%.*}"_final.avi; done

  # --- Oracle -------------------------------------------------------------------
  slowest=$(slowest_decode best_of3 "$orig" "$low" "$fast")
  psnr=$(psnr_graph best_of3 "$orig" "$low" "$fast")
  oracle_rows "720x576 1500 frames" "$low" "$fast" "$orig" "$slowest" "$psnr" best_of3
  oracle_file=$work/bench_oracle.dat
  rm -f "$oracle_file"
  "$cli" --quiet oracle --low "$low" --fast "$fast" --original "$orig" --oracle-file "$oracle_file" >/dev/null
  reuse=$(best_of3 "$cli" --quiet oracle --low "$low" --fast "$fast" --original "$orig" --oracle-file "$oracle_file")
  row "oracle run with the oracle file (whole command)" "$reuse" "0.1" "$(ratio "$reuse" 0.1)" "< 1"

  # --- Oracle metrics and fits ------------------------------------------------
  # The measuring run with PSNR and SSIM against the same run measuring the
  # sums of absolute differences alone, taking turns; the fits on 10 000
  # random intervals.
  out=$("$build/bench/metrics_bench" measure "$low" "$fast" "$orig")
  sad_only=$(sed -n 's/.*sad_only=\([0-9.]*\).*/\1/p' <<<"$out")
  with_metrics=$(sed -n 's/.*with_metrics=\([0-9.]*\).*/\1/p' <<<"$out")
  row "oracle measuring with PSNR and SSIM (vs the sums of absolute differences alone)" "$with_metrics" "$sad_only" "$(ratio "$with_metrics" "$sad_only")" "<= 1.5"
  out=$("$build/bench/metrics_bench" fits 10000)
  size_fit=$(sed -n 's/.*size_fit=\([0-9.]*\).*/\1/p' <<<"$out")
  target_fit=$(sed -n 's/.*target=\([0-9.]*\).*/\1/p' <<<"$out")
  row "equal-slope size fit, 10 000 intervals" "$size_fit" "0.1" "$(ratio "$size_fit" 0.1)" "< 1"
  row "quality target, 10 000 intervals" "$target_fit" "0.1" "$(ratio "$target_fit" 0.1)" "< 1"

  # --- Two-codec compression --------------------------------------------------
  two=$(best_of3 sh -c "ffmpeg -nostdin -y -loglevel error -i '$orig' -c:v msmpeg4 -q:v 6 -g 25 -c:a copy '$work/ff_low.avi' && ffmpeg -nostdin -y -loglevel error -i '$orig' -c:v msmpeg4 -q:v 3 -g 25 -c:a copy '$work/ff_fast.avi'")
  one=$(best_of3 ffmpeg -nostdin -y -loglevel error -i "$orig" -c:v msmpeg4 -q:v 6 -g 25 -c:a copy "$work/ff_low.avi" -c:v msmpeg4 -q:v 3 -g 25 -c:a copy "$work/ff_fast.avi")
  drop_output "$work"/ff_*.avi
  compress_rows "720x576 1500 frames" "$orig" "$two" "$one" best_of3
  ladder_compress_rows "720x576 1500 frames" "$orig" timed

  # --- Measuring and choosing among a ladder's rungs ----------------------------
  ladder_measure_rows "720x576 1500 frames" "$orig" best_of3
  out=$("$build/bench/ladder_bench" choose 10000 8)
  ladder_size=$(sed -n 's/.*size=\([0-9.]*\).*/\1/p' <<<"$out")
  ladder_target=$(sed -n 's/.*target=\([0-9.]*\).*/\1/p' <<<"$out")
  row "ladder choice for a size limit, 10 000 intervals, 8 movies" "$ladder_size" "0.1" "$(ratio "$ladder_size" 0.1)" "< 1"
  row "ladder choice for a PSNR target, 10 000 intervals, 8 movies" "$ladder_target" "0.1" "$(ratio "$ladder_target" 0.1)" "< 1"

  # --- The ladder's result quality beside ffmpeg's two-pass at equal bytes ---
  # DIV3, XviD and x264 ladders on the bench's original and on the sample
  # movies of real footage, in a table of their own.
  quality_rows() {  # ORIGINAL LABEL
    local codec what ours peer diff goal
    for codec in div3 xvid x264; do
      while IFS=$'\t' read -r what ours peer diff goal; do
        quality_row "$what" "$ours" "$peer" "$diff" "$goal"
      done < <("$root/bench/ladder_quality.sh" "$build" "$1" "$work" "$2" "$codec")
    done
  }
  quality_rows "$orig" "720x576 $frames frames"
  mapfile -t samples < <("$root/scripts/bench_samples.sh" "$work/samples")
  for sample in "${samples[@]}"; do
    IFS=$'\t' read -r name file what <<<"$sample"
    quality_notes+=("- $name: $what")
    quality_rows "$file" "$name"
  done

  # --- The same on 30 minutes -------------------------------------------------
  # 45000 frames of 720x576; the original is Motion JPEG (every frame a key
  # frame), since 30 uncompressed minutes would take 56 GB. One run each.
  long_orig=$work/long30_orig.avi
  long30_low=$work/long30_low.avi
  long30_fast=$work/long30_fast.avi
  long30_frames=$(n 45000)
  if [ ! -f "$long30_fast" ]; then
    echo "bench: making the 30-minute workload ($long30_frames frames)"
    ff -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
      -frames:v "$long30_frames" -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le -shortest "$long_orig"
    ff -i "$long_orig" -c:v msmpeg4 -vtag DIV3 -q:v 6 -g 250 -c:a copy "$long30_low"
    ff -i "$long_orig" -c:v msmpeg4 -vtag DIV3 -q:v 3 -g 250 -c:a copy "$long30_fast"
  fi
  slowest=$(slowest_decode timed "$long_orig" "$long30_low" "$long30_fast")
  psnr=$(psnr_graph timed "$long_orig" "$long30_low" "$long30_fast")
  oracle_rows "30 minutes" "$long30_low" "$long30_fast" "$long_orig" "$slowest" "$psnr" timed
  # MPEG-4 with B-frames in open GOPs (those after a key frame show before it),
  # from the first 6000 frames of the 30-minute original: spans start where the
  # VOP headers say decoding must start, the key frame before.
  bf_low=$work/bframes_6000_low.avi
  bf_fast=$work/bframes_6000_fast.avi
  bf_frames=$(n 6000)
  if [ ! -f "$bf_fast" ]; then
    for q in 8 3; do
      out=$bf_low; [ "$q" = 3 ] && out=$bf_fast
      ff -i "$long_orig" -frames:v "$bf_frames" -an -c:v mpeg4 -vtag XVID -bf 2 -g 250 \
        -sc_threshold 1000000000 -q:v "$q" "$out"
    done
  fi
  bf_file=$work/bench_oracle_bframes.dat
  bf_run() { timed sh -c "rm -f '$bf_file' && '$cli' --quiet oracle --low '$bf_low' --fast '$bf_fast' --original '$long_orig' --oracle-file '$bf_file' --threads $1"; }
  bf_one=$(bf_run 1)
  bf_all=$(bf_run "$cores")
  row "oracle measuring run, MPEG-4 with B-frames, $bf_frames frames, $cores threads (vs 1 thread)" "$bf_all" "$bf_one" "$(ratio "$bf_all" "$bf_one")" "scaling"
  two=$(timed sh -c "ffmpeg -nostdin -y -loglevel error -i '$long_orig' -c:v msmpeg4 -q:v 6 -g 25 -c:a copy '$work/ff_low.avi' && ffmpeg -nostdin -y -loglevel error -i '$long_orig' -c:v msmpeg4 -q:v 3 -g 25 -c:a copy '$work/ff_fast.avi'")
  one=$(timed ffmpeg -nostdin -y -loglevel error -i "$long_orig" -c:v msmpeg4 -q:v 6 -g 25 -c:a copy "$work/ff_low.avi" -c:v msmpeg4 -q:v 3 -g 25 -c:a copy "$work/ff_fast.avi")
  drop_output "$work"/ff_*.avi
  compress_rows "30 minutes" "$long_orig" "$two" "$one" timed
  ladder_compress_rows "30 minutes" "$long_orig" timed
  ladder_measure_rows "30 minutes" "$long_orig" timed

  # Peak disk use of compress on a file system of its own (a tmpfs, where
  # root may mount one), against the size of the two movies it leaves.
  disk=$work/disk
  mkdir -p "$disk"
  if mountpoint -q "$disk" || mount -t tmpfs -o size=8g tmpfs "$disk" 2>/dev/null; then
    peak=$(peak_disk "$disk" "$cli" --quiet compress --input "$orig" --low-codec "$spec_low" \
      --fast-codec "$spec_fast" --low-out "$disk/z_low.avi" --fast-out "$disk/z_fast.avi")
    outputs=$(( $(stat -c %s "$disk/z_low.avi") + $(stat -c %s "$disk/z_fast.avi") ))
    rm -f "$disk"/z_*.avi
    umount "$disk" 2>/dev/null || true
    row "compress peak disk bytes (vs its outputs' size)" "$peak" "$outputs" "$(ratio "$peak" "$outputs")" "<= outputs + 8 MB"
  else
    echo "bench: no tmpfs to measure the peak disk use of compress on (needs root)" >&2
  fi

  # --- Merge ------------------------------------------------------------------
  parts=()
  per_part=$(n 560)  # 560 frames of 720x576 BGR24 are about 700 MB
  for i in 1 2 3 4; do
    p=$work/part$i.avi
    [ -f "$p" ] || ff -i "$orig" -frames:v "$per_part" -c copy "$p"
    parts+=("$p")
  done
  cp_all=$(best_of3 sh -c "cat ${parts[*]} > '$work/cp_all.bin'"); drop_output "$work/cp_all.bin"
  merge=$(best_of3 "$cli" --quiet merge --out "$work/merged.avi" "${parts[@]}")
  drop_output "$work/merged.avi"
  row "merge four movies (vs copying the same bytes)" "$merge" "$cp_all" "$(ratio "$merge" "$cp_all")" "<= 1.3"

  # --- Final writer over a 60-minute pair with 500 rows -----------------------
  long_frames=$(n 90000)
  step=$(( long_frames / 500 )); [ "$step" -ge 1 ] || step=1
  long_low=$work/long_low.avi
  long_fast=$work/long_fast.avi
  if [ ! -f "$long_low" ]; then
    echo "bench: making the 60-minute pair ($long_frames frames)"
    ff -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=sample_rate=44100" -frames:v "$long_frames" \
      -c:v msmpeg4 -vtag DIV3 -q:v 8 -g "$step" -c:a pcm_s16le -shortest "$long_low"
    ff -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=sample_rate=44100" -frames:v "$long_frames" \
      -c:v msmpeg4 -vtag DIV3 -q:v 4 -g "$step" -c:a pcm_s16le -shortest "$long_fast"
  fi
  project=$work/long.ini
  {
    printf '[Movie Settings]\r\nLow-File=%s\r\nFast-File=%s\r\n' "$long_low" "$long_fast"
    for ((r = 0; r < 500; r++)); do
      codec=LOW; [ $((r % 2)) -eq 1 ] && codec=FAST
      printf 'StartFrame%d=%d\r\nEndFrame%d=%d\r\nCodec%d=%s\r\n' "$r" $((r * step)) "$r" $(((r + 1) * step)) "$r" "$codec"
    done
    printf '\r\n'
  } >"$project"
  final=$work/long_final.avi
  # Both sides read their input from the page cache: our sources, dropped from
  # it and read back once; cp, the output we have just written. Each turn
  # writes new files, so neither side pays for freeing the last run's output.
  recache "$long_low" "$long_fast"
  write="" cp_final=""
  for _ in 1 2 3 4 5; do
    drop_output "$final" "$work/cp_final.avi"
    t=$(timed "$cli" --quiet write --project "$project" --out "$final")
    write=$(awk -v a="$write" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    sync
    t=$(timed cp "$final" "$work/cp_final.avi")
    cp_final=$(awk -v a="$cp_final" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  drop_output "$final" "$work/cp_final.avi"
  row "final writer, 60-minute pair, 500 rows (vs cp of the output)" "$write" "$cp_final" "$(ratio "$write" "$cp_final")" "<= 1.3"

  # --- Loading a project of 100 000 rows ----------------------------------------
  load=""
  for _ in 1 2 3; do
    t=$("$project_bench" load "$long_low" 100000 "$work/rows.ini" | awk '{print $2}')
    load=$(awk -v a="$load" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  rm -f "$work/rows.ini"
  row "load a project of 100 000 rows (vs the limit)" "$load" "2" "$(ratio "$load" 2)" "< 1"
fi

# The table of ladder settings is measured by hand (bench/ladder_quality.sh
# with --keyint and --key-offset): kept as it stands.
kept=$(sed -n '/^## Key-frame settings of the DIV3 ladder/,$p' "$root/docs/PERFORMANCE.md" 2>/dev/null || true)
{
  echo "# Performance"
  echo
  echo "Measured by \`make bench\` on $(date -u +%Y-%m-%d), $(nproc) cores, scale $scale. Times in seconds;"
  echo "each row's peer ran in the same run on the same files, and every figure, ours and the"
  echo "peer's alike, is the best of three runs (this machine is a shared virtual machine whose"
  echo "times vary from run to run). The final writer and cp take turns five times, each writing a"
  echo "new file, cp copying the output just written, and the best of each counts. Rows that"
  echo "name a thread count ran with \`--threads\` that many; the 30-minute rows are one run each."
  echo
  echo "| what | ours | peer or limit | ratio | goal |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} >"$root/docs/PERFORMANCE.md"
if [ ${#quality[@]} -gt 0 ]; then
  {
    echo
    echo "## Result quality"
    echo
    echo "Quality figures, not timings (they do not depend on the machine's load): PSNR-Y in dB"
    echo "over the whole movie, ffmpeg's \`psnr\` summary against the original as yuv420p, of the"
    echo "final \`auto\` writes from 8 rungs at three sizes between its smallest and largest mix,"
    echo "beside the same codec's two-pass by ffmpeg at the same video bytes ($(nproc) cores; the"
    echo "sizes are video bytes). The rungs take \`compress --ladder\`'s defaults (key frames at"
    echo "scene cuts and at most 5 s apart, 10 s for x264; DIV3 and XviD key frames 2 quantizer"
    echo "steps finer): DIV3 and XviD quantizers 2,3,4,5,6,8,10,12, x264 rate factors"
    echo "16,18,20,22,24,26,28,31 with \`-tune psnr\`; the two-pass peers take the same encoder"
    echo "options, no B-frames, and ffmpeg's own key frames (\`-g 250\`, scene cuts on) or the"
    echo "ladder's. The goals are for DIV3. The samples of real footage:"
    echo
    printf '%s\n' "${quality_notes[@]}"
    echo
    echo "| what | ours | peer | ours - peer | goal |"
    echo "|---|---|---|---|---|"
    printf '%s\n' "${quality[@]}"
  } >>"$root/docs/PERFORMANCE.md"
fi
[ -z "$kept" ] || printf '\n%s\n' "$kept" >>"$root/docs/PERFORMANCE.md"
echo "bench: table written to docs/PERFORMANCE.md"
