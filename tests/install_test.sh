#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every file a
# desktop needs is there and valid: both programs, the desktop entry, the
# AppStream metainfo, the icon as SVG and as PNG at 48, 128 and 256 pixels, and
# both man pages.
#
#   tests/install_test.sh BUILD_DIR
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expected=(
  bin/zembrel
  bin/zembrel-cli
  share/applications/zembrel.desktop
  share/metainfo/org.zembrel.zembrel.metainfo.xml
  share/icons/hicolor/scalable/apps/zembrel.svg
  share/icons/hicolor/48x48/apps/zembrel.png
  share/icons/hicolor/128x128/apps/zembrel.png
  share/icons/hicolor/256x256/apps/zembrel.png
  share/man/man1/zembrel.1
  share/man/man1/zembrel-cli.1
  share/zembrel/screenshots/main-window.png
)
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for program in zembrel zembrel-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 48 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/zembrel.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}px icon is ${width}x${height}"
done

desktop="$prefix/share/applications/zembrel.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  grep -qx 'Exec=zembrel %F' "$desktop" || fail "the desktop entry does not pass files as %F"
  grep -qx 'MimeType=video/x-msvideo;video/avi;' "$desktop" || fail "the desktop entry's MIME types"
  grep -qx 'Categories=AudioVideo;Video;AudioVideoEditing;' "$desktop" || fail "its categories"
fi
metainfo="$prefix/share/metainfo/org.zembrel.zembrel.metainfo.xml"
[ -f "$metainfo" ] && { appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli validate"; }

for program in zembrel zembrel-cli; do
  page="$prefix/share/man/man1/$program.1"
  [ -f "$page" ] || continue
  grep -q '^\.TH' "$page" || fail "$program.1 is not a man page"
  grep -qF -- '\-\-help' "$page" || fail "$program.1 does not hold the --help text"
done

# The installed program answers as the built one.
[ "$("$prefix/bin/zembrel" --version)" = "$("$build/zembrel" --version)" ] || fail "zembrel --version"

echo "${#expected[@]} files expected, $failures failures"
[ "$failures" -eq 0 ]
