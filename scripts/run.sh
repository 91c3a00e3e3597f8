#!/usr/bin/env bash
# Installs the dependencies, builds the program and the stand-in Common Server, starts the stand-in with a demo
# installation (a master and two slaves) on 127.0.0.1, and opens the program against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j 2 --target qel8manager cs-sim qel8ctl

BIN="$BUILD_DIR/bin"
SIM_LOG="$BUILD_DIR/cs-sim.log"
sim_pid=""
port=""
for candidate in 18090 18091 18092 18093 18094; do
  "$BIN/cs-sim" --demo "$BUILD_DIR/demo" --port "$candidate" >"$SIM_LOG" 2>&1 &
  sim_pid=$!
  sleep 1
  if kill -0 "$sim_pid" 2>/dev/null; then port="$candidate"; break; fi
  sim_pid=""
done
if [ -z "$port" ]; then
  echo "run: the stand-in Common Server did not start; see $SIM_LOG" >&2
  exit 1
fi
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
URL="http://127.0.0.1:$port/soap/VYLCommonWS"
echo "run: stand-in Common Server with demo nodes at $URL"

INI="$BIN/qel8manager.ini"
if [ ! -e "$INI" ]; then
  printf '[CS]\nurl1=%s\n' "$URL" >"$INI"
  echo "run: created $INI pointing at the stand-in"
else
  echo "run: keeping your $INI (add $URL with \"Add CS\" to see the demo nodes)"
fi
"$BIN/qel8manager"
