#!/bin/sh
# Usage: check_isa.sh x86-64|aarch64 NM OBJDUMP LIBRARY OBJECT...
#        check_isa.sh wasm WASM_DIS WASM_OBJDUMP MODULE OBJECT...
# Nothing in the library fuses a multiply with an add or estimates a reciprocal, and on x86-64
# it stays baseline outside its batch kernels:
#  - no FMA instruction anywhere in LIBRARY (x86-64: vfmadd... and the rest; AArch64: fmadd,
#    fmsub, fnmadd, fnmsub, fmla, fmls, in scalar and vector forms);
#  - no reciprocal or reciprocal-square-root estimate or step (rcpps, rsqrtps; frecpe, frecps,
#    frsqrte, frsqrts, frecpx);
#  - x86-64: a kernel object (*_avx2.*, *_sse41.*) defines no weak or shared symbol, so the
#    linker can never pick its AVX2 or SSE4.1 copy of an inline function for baseline code;
#    every other object uses neither VEX encodings nor SSSE3 / SSE4 instructions.
#  - WebAssembly (binaryen's wasm-dis and wabt's wasm-objdump): every instruction of MODULE
#    decodes as one wabt knows, and neither tool finds a relaxed-SIMD one (f32x4.relaxed_madd
#    and the rest, with the early encodings' fma / fms names; WebAssembly has no other fused or
#    estimated forms); no object but the SIMD128 kernels' (*_simd128.*) holds a vector
#    instruction.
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
  wasm) ;;
  *) echo "check_isa.sh: unknown architecture $arch"; exit 2 ;;
esac

if [ "$arch" = wasm ]; then
  # wasm-objdump -d: one instruction a line, its name after "| "; it stops with an error at an
  # opcode it does not know.
  mnemonics() {
    listing=$("$objdump" -d "$1") || { echo "FAIL: cannot disassemble $1 (an instruction wasm-objdump does not know?)"; return 1; }
    printf '%s\n' "$listing" | awk -F'[|] ' 'NF > 1 { split($2, w, " "); if (w[1] != "") print w[1] }'
  }
  if names=$(mnemonics "$lib"); then
    instructions=$(printf '%s\n' "$names" | wc -l)
    [ "$instructions" -gt 1000 ] || fail "$lib disassembles to only $instructions instructions"
    relaxed=$(printf '%s\n' "$names" | grep -E 'relaxed|fma|fms|madd' | sort | uniq -c)
    [ -z "$relaxed" ] || fail "$lib holds relaxed-SIMD or fused instructions (wasm-objdump): $relaxed"
  else
    echo "$names"
    status=1
  fi
  text=$("$nm" --all-features "$lib") || { echo "FAIL: wasm-dis cannot read $lib"; exit 1; }
  relaxed=$(printf '%s\n' "$text" | grep -oE '\([a-z0-9]+x[0-9]+\.(relaxed_[a-z0-9_]+|q?fm[as]|n?madd)' | sort | uniq -c)
  [ -z "$relaxed" ] || fail "$lib holds relaxed-SIMD or fused instructions (wasm-dis): $relaxed"
  for obj in "$@"; do
    case "$obj" in
      *_simd128.*) ;;
      *) obj_names=$(mnemonics "$obj") || { echo "$obj_names"; status=1; continue; }
         vector=$(printf '%s\n' "$obj_names" | grep -E '^(v128|[if](8|16|32|64)x[0-9]+)\.' | sort -u | head -3)
         [ -z "$vector" ] || fail "$obj holds vector instructions outside the SIMD128 kernels:" $vector ;;
    esac
  done
  [ "$status" -eq 0 ] && echo "instruction sets ok ($arch): $instructions instructions in $lib, $# objects"
  exit "$status"
fi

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
      *_avx2.*|*_sse41.*)
        shared=$("$nm" "$obj" | awk '$2 ~ /^[WVu]$/ { print $3 }')
        [ -z "$shared" ] || fail "$obj defines weak or shared symbols: $shared" ;;
      *)
        wide=$("$objdump" -d --no-show-raw-insn "$obj" |
               grep -E '\sv[a-z0-9]+\s|%ymm|\s(pshufb|palignr|pminsd|pmaxsd|pminud|pmaxud|pmulld|pblendvb|blendvps|blendps|ptest|pextrd|pinsrd|pextrb|pinsrb|roundps|roundss|pmovzx[a-z]+|pmovsx[a-z]+|dpps|crc32)\s' | head -3)
        [ -z "$wide" ] || fail "$obj goes beyond baseline x86-64: $wide" ;;
    esac
  done
fi
[ "$status" -eq 0 ] && echo "instruction sets ok ($arch): $instructions instructions in $lib, $# objects"
exit "$status"
