#!/usr/bin/env bash
# Builds and runs the benchmarks and prints the table of bench/README.md:
# every filter through the reference host on a 24-megapixel picture in
# memory beside memcpy, the host's blur and libvips, then `ipmhost apply`
# beside `vips maplut` on a JPEG, a PPM and a 16-bit TIFF of that picture;
# then the levels: every module at every level and depth on one thread, the
# native build and the 32-bit Windows build under Wine in alternating runs,
# whose table "Windows modules under Wine" goes into bench/README.md.
#
#   scripts/bench.sh [--build-dir DIR] [--windows-build-dir DIR] [--out DIR] [--min-time SECONDS]
#                    [--repetitions N] [--repeat N] [--wait-minutes N] [--levels-only]
#                    [--level-runs N] [--level-rounds N] [--before MODULE_DIR]
#                    [-- ipm_bench arguments...]
#
# Each in-memory benchmark runs --repetitions times (short ones, in random
# order) and each end-to-end command --repeat times (in rounds of all of
# them); the table takes the best of each, since on a shared machine the
# slow runs measure the neighbours. The levels' benchmark runs --level-runs
# times on each build (alternating), --level-rounds rounds each; --before
# adds a folder of native modules of an earlier build, measured in the same
# rounds. --levels-only runs the levels' part alone.
#   scripts/bench.sh --smoke [--build-dir DIR] [--windows-build-dir DIR]
#
# --smoke runs every benchmark once on a tiny picture, so that they cannot
# rot; it measures nothing. A build folder that does not exist yet is
# configured as a Release build (the Windows one of --smoke, shared with
# scripts/windows-check.sh, as that script does). The pictures live in a
# temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

smoke=0
levels_only=0
build_dir="build/bench"
win_dir=""
out=""
level_runs=3
level_rounds=3
before=""
min_time=0.05
repetitions=12
repeat=5
wait_minutes=30
bench_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; shift ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --windows-build-dir) win_dir="$2"; shift 2 ;;
    --levels-only) levels_only=1; shift ;;
    --level-runs) level_runs="$2"; shift 2 ;;
    --level-rounds) level_rounds="$2"; shift 2 ;;
    --before) before="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --min-time) min_time="$2"; shift 2 ;;
    --repetitions) repetitions="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --wait-minutes) wait_minutes="$2"; shift 2 ;;
    --) shift; bench_args=("$@"); break ;;
    *) echo "bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  cmake -S . -B "$build_dir" >/dev/null
fi
build() { cmake --build "$build_dir" -j "$(nproc)" --target "$@"; }
build ipm_bench ipm_level_bench
bench="$build_dir/bin/ipm_bench"
level_bench="$build_dir/bin/ipm_level_bench"
ipmhost="$build_dir/bin/ipmhost"
modules="$build_dir/modules"

# The Windows build of the modules and the levels' benchmark.
if [ -z "$win_dir" ]; then
  if [ "$smoke" -eq 1 ]; then win_dir="build/windows-i686"; else win_dir="build/windows-i686-bench"; fi
fi
if [ ! -f "$win_dir/CMakeCache.txt" ]; then
  type=Release
  [ "$smoke" -eq 1 ] && type=RelWithDebInfo
  cmake -S . -B "$win_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE="$type" -DIPM_BUILD_BENCHMARKS=ON >/dev/null
else
  cmake -S . -B "$win_dir" -DIPM_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$win_dir" -j "$(nproc)" --target ipm_level_bench
