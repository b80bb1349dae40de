#!/usr/bin/env bash
# The levels' code in a native x86 module, as the Windows build's binary
# check sees it in the DLLs: the kernel code of the portable level (the
# level_ansic:: namespace and what is instantiated for its level traits,
# LevelTraits<1>) holds no instruction on vector registers, and the SSE2
# level's namespace holds vector integer arithmetic (additions,
# multiplications and packs on xmm registers). The filters' entries (the
# filter base's Kernel and the filter's RenderLevel), which hand a render's
# settings over in the filter's own unit before calling the level's code,
# are no level code.
#   check_level_code.sh OBJDUMP MODULE
set -uo pipefail
objdump=$1 module=$2

report=$("$objdump" -d -C --no-show-raw-insn "$module" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<")); sub(/:$/, "", fn); next }
    {
      portable = fn ~ /level_ansic::|LevelTraits<\(ipm::ImplementationLevel\)1>/ && fn !~ /^<(int )?[^(]*::(Kernel|RenderLevel)</
      lanes = fn ~ /level_sse2::/
    }
    portable && /%[xyz]mm|%mm[0-7]/ { vector[fn] = 1 }
    lanes && /%xmm/ {
      if ($2 ~ /^p(add|sub)/) adds++
      if ($2 ~ /^pm(ul|add)/) multiplies++
      if ($2 ~ /^pack/) packs++
    }
    END {
      for (f in vector) print "vector instruction in the portable code of " f
      if (adds == 0 || multiplies == 0 || packs == 0)
        printf "no vector arithmetic in the SSE2 path (%d additions, %d multiplications, %d packs)\n", adds, multiplies, packs
    }')
if [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
echo "$(basename "$module"): the portable level holds no vector instruction; the SSE2 level holds vector arithmetic"
