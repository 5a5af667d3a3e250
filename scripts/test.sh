#!/usr/bin/env bash
# Installs what is needed, checks that includes point down the layers, builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test (widgets offscreen, the real program under Xvfb); then builds the
# Qt-free parts with ThreadSanitizer and runs their tests again; then fuzzes
# each reader of outside input a minute.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
# Includes point down the layers only (ARCHITECTURE.md); it names any that do not.
bash "$here/scripts/layer-check.sh" "$here"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$here"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
jobs="${JOBS:-2}"

asan="$here/build/asan"
cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKESTRELON_SANITIZE=address,undefined -DKESTRELON_BENCH=ON
cmake --build "$asan" -j"$jobs"
(cd "$asan" && ctest --output-on-failure -j1)

tsan="$here/build/tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKESTRELON_WITH_QT=OFF -DKESTRELON_SANITIZE=thread
cmake --build "$tsan" -j"$jobs"
(cd "$tsan" && ctest --output-on-failure -j1)

# A finding fails the run and is left in build/fuzz/findings/TARGET/.
fuzz_targets=(event_file event_log host_store smtp_client mail_text)
for target in "${fuzz_targets[@]}"; do
  JOBS="$jobs" bash "$here/scripts/fuzz.sh" "$target" 1
done

# The Debian package, built and tried as the distributions do.
bash "$here/scripts/package.sh" --check
