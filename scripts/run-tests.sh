#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test.
# The GUI tests need an X display: when none is set, one Xvfb is started for
# the whole run and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh "$@"
build_dir=${BUILD_DIR:-build}

xvfb_pid=
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  # -noreset: by default the server resets whenever its last client leaves,
  # and a test connecting during that reset is refused.
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  # Wait until the server listens, so the first tests do not race its start.
  for _ in $(seq 1 100); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
fi
# The browser view refuses to start as root unless its sandbox is off.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu

ctest --test-dir "$build_dir" -j"${JOBS:-$(nproc)}" --output-on-failure --timeout 600
