#!/usr/bin/env bash
# The binary check must reject a DLL that has every fault it looks for.
#   binary_check_self_test.sh CHECKER OBJDUMP LEAKY_DLL
set -uo pipefail
checker=$1 objdump=$2 leaky=$3

output=$("$checker" "$objdump" "$leaky")
status=$?
echo "$output"
failed=0
[ $status -ne 0 ] || { echo "the check accepted the leaky module"; failed=1; }
for expected in "unexpected export ExtraEntry" "unexpected export IPMGETFUNCTIONS@0" \
                "foreign import libstdc++-6.dll" \
                "vector instruction outside the SSE code paths in <AddVectors>" \
                "SSE2 instruction in the SSE code path in <ipm::level_sse::AddEight" \
                "no vector arithmetic in the SSE2 path"; do
  grep -qF "$expected" <<<"$output" || { echo "missing finding: $expected"; failed=1; }
done
exit $failed