win_dir=$(cd "$win_dir" && pwd)
windows/wine_prefix.sh "$win_dir/wineprefix" >/dev/null
# levels_run NATIVE_OUT WINDOWS_OUT PICTURE ipm_level_bench arguments...:
# one run of each build on the picture ("" for the generated one); Wine sees
# this machine's files through drive Z:.
levels_run() {
  local native_out=$1 windows_out=$2 picture=$3
  shift 3
  local native_args=(--modules "modules=$modules") windows_args=(--modules "modules=Z:$win_dir/modules")
  [ -n "$before" ] && native_args+=(--modules "before=$before")
  if [ -n "$picture" ]; then
    native_args+=(--picture "$picture")
    windows_args+=(--picture "Z:$(cd "$(dirname "$picture")" && pwd)/$(basename "$picture")")
  fi
  "$level_bench" "${native_args[@]}" "$@" >"$native_out"
  WINEPREFIX="$win_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wine "$win_dir/bin/ipm_level_bench.exe" "${windows_args[@]}" "$@" </dev/null >"$windows_out"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/ipm-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -z "$out" ]; then out="$build_dir/bench-results"; fi
mkdir -p "$out"

# The bundled photograph, enlarged; noise when there is none.
sample=""
for candidate in samples/coffee.jpg samples/chelsea.png; do
  if [ -f "$candidate" ]; then sample="$root/$candidate"; break; fi
done

has_ipmhost() {
  build ipmhost >/dev/null 2>&1 && [ -x "$ipmhost" ]
}

if [ "$smoke" -eq 1 ]; then
  echo "== benchmarks, once each on a tiny picture"
  "$bench" --smoke --benchmark_min_time=0.01 --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json >"$work/bench.txt"
  e2e_args=()
  if has_ipmhost; then
    echo "== end to end, once on tiny files"
    python3 bench/end_to_end.py --ipmhost "$ipmhost" --modules "$modules" --work "$work/e2e" \
      --out "$work/e2e.json" --size 96x64 --sample "$sample" --repeat 1 >/dev/null
    e2e_args=(--e2e "$work/e2e.json")
  else
    echo "bench.sh: no ipmhost in $build_dir: the end-to-end part is left out" >&2
  fi
  python3 bench/bench_table.py --bench "$work/bench.json" "${e2e_args[@]}" >/dev/null
  echo "== the levels, once natively and once under Wine on a tiny picture"
  levels_run "$work/levels-native.txt" "$work/levels-windows.txt" "" --smoke
  python3 bench/levels_table.py --native "$work/levels-native.txt" --windows "$work/levels-windows.txt" >/dev/null
  # ipmhost serve in the browser: where node, chromium and the tests' npm packages are.
  if has_ipmhost && command -v node >/dev/null && [ -d tests/panel/node_modules/playwright-core ]; then
    echo "== ipmhost serve in the browser, a few changes on the bundled photo"
    IPMHOST="$ipmhost" node bench/panel/panel_bench.js --smoke >/dev/null
  fi
  echo "== benchmarks ran"
  exit 0
fi

machine=$(
  model=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
  l1=$(lscpu | sed -n 's/^L1d cache: *//p' | head -1)
  l2=$(lscpu | sed -n 's/^L2 cache: *//p' | head -1)
  l3=$(lscpu | sed -n 's/^L3 cache: *//p' | head -1)
  memory=$(free -g | awk '/^Mem:/ {print $2 " GiB"}')
  compiler=$(c++ --version | head -1)
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build_dir/CMakeCache.txt")
  printf 'Machine: %s, %s cores; L1d %s, L2 %s, L3 %s; %s memory; Linux %s; %s; %s build; %s; libvips %s.' \
    "$model" "$(nproc)" "$l1" "$l2" "$l3" "$memory" "$(uname -r)" "$compiler" "$type" \
    "$(dpkg-query -W -f='libbenchmark ${Version}' libbenchmark-dev 2>/dev/null || echo)" \
    "$(vips --version | sed 's/^vips-//')"
)

echo "== the picture: 6000 x 4000"
if [ -n "$sample" ]; then
  width=$(vipsheader -f width "$sample")
  height=$(vipsheader -f height "$sample")
  vips resize "$sample" "$work/base.v" "$(python3 -c "print(6000 / $width)")" \
    --vscale "$(python3 -c "print(4000 / $height)")"
else
  vips gaussnoise "$work/noise.v" 6000 4000 --sigma 40 --mean 128
  vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/noise3.v"
  vips cast "$work/noise3.v" "$work/base.v" uchar
fi
vips copy "$work/base.v" "$work/picture.ppm"

# The levels natively and under Wine, into bench/README.md.
levels() {
  echo "== the levels, natively and under Wine, $level_runs runs each"
  local load_before native=() windows=()
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  for run in $(seq "$level_runs"); do
    levels_run "$out/levels-native-$run.txt" "$out/levels-windows-$run.txt" "$work/picture.ppm" \
      --rounds "$level_rounds"
    native+=("$out/levels-native-$run.txt")
    windows+=("$out/levels-windows-$run.txt")
  done
  local wine_version mingw
  wine_version=$(wine --version)
  mingw=$(i686-w64-mingw32-g++-posix --version | head -1)
  local picture="generated noise"
  [ -n "$sample" ] && picture="${sample#"$root"/} enlarged"
  python3 bench/levels_table.py --native "${native[@]}" --windows "${windows[@]}" --readme bench/README.md \
    --picture "$picture" \
    --machine "$machine $wine_version; $mingw. Load average (1, 5, 15 min) before the run: $load_before; after it: $(cut -d' ' -f1-3 /proc/loadavg)." \
    >"$out/levels-table.md"
  cat "$out/levels-table.md"
  echo "bench.sh: the levels' table in $out/levels-table.md and bench/README.md"
}
if [ "$levels_only" -eq 1 ]; then
  levels
  exit 0
fi

# The machine may be shared: the load around the run goes into the table.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== in memory"
"$bench" --picture "$work/picture.ppm" --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_context=repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json "${bench_args[@]}"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
machine="$machine Load average (1, 5, 15 min) before the in-memory run: $load_before; after it: $load_after."

echo "== end to end"
waited=0
until has_ipmhost; do
  if [ "$waited" -ge "$wait_minutes" ]; then
    echo "bench.sh: still no ipmhost after $wait_minutes minutes: the end-to-end part is left out" >&2
    break
  fi
  echo "bench.sh: waiting for ipmhost to build..." >&2
  sleep 120
  waited=$((waited + 2))
done
e2e_args=()
if [ -x "$ipmhost" ]; then
  python3 bench/end_to_end.py --ipmhost "$ipmhost" --modules "$modules" --work "$work/e2e" \
    --out "$out/e2e.json" --size 6000x4000 --sample "$work/picture.ppm" --repeat "$repeat"
  e2e_args=(--e2e "$out/e2e.json")
fi

python3 bench/bench_table.py --bench "$out/bench.json" "${e2e_args[@]}" --machine "$machine" \
  >"$out/table.md"
echo
cat "$out/table.md"
echo
echo "bench.sh: table in $out/table.md"
levels
