#!/bin/sh
# Usage: check_linkage.sh elf READELF LIBRARY SONAME
#        check_linkage.sh elf-needed READELF FILE LIBRARY...
#        check_linkage.sh pe OBJDUMP DLL IMPORT...
#        check_linkage.sh elf-init READELF LIBRARY
# elf: the .so has the given SONAME and is marked NODELETE (dlclose must not unmap it while
#      OpenMP's worker threads live on).
# elf-needed: the program or library needs exactly the given shared libraries (the rest is
#      linked in).
# pe:  the DLL or program imports from exactly the given DLLs (the runtime is linked in).
# elf-init: nothing of the library's own runs when it is loaded: its only load-time function
#      is the toolchain's frame_dummy (no compiler runtime initialiser, no static constructor).
kind=$1 tool=$2 lib=$3
shift 3
fail=0
case "$kind" in
  elf)
    dyn=$("$tool" -d "$lib") || exit 1
    soname=$(printf '%s\n' "$dyn" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
    if [ "$soname" = "$1" ]; then echo "soname ok: $soname"; else echo "FAIL: SONAME is '$soname', want '$1'"; fail=1; fi
    if printf '%s\n' "$dyn" | grep -q '(FLAGS_1).*NODELETE'; then echo "nodelete ok"; else echo "FAIL: FLAGS_1 lacks NODELETE"; fail=1; fi
    ;;
  elf-needed)
    got=$("$tool" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort)
    want=$(printf '%s\n' "$@" | sort)
    if [ "$got" = "$want" ]; then echo "needed ok:" $got; else echo "FAIL: $lib needs" $got "; want" $want; fail=1; fi
    ;;
  pe)
    got=$("$tool" -p "$lib" | awk '/DLL Name:/ { print $3 }' | sort -f)
    want=$(printf '%s\n' "$@" | sort -f)
    if [ "$got" = "$want" ]; then echo "imports ok:" $got; else echo "FAIL: $lib imports" $got "; want" $want; fail=1; fi
    ;;
  elf-init)
    sections=$("$tool" -SW "$lib") || exit 1
    if printf '%s\n' "$sections" | grep -qE '\s\.(preinit_array|ctors)\s'; then
      echo "FAIL: $lib has a .preinit_array or .ctors section"; fail=1
    fi
    # The .init_array's address and size, then the functions its relocations point to.
    set -- $(printf '%s\n' "$sections" | awk '{ for (i = 1; i < NF; i++) if ($i == ".init_array") print $(i + 2), $(i + 4) }')
    start=$((0x${1:-0})) end=$((0x${1:-0} + 0x${2:-0}))
    symbols=$("$tool" -sW "$lib")
    names=""
    for target in $("$tool" -rW "$lib" | awk '$3 ~ /_RELATIVE$|_64$|_ABS64$/ && $1 ~ /^[0-9a-f]+$/ { print $1 ":" $NF }'); do
      offset=$((0x${target%%:*}))
      [ "$offset" -ge "$start" ] && [ "$offset" -lt "$end" ] || continue
      address=$((0x${target##*:}))
      name=$(printf '%s\n' "$symbols" | while read -r _ value _ type _ _ _ sym; do
               [ "$type" = FUNC ] && [ $((0x$value)) -eq "$address" ] && { echo "$sym"; break; }
             done)
      names="$names ${name:-?}"
    done
    if [ "$names" = " frame_dummy" ]; then
      echo "load-time functions ok:$names"
    else
      echo "FAIL: $lib runs at load time:$names (want only frame_dummy)"; fail=1
    fi
    ;;
  *)
    echo "FAIL: unknown kind '$kind'"; fail=1 ;;
esac
exit $fail
