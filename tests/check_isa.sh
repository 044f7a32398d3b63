#!/bin/sh
# Usage: check_isa.sh x86-64|aarch64 NM OBJDUMP LIBRARY OBJECT...
# Nothing in the library fuses a multiply with an add or estimates a reciprocal, and on x86-64
# it stays baseline outside its batch kernels:
#  - no FMA instruction anywhere in LIBRARY (x86-64: vfmadd... and the rest; AArch64: fmadd,
#    fmsub, fnmadd, fnmsub, fmla, fmls, in scalar and vector forms);
#  - no reciprocal or reciprocal-square-root estimate or step (rcpps, rsqrtps, and AVX-512's
#    vrcp14ps, vrsqrt14ps, vrcp28ps, vrsqrt28ps and their scalar forms; frecpe, frecps,
#    frsqrte, frsqrts, frecpx);
#  - x86-64: an object built for an instruction set (*_sse41.*, *_avx2.*, *_avx512.*: the
#    kernels, and the tests' lane operations) defines no weak or shared symbol, so the linker
#    can never pick its copy of an inline function for baseline code; every other object uses
#    neither VEX or EVEX encodings (nor mask registers) nor SSSE3 / SSE4 instructions.
arch=$1 nm=$2 objdump=$3 lib=$4
shift 4
status=0
fail() { echo "FAIL: $*"; status=1; }

case "$arch" in
  x86-64)
    fused='(vfn?m(add|sub)|vfmaddsub|vfmsubadd)[0-9a-z]*'
    estimate='v?(rcp|rsqrt)[0-9a-z]*' ;;
  aarch64)
    fused='(fn?madd|fn?msub|fmla|fmls)'
    estimate='(frecpe|frecps|frsqrte|frsqrts|frecpx)' ;;
  *) echo "check_isa.sh: unknown architecture $arch"; exit 2 ;;
esac

# One listing: the mnemonic is the first word after the address (no raw bytes).
listing=$("$objdump" -d --no-show-raw-insn "$lib") || { echo "FAIL: cannot disassemble $lib"; exit 1; }
instructions=$(printf '%s\n' "$listing" | grep -cE '^ +[0-9a-f]+:')
[ "$instructions" -gt 1000 ] || fail "$lib disassembles to only $instructions instructions"
count() { printf '%s\n' "$listing" | grep -cE "^ +[0-9a-f]+:\s+$1(\s|\$)"; }
fma=$(count "$fused")
[ "$fma" -eq 0 ] || fail "$lib holds $fma fused multiply-add instructions"
rcp=$(count "$estimate")
[ "$rcp" -eq 0 ] || fail "$lib holds $rcp reciprocal estimates"

if [ "$arch" = x86-64 ]; then
  for obj in "$@"; do
    case "$obj" in
      *_sse41.*|*_avx2.*|*_avx512.*)
        shared=$("$nm" "$obj" | awk '$2 ~ /^[WVu]$/ { print $3 }')
        [ -z "$shared" ] || fail "$obj defines weak or shared symbols: $shared" ;;
      *)
        wide=$("$objdump" -d --no-show-raw-insn "$obj" |
               grep -E '\sv[a-z0-9]+\s|%[yz]mm|%k[0-7]|\s(pshufb|palignr|pminsd|pmaxsd|pminud|pmaxud|pmulld|pblendvb|blendvps|blendps|ptest|pextrd|pinsrd|pextrb|pinsrb|roundps|roundss|pmovzx[a-z]+|pmovsx[a-z]+|dpps|crc32)\s' | head -3)
        [ -z "$wide" ] || fail "$obj goes beyond baseline x86-64: $wide" ;;
    esac
  done
fi
[ "$status" -eq 0 ] && echo "instruction sets ok ($arch): $instructions instructions in $lib, $# objects"
exit "$status"
