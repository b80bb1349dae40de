#!/usr/bin/env bash
# Builds and runs the benchmarks and prints the table of bench/README.md:
# every filter through the reference host on a 24-megapixel picture in
# memory beside memcpy, the host's blur and libvips, then `ipmhost apply`
# beside `vips maplut` on a JPEG, a PPM and a 16-bit TIFF of that picture.
#
#   scripts/bench.sh [--build-dir DIR] [--out DIR] [--min-time SECONDS] [--repetitions N]
#                    [--repeat N] [--wait-minutes N] [-- ipm_bench arguments...]
#
# Each in-memory benchmark runs --repetitions times (short ones, in random
# order) and each end-to-end command --repeat times (in rounds of all of
# them); the table takes the best of each, since on a shared machine the
# slow runs measure the neighbours.
#   scripts/bench.sh --smoke [--build-dir DIR]
#
# --smoke runs every benchmark once on a tiny picture, so that they cannot
# rot; it measures nothing. A build folder that does not exist yet is
# configured as a Release build. The pictures live in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

smoke=0
build_dir="build/bench"
out=""
min_time=0.05
repetitions=12
repeat=5
wait_minutes=30
bench_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; shift ;;
    --build-dir) build_dir="$2"; shift 2 ;;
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
build ipm_bench
bench="$build_dir/bin/ipm_bench"
ipmhost="$build_dir/bin/ipmhost"
modules="$build_dir/modules"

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
