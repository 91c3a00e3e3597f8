#!/usr/bin/env bash
# Fails when a file under src/<layer> includes a file of a layer it may not use, or when anything below
# src/app includes Qt. The layers only point down; this keeps it so without relying on reviews.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each layer may include besides itself.
declare -A allowed=(
  [text]=""
  [fileio]="text"
  [codec]="text"
  [logging]="text"
  [packets]="codec fileio text"
  [store]="codec packets logging fileio text"
  [protocol]="codec logging fileio text"
  [editor]="codec packets store protocol logging fileio text"
)

failures=0
for layer in "${!allowed[@]}"; do
  [ -d "src/$layer" ] || { echo "check-layers: src/$layer is missing" >&2; failures=$((failures + 1)); continue; }
  while IFS= read -r line; do
    file=${line%%:*}
    used=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    [ "$used" = "$layer" ] && continue
    case " ${allowed[$layer]} " in
      *" $used "*) ;;
      *) echo "check-layers: $file includes $used/, which $layer may not use: ${line#*:}" >&2
         failures=$((failures + 1)) ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "src/$layer" | sed -E 's/^([^:]+):[0-9]+:/\1:/')
  if qt=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+<Q' "src/$layer"); then
    echo "check-layers: Qt below src/app:" >&2
    echo "$qt" >&2
    failures=$((failures + 1))
  fi
done

for dir in src/*/; do
  layer=$(basename "$dir")
  [ "$layer" = "app" ] && continue
  [ -n "${allowed[$layer]+set}" ] || { echo "check-layers: src/$layer has no place in the layer list" >&2; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
  echo "check-layers: $failures problem(s)" >&2
  exit 1
fi
echo "check-layers: every layer includes only the layers below it, and only src/app includes Qt"
