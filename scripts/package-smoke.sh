#!/usr/bin/env bash
# Builds the Debian package and checks it the way a user would meet it: the files it holds, its declared
# dependencies, the unpacked tools answering --version, the man pages rendering, and the unpacked desktop
# program starting, writing its log and quitting cleanly on SIGTERM. Nothing is installed into the system.
#
# It packages from the CI build folder (build/, RelWithDebInfo, configured by scripts/test.sh) instead of a
# Release folder of its own: that folder is already compiled when this runs, a second one would cost a full
# compile, and the package strips the programs, so what ships is the same optimised code without the debug
# information. BUILD_DIR picks another folder; one that does not exist yet is configured without tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
START_TIMEOUT="${START_TIMEOUT:-30}"  # seconds for the program to write its start line
QUIT_TIMEOUT="${QUIT_TIMEOUT:-10}"    # seconds for it to exit after SIGTERM

fail() {
  echo "package-smoke: FAILED: $*" >&2
  exit 1
}
ok() { echo "package-smoke: ok: $*"; }

WORK=$(mktemp -d /tmp/qel8-package-smoke.XXXXXX)
APP_PID=""
cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then kill -KILL "$APP_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

for tool in cmake cpack dpkg-deb dpkg-shlibdeps help2man iconv; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# --- build and package ---------------------------------------------------------------------------------------
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_WERROR=ON -DQEL_BUILD_TESTS=OFF
else
  # Picks up files that appeared since the folder was configured (the bash completion is installed only
  # when it exists).
  cmake "$BUILD_DIR" >/dev/null
