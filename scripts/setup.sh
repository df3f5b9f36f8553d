#!/usr/bin/env bash
# Installs the Debian packages that building, testing, the demo and the benchmarks need.
# Idempotent: installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  # The checks of `make test` (formatting) and `make tidy`.
  clang-format clang-tidy
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev
  ffmpeg
  # Desktop files: icons drawn from SVG, man pages from --help, and the
  # validators the install test runs.
  librsvg2-bin help2man desktop-file-utils appstream
  # Screenshots of the window (scripts/screenshots.sh): an X server and a window manager.
  xvfb openbox
  locales
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so the tests can show that numbers in files do
# not follow the program's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not make the de_DE.UTF-8 locale; two tests will skip"
fi
