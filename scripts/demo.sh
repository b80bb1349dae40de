#!/usr/bin/env bash
# The main job on a fresh machine: installs what building the filters and
# ipmhost needs (not the developer tool chain), builds them, applies every filter found (with its defaults) to the bundled
# photograph and lays the original and the results out on a contact sheet.
#   scripts/demo.sh [--build-dir DIR] [--out DIR] [--photo FILE]
# Results: out/<FilterClass>.png, out/contact-sheet.jpg, and for each filter
# out/<FilterClass>-variations.jpg: its pop-up's items, or five strengths.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
out_dir=out
photo=samples/chelsea.png
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --out) out_dir="$2"; shift 2 ;;
    --photo) photo="$2"; shift 2 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh --demo
# The build's own output goes to a log; only a failure shows where it is.
mkdir -p "$build_dir"
log="$build_dir/demo-build.log"
echo "demo: building ipmhost and the filter modules in $build_dir"
build() {
  # A build that scripts/test.sh made is used as it is configured (the two
  # share build/release); a new one leaves out the tests and benchmarks,
  # whose tools the light install does not bring.
  if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir"
  else
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIPM_SANITIZE="" \
          -DIPM_BUILD_TESTS=OFF -DIPM_BUILD_BENCHMARKS=OFF
  fi
  cmake --build "$build_dir" -j "${IPM_JOBS:-$(nproc)}" --target ipmhost ipm_modules
}
if ! build > "$log" 2>&1; then
  tail -n 15 "$log" >&2
  echo "demo: the build failed; its whole output: $log" >&2
  exit 1
fi

ipmhost="$build_dir/bin/ipmhost"
extension="${photo##*.}"
mkdir -p "$out_dir"
sheet=(--image "Original" "$photo")
count=0
# One line per filter: identifier, display name, category, module.
listing=$("$ipmhost" list --tsv)
while IFS=$'\t' read -r identifier name _category _module; do
  [ -n "$identifier" ] || continue
  result="$out_dir/${identifier##*::}.$extension"
  "$ipmhost" apply "$identifier" "$photo" "$result"
  echo "demo: $name -> $result"
  "$ipmhost" variations "$identifier" "$photo" "$out_dir/${identifier##*::}-variations.jpg" -q > /dev/null
  sheet+=(--image "$name" "$result")
  count=$((count + 1))
done <<< "$listing"

if [ "$count" -eq 0 ]; then
  echo "demo: no filter modules found in $build_dir/modules" >&2
  exit 1
fi
"$ipmhost" contact-sheet "$out_dir/contact-sheet.jpg" "${sheet[@]}"
echo "demo: $count filters applied; contact sheet: $out_dir/contact-sheet.jpg; variations: $out_dir/*-variations.jpg"
