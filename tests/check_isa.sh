#!/bin/sh
# Usage: check_isa.sh NM OBJDUMP LIBRARY OBJECT...
# The library stays baseline x86-64 outside its batch kernels, and nothing in it fuses a
# multiply with an add:
#  - no FMA instruction anywhere in LIBRARY;
#  - a kernel object (*_avx2.*, *_sse41.*) defines no weak or shared symbol, so the linker
#    can never pick its AVX2 or SSE4.1 copy of an inline function for baseline code;
#  - every other object uses neither VEX encodings nor SSSE3 / SSE4 instructions.
nm=$1 objdump=$2 lib=$3
shift 3
status=0
fail() { echo "FAIL: $*"; status=1; }

fma=$("$objdump" -d --no-show-raw-insn "$lib" | grep -cE '\s(vfn?m(add|sub)|vfmaddsub|vfmsubadd)[0-9a-z]*\s')
[ "$fma" -eq 0 ] || fail "$lib holds $fma fused multiply-add instructions"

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
[ "$status" -eq 0 ] && echo "instruction sets ok: $# objects"
exit "$status"
