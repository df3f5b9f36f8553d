#!/usr/bin/env bash
# Fetches the bench's sample movies from the Debian packages that ship them, as
# a user gets them (apt-get download, dpkg-deb): two of real footage, 20 s or
# more, and a short trailer with scene cuts. Each becomes the original the
# ladder takes as the bench's own: uncompressed 24-bit RGB in AVI, no audio
# (the quality rows weigh video bytes only). The compression pass works on
# 24-bit RGB pictures, so the ladder and ffmpeg's peers start from the same
# pictures and "the original as yuv420p" is the same for both; from a 4:2:0
# original or 32-bit RGB the pass would lose on the way in what a fine
# quantizer loses. A movie at 29.97 frames per second is retimed to 30, every
# picture kept: the compression pass writes whole frame rates.
#
# bench_samples.sh DIR prints one line per original made or found in DIR:
# NAME<TAB>FILE<TAB>WHAT. A movie that cannot be had (no network, no such
# package) is told on stderr in one line and left out; the script never fails
# for it.
set -uo pipefail

dir=$1
mkdir -p "$dir"

# name (its first word names the original), package, path inside it, start and
# length in seconds, the frame rate of the original, what it is.
samples=(
  "cctv 80 s|opencv-doc|usr/share/doc/opencv-doc/examples/data/vtest.avi|0|80|10|pedestrians, fixed camera, 768x576 10 fps"
  "people 60 s|openboard-common|usr/share/openboard/library/videos/wannaworktogether.mp4|80|60|30|hands and people among motion graphics, fast changes but no cut above ffmpeg's scene score 0.3, 480x352 29.97 fps (as 30), 80-140 s of 180 s"
  "trailer 11 s|opencv-doc|usr/share/doc/opencv-doc/examples/data/Megamind.avi|0|12|24|an animated film's trailer with 3 cuts, 720x528 23.976 fps (as 24), 11.2 s"
)

fetch() {  # PACKAGE PATH: unpacks the one file into $dir/debs, prints where
  local package=$1 path=$2 deb
  local unpacked=$dir/debs/$package
  if [ ! -f "$unpacked/$path" ]; then
    mkdir -p "$unpacked"
    if ! ls "$dir/debs/${package}"_*.deb >/dev/null 2>&1; then
      (cd "$dir/debs" && apt-get download "$package" >/dev/null 2>&1) || return 1
    fi
    deb=$(ls "$dir/debs/${package}"_*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || return 1
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$unpacked" "./$path" 2>/dev/null || return 1
    dpkg-deb -f "$deb" Version >"$unpacked/version"
  fi
  echo "$unpacked/$path"
}

for sample in "${samples[@]}"; do
  IFS='|' read -r name package path start length fps what <<<"$sample"
  out=$dir/real_${name%% *}.avi
  if [ ! -f "$out" ]; then
    if ! movie=$(fetch "$package" "$path"); then
      echo "bench: cannot get $path from the Debian package $package (no network, or no package lists: apt-get update): its rows are left out" >&2
      continue
    fi
    if ! ffmpeg -nostdin -hide_banner -loglevel error -y -threads 4 -ss "$start" -t "$length" \
      -i "$movie" -an -vf "setpts=N/($fps*TB)" -r "$fps" -c:v rawvideo -pix_fmt bgr24 "$out.part.avi"; then
      rm -f "$out.part.avi"
      echo "bench: cannot convert $movie to an original: its rows are left out" >&2
      continue
    fi
    mv "$out.part.avi" "$out"
  fi
  version=$(cat "$dir/debs/$package/version" 2>/dev/null || echo "version unknown")
  printf '%s\t%s\t%s; Debian package %s %s\n' "$name" "$out" "$what" "$package" "$version"
done
rm -f "$dir"/debs/*.deb
