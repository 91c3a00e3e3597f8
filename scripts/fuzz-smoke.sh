#!/usr/bin/env bash
# Builds every libFuzzer target with clang in its own build folder and runs each for a short while.
# A crash, a sanitizer report or a failed check makes the script fail. FUZZ_SECONDS sets the time per target,
# FUZZ_SEED the random seed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_PER_TARGET="${FUZZ_SECONDS:-30}"
# A fixed seed makes a CI run walk the same inputs as the run that verified the commit, so a red run means a
# change, not luck. FUZZ_SEED=0 lets libFuzzer pick a new seed, for longer hunts by hand.
SEED="${FUZZ_SEED:-1}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DQEL_BUILD_FUZZ=ON
cmake --build "$BUILD_DIR" -j 2

mapfile -t targets < <(find "$BUILD_DIR/bin" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets built" >&2
  exit 1
fi

failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$BUILD_DIR/corpus/$name"
  log="$BUILD_DIR/$name.log"
  mkdir -p "$corpus"
  # New inputs go to the build folder's corpus; the checked-in seeds are only read.
  seeds=()
  if [ -d "fuzz/corpus/$name" ]; then seeds=("fuzz/corpus/$name"); fi
  if "$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -seed="$SEED" \
    -artifact_prefix="$BUILD_DIR/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz-smoke: $name ok, ${runs:-?} executions in ${SECONDS_PER_TARGET} s"
  else
    echo "fuzz-smoke: $name FAILED, see $log" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit "$failed"
