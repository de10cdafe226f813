#!/usr/bin/env bash
# Installs the packages, builds the client and runs it.
#
#   ./scripts/run-client.sh                 the demo: the tests' server on 127.0.0.1
#                                           with a moving test picture, and the client
#                                           connected to it
#   ./scripts/run-client.sh ADDRESS [...]   the client on that address (http, https or vsl)
#   ./scripts/run-client.sh --help          any option goes to the client
#
# DEMO_SCREENS (1 or 2) and DEMO_SIZE (WxH) shape the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
client=$build_dir/src/client/app/ubo-skylattice-client
demo=$build_dir/tests/support/programs/orv_client_demo

# The browser engine refuses root unless its sandbox is off; the client
# refuses it too unless told so here, for the run of this script only.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ $# -gt 0 ]; then
  cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target ubo-skylattice-client
  exec "$client" "$@"
fi

cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target ubo-skylattice-client orv_client_demo
out=$(mktemp)
coproc DEMO { exec "$demo" --screens "${DEMO_SCREENS:-1}" --size "${DEMO_SIZE:-640x360}" 2>&1; }
demo_pid=$DEMO_PID
# The demo ends when its standard input closes: with this script.
trap 'kill "$demo_pid" 2>/dev/null || true; rm -f "$out"' EXIT
url=
while read -r -t 30 line <&"${DEMO[0]}"; do
  case $line in
    URL\ *) url=${line#URL }; break ;;
  esac
done
if [ -z "$url" ]; then
  echo "run-client: the demo server did not start" >&2
  exit 1
fi
echo "run-client: demo server at $url"
"$client" "$url"
