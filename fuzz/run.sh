#!/usr/bin/env bash
# Runs every built fuzz target for a fixed time, starting from its seed corpus.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds="$here/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "$corpus" >"$corpus.log" 2>&1; then
    tail -50 "$corpus.log"
    status=1
  fi
  tail -1 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
done
exit $status
