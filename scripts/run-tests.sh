#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test: the plain
# build, then the AddressSanitizer + UndefinedBehaviorSanitizer build, then the
# ThreadSanitizer build, each in a build directory of its own (BUILD_DIR,
# default build, and BUILD_DIR-asan, BUILD_DIR-tsan). RUNS picks the runs and
# their order (default "plain asan tsan"). Extra arguments go to every
# configure step. Any failure, or any sanitizer report, fails the whole run.
# The GUI tests need an X display: when none is set, one Xvfb is started for
# the whole run and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build}
runs=${RUNS:-plain asan tsan}
jobs=${JOBS:-$(nproc)}
./scripts/install-deps.sh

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

# The sanitizers' settings, exported so that the tests and every program they
# start get them: stop at the first report, with a failing exit code. The
# suppression files name only uninstrumented system libraries.
supp=$root/tests/sanitizers
sanitizer_env() {
  case $1 in
    asan)
      # intercept_tls_get_addr=0: the runtime's record of the libraries'
      # dynamic thread-local blocks goes wrong on this glibc (a block of
      # garbage bounds), and the leak check then crashes reading it under
      # load. Our code's thread-locals are static and still scanned.
      export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0
      export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
      export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
      unset TSAN_OPTIONS
      ;;
    tsan)
      # The uninstrumented libraries' own accesses are left unchecked: their
      # locks and atomics are invisible to the sanitizer (see tsan.supp).
      export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp
      unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
      ;;
    *)
      unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
      ;;
  esac
}

for run in $runs; do
  case $run in
    plain) dir=$build_dir; options=() ;;
    asan) dir=$build_dir-asan; options=(-DORV_SANITIZE=ON) ;;
    tsan) dir=$build_dir-tsan; options=(-DORV_TSAN=ON) ;;
    *) echo "run-tests: unknown run '$run' (plain, asan, tsan)" >&2; exit 2 ;;
  esac
  echo "run-tests: $run build in $dir"
  BUILD_DIR=$dir JOBS=$jobs ./scripts/build.sh "${options[@]}" "$@"
  sanitizer_env "$run"
  # The tests a sanitizer cannot run at all, with the reasons, are listed in
  # tests/sanitizers/<run>.exclude.
  exclude=()
  if [ -f "$supp/$run.exclude" ]; then
    pattern=$(grep -v '^[[:space:]]*\(#\|$\)' "$supp/$run.exclude" | paste -sd'|' || true)
    if [ -n "$pattern" ]; then exclude=(-E "$pattern"); fi
  fi
  echo "run-tests: $run tests"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600 "${exclude[@]}"
done
