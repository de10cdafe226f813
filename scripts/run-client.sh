#!/usr/bin/env bash
# Installs the packages, builds the client and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_TYPE=${BUILD_TYPE:-Release} ./scripts/build.sh -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
client=${BUILD_DIR:-build}/src/client/ubo-skylattice-client
if [ -x "$client" ]; then
  exec "$client" "$@"
fi
echo "run-client: the client program is not part of this build yet; the libraries were built."
