#!/usr/bin/env bash
# Reads the PE headers of each module with objdump and fails when
#  - the file is not a 32-bit x86 DLL,
#  - its export table holds anything but IPMGETFUNCTIONS (by name, once),
#  - it imports a DLL that a plain 32-bit Windows installation lacks (the
#    compiler's runtimes must be linked in, not shipped beside the module),
#  - an MMX, SSE or SSE2 instruction appears outside the SSE code paths: the
#    modules must run on processors without those extensions. The code of
#    the SSE and SSE2 levels lives in their namespaces (level_sse::,
#    level_sse2::, framework/kernel_level.h), is instantiated for their
#    level traits (LevelTraits<2>, LevelTraits<3>) or is one of the frame's
#    stores named for its instruction set (StoreFullRunSse2 ...);
#  - the SSE path holds an SSE2 instruction (integer or double operations
#    on xmm registers, 128-bit integer moves): a processor with SSE but
#    without SSE2 runs it;
#  - the SSE2 path holds no vector integer arithmetic (additions,
#    multiplications and packs on xmm registers): its lane forms would then
#    have been compiled out, and the SSE2 level would run the portable code.
# The code checks read the functions' names: --tables-only checks the
# headers alone, for stripped modules (the package's).
#   windows/check_module_binary.sh [--tables-only] OBJDUMP MODULE...
set -uo pipefail

code=1
if [ "${1:-}" = --tables-only ]; then
  code=0
  shift
fi
objdump=$1
shift

# DLLs every 32-bit Windows installation has; modules need only the first few.
system_dlls=" kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll ntdll.dll
  shell32.dll ole32.dll oleaut32.dll comctl32.dll comdlg32.dll version.dll
  winmm.dll shlwapi.dll ws2_32.dll "

status=0
for module in "$@"; do
  name=$(basename "$module")
  if ! headers=$("$objdump" -p "$module" 2>&1); then
    echo "$name: objdump cannot read it: $headers"
    status=1
    continue
  fi
  problems=()

  grep -q 'file format pei-i386' <<<"$headers" || problems+=("not a 32-bit x86 PE file")
  # The DLL bit (0x2000) of the file header's characteristics.
  characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<<"$headers")
  if [ -z "$characteristics" ] || (( (16#${characteristics#0x} & 0x2000) == 0 )); then
    problems+=("not a DLL (characteristics ${characteristics:-missing})")
  fi

  # Entries of the export address table (ordinal-only exports count too) and
  # the names in the name pointer table.
  address_entries=$(awk '/^Export Address Table -- Ordinal Base/ {on=1; next}
                         on && /^$/ {on=0} on && /Export RVA|Forwarder RVA/ {n++}
                         END {print n+0}' <<<"$headers")
  mapfile -t names < <(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next}
                            on && /^$/ {on=0} on && /\[ *[0-9]+\]/ {print $NF}' <<<"$headers")
  for export in "${names[@]}"; do
    [ "$export" = IPMGETFUNCTIONS ] || problems+=("unexpected export $export")
  done
  if [ "${#names[@]}" -ne 1 ] || [ "${names[0]:-}" != IPMGETFUNCTIONS ] || [ "$address_entries" -ne 1 ]; then
    problems+=("export table must hold IPMGETFUNCTIONS alone (${#names[@]} names, $address_entries entries)")
  fi

  mapfile -t imports < <(awk '/DLL Name:/ {print $3}' <<<"$headers")
  for dll in "${imports[@]}"; do
    lower=${dll,,}
    [[ "$system_dlls" == *" $lower "* ]] || problems+=("foreign import $dll")
  done

  findings=()
  code_note="code not read (--tables-only)"
  # One line per function: "portable NAME" for a vector instruction outside
  # the SSE paths, "sse NAME" for an SSE2 instruction in the SSE path, then
  # "sse2 ADDS MULTIPLIES PACKS" for the SSE2 path's vector integer
  # arithmetic. Names are demangled.
  [ "$code" -eq 1 ] && mapfile -t findings < <("$objdump" -d -C --no-show-raw-insn "$module" | awk '
      /^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<")); sub(/:$/, "", fn); next }
      fn ~ /^<\./ { next }   # data that lives in a code section
      {
        sse2 = fn ~ /level_sse2::|LevelTraits<\(ipm::ImplementationLevel\)3>|Sse2\(/
        sse = sse2 || fn ~ /level_sse::|LevelTraits<\(ipm::ImplementationLevel\)2>|Sse\(/
      }
      /%xmm|%mm[0-7]|movnt|maskmov|[slm]fence|prefetch|emms|[ls]dmxcsr/ && !sse { portable[fn] = 1 }
      sse && !sse2 && (/%xmm/ && $2 ~ /^(p|movdq|movq$|movd$|cvt|[a-z]+[ps]d$)/ || $2 ~ /^[lm]fence$|^movnti/) {
        sse_only[fn] = 1
      }
      sse2 && fn ~ /level_sse2::/ && /%xmm/ {
        if ($2 ~ /^p(add|sub)/) adds++
        if ($2 ~ /^pm(ul|add)/) multiplies++
        if ($2 ~ /^pack/) packs++
      }
      END {
        for (f in portable) print "portable " f
        for (f in sse_only) print "sse " f
        printf "sse2 %d %d %d\n", adds, multiplies, packs
      }' | sort)
  for finding in "${findings[@]}"; do
    case "$finding" in
      portable\ *) problems+=("vector instruction outside the SSE code paths in ${finding#portable }") ;;
      sse\ *) problems+=("SSE2 instruction in the SSE code path in ${finding#sse }") ;;
      sse2\ *) read -r _ adds multiplies packs <<<"$finding"
               code_note="baseline code outside the SSE paths; SSE2 path: $((adds + multiplies + packs)) vector integer additions, multiplications and packs"
               if [ "$adds" -eq 0 ] || [ "$multiplies" -eq 0 ] || [ "$packs" -eq 0 ]; then
                 problems+=("no vector arithmetic in the SSE2 path ($adds additions, $multiplies multiplications, $packs packs)")
               fi ;;
    esac
  done

  if [ ${#problems[@]} -eq 0 ]; then
    echo "$name: ok (exports IPMGETFUNCTIONS; imports ${imports[*]}; $code_note)"
  else
    status=1
    for p in "${problems[@]}"; do echo "$name: $p"; done
  fi
done
exit $status
