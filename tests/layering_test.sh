#!/usr/bin/env bash
# Each folder of src/ includes only its own headers and those of the folders
# before it: avi <- codec <- media <- oracle <- jobs <- settings <- ui / cli.
# FFmpeg's headers belong to the codec adapter alone, Qt's to the window alone.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
order=(avi codec media oracle jobs settings ui cli)
rank() {
  local i
  for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
status=0
for file in "$src"/*/*.cpp "$src"/*/*.h; do
  folder=$(basename "$(dirname "$file")")
  own=$(rank "$folder")
  [ "$own" -ge 0 ] || { echo "$file: folder $folder is not in the layer order"; status=1; continue; }
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%/*}
    [ "$target" = "$folder" ] && continue
    theirs=$(rank "$target")
    # ui and cli are side by side at the top: neither includes the other.
    if [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$own" ] || [ "$target" = ui ] || [ "$target" = cli ]; then
      echo "$file includes $target: $line"
      status=1
    fi
  done < <(grep -E '^#include "[a-z_]+/' "$file" || true)
  if [ "$folder" != codec ] && grep -qE '^#include <lib(av|sw)[a-z]*/' "$file"; then
    echo "$file includes FFmpeg headers outside src/codec"
    status=1
  fi
  if [ "$folder" != ui ] && grep -qE '^#include <Q' "$file"; then
    echo "$file includes Qt headers outside src/ui"
    status=1
  fi
done
exit $status
