#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, replays each target's corpus, then fuzzes it.
#   scripts/fuzz.sh [--ci] [--seconds N] [--jobs N] [--build-dir DIR] [TARGET...]
# Targets: filter_render, ipmhost_options (default: both). New inputs land
# in the build folder, never in fuzz/corpus; a failing input is kept in
# DIR/artifacts and ends the script with an error. --ci: 60 s per target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
jobs=1
build_dir="build/fuzz"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) seconds=60; jobs=4 ;;
    --seconds) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --build-dir) build_dir="$2"; shift ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(filter_render ipmhost_options)

scripts/install-deps.sh

# Coverage for the fuzzer everywhere, the fuzzing engine itself only in the
# fuzz programs (fuzz/CMakeLists.txt). Comparison tracing stays off: the
# modules' table loops would spend most of the time in it.
coverage="-fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIPM_SANITIZE=address,undefined -DIPM_BUILD_FUZZERS=ON \
  -DIPM_BUILD_TESTS=OFF -DIPM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$coverage" -DCMAKE_CXX_FLAGS="$coverage"
programs=()
for target in "${targets[@]}"; do programs+=("${target}_fuzzer"); done
cmake --build "$build_dir" -j "${IPM_JOBS:-$(nproc)}" --target "${programs[@]}"  # IPM_JOBS: fewer, when other builds share the machine

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build_dir/artifacts"
for target in "${targets[@]}"; do
  program="$build_dir/fuzz/${target}_fuzzer"
  corpus="fuzz/corpus/$target"
  found="$build_dir/corpus/$target"
  mkdir -p "$found"
  echo "== $target: replaying $corpus"
  "$program" -runs=0 "$corpus"
  echo "== $target: fuzzing for $seconds s on $jobs process(es)"
  "$program" -max_total_time="$seconds" -fork="$jobs" -timeout=20 -rss_limit_mb=4096 \
    -len_control=0 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build_dir/artifacts/$target-" "$found" "$corpus"
done
echo "== fuzzing passed"
