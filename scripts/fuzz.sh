#!/usr/bin/env bash
# Runs one fuzzing program for a while:  scripts/fuzz.sh TARGET MINUTES [FLAGS]
# TARGET is one of fuzz/corpus/*: event_file host_store smtp_client mail_text
# event_log. Builds build/fuzz (clang-15, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) when needed. The corpus grows in
# build/fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET. A finding fails
# the run and is left in build/fuzz/findings/TARGET/; once understood, copy
# it into fuzz/regressions/TARGET/ so the unit tests replay it. FLAGS go to
# libFuzzer, e.g. -fork=1 -ignore_crashes=1 to go on past a known fault.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: scripts/fuzz.sh TARGET MINUTES}"
minutes="${2:-10}"
if [ ! -d "$here/fuzz/corpus/$target" ]; then
  echo "no fuzz target '$target'; there are: $(ls "$here/fuzz/corpus")" >&2
  exit 2
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$here"
build="$here/build/fuzz"
mkdir -p "$build"
# Two runs at once share the build: one configures and builds at a time.
(
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang-15 CXX=clang++-15 cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKESTRELON_WITH_QT=OFF -DKESTRELON_TESTS=OFF -DKESTRELON_FUZZ=ON \
      -DKESTRELON_SANITIZE=address,undefined
  fi
  cmake --build "$build" -j"${JOBS:-2}" --target "fuzz_$target"
) 9>"$build/.build-lock"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
symbolizer=/usr/lib/llvm-15/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi

# An input that runs a minute is a hang: every wait of the checks is shorter.
if ! "$build/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${@:3}" "$corpus" \
    "$here/fuzz/corpus/$target"; then
  echo "fuzz_$target found a fault; its input is in $findings/" >&2
  exit 1
fi
