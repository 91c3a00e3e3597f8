#!/usr/bin/env bash
# Builds every benchmark and runs each once at a tiny size (QEL_BENCH_SIZE=tiny), so that none can stop
# working unnoticed: a benchmark that fails, hangs past its time limit or skips with an error fails the
# script. The figures of a tiny run mean nothing; run the benchmarks by hand at full size for those.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
LIMIT="${BENCH_SMOKE_SECONDS:-120}"  # per benchmark

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_WERROR=ON -DQEL_BUILD_BENCH=ON
mapfile -t names < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ "${#names[@]}" -eq 0 ]; then
  echo "bench-smoke: no benchmarks configured" >&2
  exit 1
fi
cmake --build "$BUILD_DIR" -j 2 --target "${names[@]}"

# Arguments a benchmark needs for one short round.
declare -A ARGS=([bench_packet_path]="all 1")

failed=0
for name in "${names[@]}"; do
  log="$BUILD_DIR/$name.smoke.log"
  start=$(date +%s)
  # shellcheck disable=SC2086  # the arguments are words
  if QEL_BENCH_SIZE=tiny QT_QPA_PLATFORM=offscreen timeout "$LIMIT" "$BUILD_DIR/bin/$name" ${ARGS[$name]:-} \
    >"$log" 2>&1 && ! grep -q "ERROR OCCURRED" "$log"; then
    echo "bench-smoke: $name ran ($(( $(date +%s) - start )) s)"
  else
    echo "bench-smoke: $name FAILED ($(( $(date +%s) - start )) s); its output:" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit "$failed"