fi
cmake --build "$BUILD_DIR" -j 2 --target qel8manager qel8ctl cs-sim qel_man_pages

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$VERSION" ] || fail "no project version in $BUILD_DIR/CMakeCache.txt"
ARCH=$(dpkg --print-architecture)
DEB_NAME="qel8-manager_${VERSION}_${ARCH}.deb"
(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1 || {
  cat "$WORK/cpack.log" >&2
  fail "cpack -G DEB"
}
DEB="$WORK/out/$DEB_NAME"
[ -f "$DEB" ] || fail "cpack did not write $DEB_NAME: $(ls "$WORK/out")"
ok "cpack -G DEB wrote $DEB_NAME ($(du -h "$DEB" | cut -f1))"

# --- control fields ----------------------------------------------------------------------------------------
dpkg-deb -I "$DEB" >"$WORK/info.txt" || fail "dpkg-deb -I"
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = "qel8-manager" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', the project says $VERSION"
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture is '$(field Architecture)'"
for f in Maintainer Description Section Homepage; do
  [ -n "$(field "$f")" ] || fail "control field $f is empty"
done
# dpkg-shlibdeps fills Depends from the programs' libraries; without it an install would miss Qt.
DEPENDS=$(field Depends)
for lib in libc6 libqt6widgets6 libcurl4 libsqlite3-0; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$DEPENDS" || fail "Depends lacks $lib: $DEPENDS"
done
ok "control fields: Package, Version $VERSION, Architecture $ARCH, Maintainer, Section, Homepage, Depends"

# --- contents ----------------------------------------------------------------------------------------------
dpkg-deb -c "$DEB" >"$WORK/contents.txt" || fail "dpkg-deb -c"
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x"
EXPECTED=(
  usr/bin/qel8manager usr/bin/qel8ctl usr/bin/cs-sim
  usr/share/applications/qel8manager.desktop
  usr/share/icons/hicolor/scalable/apps/qel8manager.svg
  usr/share/icons/hicolor/48x48/apps/qel8manager.png
  usr/share/icons/hicolor/256x256/apps/qel8manager.png
  usr/share/man/man1/qel8manager.1.gz usr/share/man/man1/qel8ctl.1.gz usr/share/man/man1/cs-sim.1.gz
  usr/share/qel8manager/manual.html
  usr/share/qel8manager/translations/qel8manager_ru.qm usr/share/locale/ru/LC_MESSAGES/qel8ctl.mo
)
if [ -f tools/qel8ctl/qel8ctl.bash-completion ]; then
  EXPECTED+=(usr/share/bash-completion/completions/qel8ctl)
else
  echo "package-smoke: note: tools/qel8ctl/qel8ctl.bash-completion does not exist yet; no completion to check"
fi
for f in "${EXPECTED[@]}"; do
  [ -f "$ROOT/$f" ] || fail "the package lacks /$f"
  grep -q " \./$f\$" "$WORK/contents.txt" || fail "dpkg-deb -c does not list /$f"
done
for f in qel8manager qel8ctl cs-sim; do
  [ -x "$ROOT/usr/bin/$f" ] || fail "/usr/bin/$f is not executable"
  kind=$(file -b "$ROOT/usr/bin/$f")
  if [[ "$kind" != ELF* || "$kind" == *"not stripped"* ]]; then fail "/usr/bin/$f is not a stripped program: $kind"; fi
done
for size in 48 256; do
  kind=$(file -b "$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/qel8manager.png")
  [[ "$kind" == "PNG image data, $size x $size"* ]] || fail "the ${size}x${size} icon is $kind"
done
ok "the package holds: ${EXPECTED[*]}"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$ROOT/usr/share/applications/qel8manager.desktop" || fail "desktop-file-validate"
  ok "desktop-file-validate accepts the desktop entry"
else
  echo "package-smoke: note: desktop-file-validate is not installed; the desktop entry was not validated"
fi
grep -qx "Exec=qel8manager" "$ROOT/usr/share/applications/qel8manager.desktop" || fail "the desktop entry does not run qel8manager"
grep -qx "Icon=qel8manager" "$ROOT/usr/share/applications/qel8manager.desktop" || fail "the desktop entry names another icon"
if [ -f "$ROOT/usr/share/bash-completion/completions/qel8ctl" ]; then
  bash -n "$ROOT/usr/share/bash-completion/completions/qel8ctl" || fail "the qel8ctl completion is not valid bash"
  ok "the qel8ctl bash completion parses"
fi

# --- the unpacked tools --------------------------------------------------------------------------------------
# HOME and the XDG folders point into the work folder so nothing of the user running this is read or written.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/home/.local/state"
export XDG_DATA_HOME="$WORK/home/.local/share" XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
for tool in qel8ctl cs-sim; do
  out=$("$ROOT/usr/bin/$tool" --version 2>&1) || fail "$tool --version exited $?: $out"
  grep -qF "$VERSION" <<<"$out" || fail "$tool --version does not name version $VERSION: $out"
  ok "unpacked $tool --version: $(head -n 1 <<<"$out")"
done

# --- man pages ------------------------------------------------------------------------------------------------
if command -v man >/dev/null; then
  for page in qel8manager qel8ctl cs-sim; do
    f="$ROOT/usr/share/man/man1/$page.1.gz"
    text=$(MANWIDTH=100 man --warnings -l "$f" 2>"$WORK/man-warnings.txt") || fail "man -l $page.1.gz"
    if [ -s "$WORK/man-warnings.txt" ]; then
      cat "$WORK/man-warnings.txt" >&2
      fail "the $page man page renders with warnings"
    fi
    for section in NAME SYNOPSIS DESCRIPTION; do
      grep -q "^$section" <<<"$text" || fail "the $page man page has no $section section"
    done
    ok "man -l $page.1.gz renders without warnings ($(wc -l <<<"$text") lines)"
  done
else
  echo "package-smoke: note: man is not installed; the man pages were not rendered"
fi

# --- the unpacked desktop program ----------------------------------------------------------------------------
# Run as root the unpacked folder is writable, so the program keeps its INI and Logs beside itself; run as a
# user who cannot write there it falls back to the XDG folders. Either is right; the output says which.
BESIDE_LOGS="$ROOT/usr/bin/Logs"
XDG_LOGS="$XDG_STATE_HOME/qel8manager/Logs"
QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/qel8manager" >"$WORK/app-output.txt" 2>&1 &
APP_PID=$!
log=""
for ((i = 0; i < START_TIMEOUT * 10; i++)); do
  for candidate in "$BESIDE_LOGS"/log_Client_*.txt "$XDG_LOGS"/log_Client_*.txt; do
    [ -f "$candidate" ] || continue
    # A line being written may end in half a character; iconv then stops with an error after the rest.
    iconv -f UTF-16 -t UTF-8 "$candidate" >"$WORK/log-utf8.txt" 2>/dev/null || true
    if grep -q "Start Application" "$WORK/log-utf8.txt"; then
      log=$candidate
      break 2
    fi
  done
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID" && rc=0 || rc=$?
    APP_PID=""
    cat "$WORK/app-output.txt" >&2
    fail "qel8manager exited ($rc) before writing its start line"
  fi
  sleep 0.1
done
if [ -z "$log" ]; then
  cat "$WORK/app-output.txt" >&2
  fail "no log_Client_*.txt with \"Start Application\" in $BESIDE_LOGS or $XDG_LOGS after $START_TIMEOUT s"
fi
case "$log" in
  "$BESIDE_LOGS"/*) where="beside the unpacked executable ($BESIDE_LOGS)" ;;
  *) where="in the XDG state folder ($XDG_LOGS)" ;;
esac
ok "qel8manager started and wrote \"Start Application\" to its log $where: $(basename "$log")"

kill -TERM "$APP_PID"
rc=""
for ((i = 0; i < QUIT_TIMEOUT * 10; i++)); do
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID" && rc=0 || rc=$?
    break
  fi
  sleep 0.1
done
if [ -z "$rc" ]; then
  cat "$WORK/app-output.txt" >&2
  fail "qel8manager still runs $QUIT_TIMEOUT s after SIGTERM"
fi
APP_PID=""
if [ "$rc" -ne 0 ]; then
  cat "$WORK/app-output.txt" >&2
  fail "qel8manager exited $rc on SIGTERM, expected 0"
fi
iconv -f UTF-16 -t UTF-8 "$log" >"$WORK/log-utf8.txt" 2>/dev/null || true
ok "qel8manager quit on SIGTERM with exit code 0; last log line: $(tail -n 1 "$WORK/log-utf8.txt")"

echo "package-smoke: all checks passed for $DEB_NAME"
